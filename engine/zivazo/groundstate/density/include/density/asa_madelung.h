#pragma once
// The atomic-sphere method's boundary sums: the multipoles of every sphere
// and of the shell between its muffin-tin and atomic spheres (the density
// held at its boundary value), summed over the lattice with the Madelung
// constants of each pair of atoms.

#include "density/multipoles.h"
#include "harmonics/gaunt.h"
#include "lattice/strmsh.h"

#include <functional>

namespace density {

struct AsaInputs {
    const Layout* layout = nullptr;
    const SiteComponents* comps = nullptr;
    std::vector<double> SMT, SASA;   // per sort
    double RWS = 1.0;                // average Wigner-Seitz radius
    const harmonics::GauntTable* gaunt = nullptr;   // l up to LMAXV + 1
    // DFCOEF(k, a, b) for k = (a + b) div 2, a, b up to LMAXV + 1.
    std::function<double(int k, int a, int b)> dfcoef;
    // The Madelung record of the pair (i, j): the sums of the connecting
    // vector TAU(i) − TAU(j), indexed by L = l(l+1) + m + 1 − 1.
    std::function<std::vector<cplx>(int i, int j)> pair_record;
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
};

// The records of the lattice's Madelung file, pair (i, j) at the connecting
// vector TAU(i) − TAU(j).  A stale or damaged file stops the run naming it.
std::function<std::vector<cplx>(int, int)> madelung_pair_records(lattice::MadelungReader& reader,
                                                                 const lattice::LatticeLists& lists,
                                                                 const std::string& path);

// POT_ASAMADEL: QLM(0) from the sphere moments, QLM(1) from the shells.
// A record too short for the orders the pair needs stops the run.
void POT_ASAMADEL(const AsaInputs& in, const DensityArrays& d, Moments& m);

}  // namespace density
