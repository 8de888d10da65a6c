#pragma once
// The "FullPOT" step of the LMTO loop: the potential of the iteration's
// density.  The Hartree potential in the spheres, the exchange-correlation
// potential of the sphere densities, the Hartree and exchange-correlation
// potential of the interstitial, the nuclear terms and the potential zero,
// the interstitial potential times the step function, the step's report,
// and last the potential of the correlated shells.

#include "density/multipoles.h"
#include "density/representation.h"
#include "potential/completion.h"
#include "potential/fullpot_report.h"
#include "potential/hartree.h"
#include "potential/plane_wave_xc.h"
#include "potential/sphere_xc.h"

#include <functional>

namespace bandmode {

struct FullPotInputs {
    potential::HartreeInputs hartree;
    potential::SphereXcInputs sphere_xc;
    potential::PlaneWaveXcInputs plane_wave_xc;
    potential::CompletionInputs completion;
    potential::FullpotReportInputs report;
    // The LDA+U potential and its three reports; empty when the run has no
    // correlated shells.
    std::function<void()> correlated;
};

// Runs the step on the density `d` with its moments `m` into `p` (allocated
// and empty) and returns the potential zero.  A non-finite potential stops
// the run naming the step.
potential::PotentialZero full_pot_step(const FullPotInputs& in, density::DensityArrays& d, const density::Moments& m,
                                       density::PotentialArrays& p);

}  // namespace bandmode
