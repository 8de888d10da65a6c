#pragma once
// The DMFT energy of an iteration and the kept-value array through which the
// energy terms travel: the impurity step leaves its interaction and
// double-counting terms, the energy step forms the band energy from the
// lattice k-sum, prints the DMFT energy block and keeps the total for the
// band loops' total energy.

#include "impurity/lattice_sums.h"
#include "impurity/shell_problem.h"

#include <array>
#include <functional>
#include <span>

namespace impurity {

// Ten kept doubles: 0-3 the Slater integrals of the shell being solved,
// 4 EintW, 5 EintS, 6 EdbcS, 7 EdbcG, 8 the kept DMFT energy, 9 EintG (kept,
// never summed).  Zero at the start of the run.
class KeptValues {
public:
    double& slot(int i) { return v_[static_cast<std::size_t>(i)]; }
    double slot(int i) const { return v_[static_cast<std::size_t>(i)]; }

private:
    std::array<double, 10> v_{};
};

// VUR_KEEPTERMS: mode 1 stores the five terms (slots 4, 5, 6, 9, 7), mode 0
// returns them, any other mode does nothing.  Polls the abort file first.
void VUR_KEEPTERMS(KeptValues& kept, ImpurityEnergies& terms, int mode, const std::function<void()>& check_abort = {});
// VUR_KEEPVAL: the same for the kept DMFT energy (slot 8).
void VUR_KEEPVAL(KeptValues& kept, double& value, int mode, const std::function<void()>& check_abort = {});

struct EnergySettings {
    int scheme = 3;  // 3 ima, 4 rat, 5 rea, 6 guz
    int kqup = 0;
    double temp = 0.0;
    int nw = -1;                      // last mesh point
    std::span<const cplx> z;          // mesh points
    std::span<const double> w;        // their weights
    int first_correlated = 1, last_correlated = 0;  // correlated band window (before the offset)
};

// VUR_ENERGY: Eband and Esumk from the band arrays, the interaction terms
// from the kept values; prints the energy block and keeps Etotal.  Returns
// Etotal.  A total that is not a number stops the run.
double VUR_ENERGY(const LatticeSums& bands, const EnergySettings& s, KeptValues& kept,
                  const std::function<void()>& check_abort = {});

}  // namespace impurity
