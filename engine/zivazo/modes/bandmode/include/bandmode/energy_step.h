#pragma once
// BND_ENERGY: the "Energy" step of the LMTO loop.  The band, core,
// potential, Coulomb and exchange-correlation terms of the iteration's
// density, each while the potential arrays hold what its integral needs
// (the file's potential, then the Hartree potential, then the
// exchange-correlation energy density), the surface and core force terms
// at the same moments, the correlated corrections, the framed block and the
// total-energy test.

#include "bandmode/energy_terms.h"

#include <functional>
#include <ostream>

namespace bandmode {

// The work of the step; an empty term counts 0, an empty action does
// nothing.
struct EnergyStepWork {
    std::function<void()> check_abort;
    std::function<double()> band;              // BANDENER
    std::function<double()> core;              // BND_ECORSUM
    std::function<void()> read_potential;      // potential arrays allocated and read from the potential file
    std::function<double()> potential;         // BND_EPTN
    std::function<void()> potential_forces;    // FRC_SURFPTN, FRC_HFCORE
    std::function<void()> clear_potential;     // potential arrays released and allocated again, cleared
    std::function<double()> coulomb;           // BND_ECOU
    std::function<void()> coulomb_forces;      // FRC_SURFCOU
    std::function<double()> xc;                // BND_EXC
    std::function<void()> xc_forces;           // FRC_SURFEXC
    std::function<void()> release_potential;   // potential arrays released; the file stays
    std::function<double()> hubbard;           // FRC_HUBRENER
    std::function<double()> dmft;              // VUR_KEEPVAL (0)
};

// Runs the step and returns the total-energy test; `terms` receives the
// terms when given.
bool BND_ENERGY(const EnergyStepWork& w, TotalEnergyTest& test, std::ostream& log, bool log_is_standard_output,
                EnergyTerms* terms = nullptr);

}  // namespace bandmode
