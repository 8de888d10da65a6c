#pragma once
// The density steps of the loop on the band sums a pass left: the new
// valence density of the spheres from the symmetrised density-matrix
// records (FullRHO), then the core density of the iteration's potential
// (RenCOR).

#include "bandmode/band_pass_work.h"
#include "bandmode/density_steps.h"
#include "bandmode/iteration_arrays.h"
#include "potpar/parameter_arrays.h"

namespace bandmode {

// The record reader of the valence density over the records of `sums`: each
// record is read into the run-wide blocks and handed on as the four
// matrices.  A record number outside the records stops the run.
std::function<density::BandRecord(long long record)> band_sum_records(BandSums& sums);
// The records of the Fermi-level pass (BandPassWork::fermi_level_sums)
// under the numbers of panel 1's own records, which they follow in the file.
std::function<density::BandRecord(long long record)> fermi_level_records(BandSums& sums);

// The orbitals of the valence density from the pass's parameters: the
// linearisation energies, the head and tail coefficients of phi and
// phi-dot, the tail factors and the basis flags.
density::OrbitalData valence_orbitals(const potpar::OrbitalSetup& o, const potpar::ParameterArrays& p);

// The Fermi-level density of the band-mode response in arrays shaped as
// `shape`: RHOFULL over the Fermi-level records of `sums` (panel 1), with
// the orbitals and radial data of `valence` (its panels and records are
// replaced), for the spheres; `smooth`, the smooth density the Fermi-level
// pass returned (empty without plane waves), for the plane waves.
density::DensityArrays fermi_level_density(const density::ValenceInputs& valence, BandSums& sums,
                                           const bands::BandArray<bands::cplx>& smooth,
                                           const density::DensityArrays& shape);

struct BandSumDensity {
    const potpar::OrbitalSetup* orbitals = nullptr;
    const potpar::ParameterArrays* parameters = nullptr;  // of the last pass
    BandSums* sums = nullptr;
};


// What RHOFULL reads to sum the band records of `in` into the density
// arrays of `a` on `meshes` (which must outlive the result).
density::ValenceInputs valence_inputs(zivazo::RunState& run, const BandModeRun& d, const BandSumDensity& in,
                                      const IterationArrays& a, const scfsetup::RadialMeshes& meshes);

// Step "FullRHO": RHOFULL, RHODOT, ORBMAG, FULLRHO_AUX1 and RENROV on the
// band sums, into the empty density arrays the band pass made, then
// `occupations` (FULLRHO_AUX2, may be empty).  Returns what the step found.
FullRhoResult full_rho_from_band_sums(zivazo::RunState& run, const BandModeRun& d, const BandSumDensity& in,
                                      IterationArrays& a, std::function<void()> occupations = {});

// Step "RenCOR" on the iteration's potential; `frozen_core` is the core
// density read with this iteration's density, which frozen-core sorts keep.
void core_density(zivazo::RunState& run, BandModeRun& d, const density::SphericalField& frozen_core,
                  IterationArrays& a);

}  // namespace bandmode
