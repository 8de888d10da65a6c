#pragma once
// The density mixing of the LMTO loop.  Phase 1, right after the
// iteration's density is read, lets the Broyden mixer keep it as the start;
// phase 2, after the Energy step, mixes the new density: the Broyden mixer
// takes the components up to LBROY, then the read-back from the density
// file measures the move, mixes the rest linearly and makes the density test.

#include "bandmode/density_readback.h"
#include "scfsetup/density_mixer.h"

#include <functional>
#include <ostream>

namespace bandmode {

struct MixingStep {
    scfsetup::DensityMixer* mixer = nullptr;
    int lbroy = -1;                          // the run's LBROY, as the mixer leaves it
    ReadMixInputs readback;
    ReadMixState* state = nullptr;
    std::ostream* log = nullptr;
    bool log_is_standard_output = true;
    std::function<void()> poll;              // the run's abort check
};

// MIXROB (iteration, 1).
void mix_start(int it, MixingStep& m, density::DensityArrays& d);

// MIXROB (iteration, 2), then RHO_READMIX; returns the density test.  A
// density that is not finite stops the run before the mixer sees it, so
// that neither the mixing history nor the density file takes it in.
bool mix_density(int it, MixingStep& m, density::DensityArrays& d);

// The largest change of the total energy (Ry) in an iteration whose density
// residual may end the run; epstot when that is larger.
inline constexpr double kEnergyJump = 1e-3;

// The density test of an iteration held against the total energy's change
// in it: a small density residual while the energy changed by more than
// max(kEnergyJump, epstot) is no convergence (a basis or a mixing that
// cannot settle, not a settled density), and says so on standard output.
// A change that is not known yet (NaN, the first iteration) leaves the
// density test as it is.
bool density_test_with_energy(bool density_converged, double change, double epstot);

}  // namespace bandmode
