#pragma once
// The multipole term of the atomic forces: the change of the interstitial
// charge's multipoles at each sphere as the sphere moves, from the
// plane-wave density and the auxiliary charge.

#include "bandmode/sphere_forces.h"

#include <functional>
#include <vector>

namespace scfsetup {
struct PlaneWaves;
}

namespace bandmode {

struct MultipoleForceInputs {
    int frcpul = 0;
    int nspin = 1;
    double par = 1.0;
    const scfsetup::PlaneWaves* plw = nullptr;  // GPLW in units of 2 pi / par
    std::vector<double> radius;                  // per atom
    std::vector<std::array<double, 3>> tau;      // per atom, units of par
    std::vector<int> lmaxv;                      // per atom
    std::function<bool(int L, int atom)> kept;   // the atom's allowed harmonics
    std::function<cplx(int g, int spin)> rhoplw, rhoaux;
};

// FRC_MLTPLW: slice 1 the multipole derivative; every slice zero in force
// mode none.
void FRC_MLTPLW(const MultipoleForceInputs& in, DerivativeArray& F);

}  // namespace bandmode
