#pragma once
// VUR_IMPGUZ: the Gutzwiller impurity step of one DMFT iteration.  Every
// correlated shell is brought into its local frame and solver harmonics,
// solved by its Gutzwiller entry (solver code 101 or 102), given its double
// counting, and its new SIGC, SIG0, BMAS, VHUB and VDBC are stored back.

#include "gutzwiller/double_counting.h"

#include "hubfile/hub_state.h"

#include <functional>
#include <map>
#include <utility>

namespace harmonics {
struct GauntTable;
}
namespace impurity {
class KeptValues;
}

namespace gutzwiller {

struct GuzStep {
    zivazo::hub::HubState& hub;
    const zivazo::hub::HubRunInputs& in;
    double band_energy = 0.0;            // the lattice side's sum of weights times band energies
    impurity::KeptValues* kept = nullptr;  // receives the total energy (VUR_KEEPVAL)
    std::function<void()> poll;          // the abort-file poll
    const harmonics::GauntTable* gaunt = nullptr;  // made for the run's lmax when absent
    // Per shell (atom, l), the band's kinetic energy per spin-orbital that
    // the first iteration of the loop handed the solver (kinetic term over
    // 2 R), for the Mott stop's U_c: filled when absent, read after.
    std::map<std::pair<int, int>, double>* start_kinetic = nullptr;
};

struct GuzStepResult {
    GuzEnergies energies;
    bool solver_failed = false;  // a shell kept its previous R and D
};

// Does nothing outside the Gutzwiller scheme.
GuzStepResult VUR_IMPGUZ(GuzStep& step);

// U_c / |eps| of the Gutzwiller approximation for M degenerate
// spin-orbitals holding N electrons (0 < N < M) with U on every pair, eps
// the bare band's kinetic energy per spin-orbital:
// M [sqrt(N (M - N + 1)) + sqrt((N + 1) (M - N))]^2 / (N (M - N)).
double mott_point_factor(int M, int N);

}  // namespace gutzwiller
