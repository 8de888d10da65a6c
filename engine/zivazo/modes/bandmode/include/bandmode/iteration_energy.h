#pragma once
// The Energy step on the arrays of one iteration: the energy-term view of
// the density and potential arrays, the basis description of the band
// energy, the Hartree potential and the exchange-correlation energy density
// of the new density, and the potential re-read from the potential file.

#include "bandmode/band_energy.h"
#include "bandmode/band_pass_work.h"
#include "bandmode/energy_integrals.h"
#include "bandmode/energy_terms.h"
#include "bandmode/iteration_arrays.h"
#include "potpar/parameter_arrays.h"
#include "potpar/stage_input.h"

#include <functional>

namespace bandmode {

// The density and potential arrays as the energy terms address them, with
// the core levels as the core step left them in the sort settings.
EnergyArrays energy_arrays(const BandModeRun& d, IterationArrays& a);

// The basis the band energy folds its pair sums onto: slots per panel,
// functions per channel, the slot-to-function map, and the first panel's
// Enu choice codes, energies and principal numbers.
BasisDescription energy_basis(const BandModeRun& d, const potpar::ParameterArrays& parameters);

struct IterationEnergyState {
    TotalEnergyTest test;
    OrbitalClasses classes;
    int iteration = 0;  // the loop's iteration, named by the basis checks of the band energy
    explicit IterationEnergyState(double epstot) : test(epstot) {}
};

// BND_ENERGY on the density the FullRHO and core steps left in `a`, after
// the loop has written the potential to the potential file and released it.
// `hubbard` is the correlated shells' energy (FRC_HUBRENER), `dmft` the DMFT
// correction of the iteration; either empty for none.
bool iteration_energy(zivazo::RunState& run, const BandModeRun& d, const potpar::ParameterArrays& parameters,
                      const BandSums& sums, IterationArrays& a, IterationEnergyState& st,
                      EnergyTerms* terms = nullptr, std::function<double()> hubbard = {},
                      const std::function<double()>& dmft = {});

}  // namespace bandmode
