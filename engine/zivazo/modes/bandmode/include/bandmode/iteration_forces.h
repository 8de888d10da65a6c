#pragma once
// The atomic forces of an iteration of the band-mode loop: the surface,
// Hellmann-Feynman and gradient terms computed in the Energy step while its
// potentials exist, then the Pulay sums of the band pass, the multipole and
// muffin-tin-zero terms and the printed forces.

#include "bandmode/energy_step.h"
#include "bandmode/force_report.h"

#include <iosfwd>

namespace bandmode {

struct BandModeRun;
struct IterationArrays;
struct BandSums;

// The four arrays the Energy step fills for the forces.
struct IterationForceTerms {
    DerivativeArray ptn, cou, exc, hf;
};

// Points the force hooks of the Energy step at `terms` (forces asked for
// only; without them the hooks stay empty).
void bind_force_terms(const BandModeRun& d, IterationArrays& a, EnergyStepWork& w, IterationForceTerms& terms);

// BND_FORCES of the iteration, after the Energy step.
void iteration_forces(const BandModeRun& d, IterationArrays& a, const BandSums& sums, IterationForceTerms& terms,
                      std::ostream& log);

}  // namespace bandmode
