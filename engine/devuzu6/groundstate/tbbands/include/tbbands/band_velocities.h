#pragma once
// The zone integrals over the bands of the tight-binding pass: the
// tetrahedron weights at an energy (TTRINT), the Fermi-level search on
// them, and TTRVEL's counts, densities and velocity products with the bare
// plasma frequencies.  They are the band integrals of the newer engine on
// this pass's band tables.

#include "bands/dos_velocities.h"
#include "tbbands/tb_band_pass.h"
#include "tetrahedra/band_pass.h"

#include <vector>

namespace harmonics {
struct RotationData;
}

namespace devuzu6 {

struct TbIntegration {
    tetrahedra::BandPassMeshes meshes;
    tetrahedra::BandPassSettings settings;
    double volume = 1.0;  // cell volume, bohr^3
    // The crystal's point group for the symmetrisation of the velocity
    // tensor (none: the tensor as summed).
    const harmonics::RotationData* rotations = nullptr;
    std::vector<int> irgrp;
};

// The pass's tables as the integration takes them; the points of the
// meshes must be those of the pass (checked, stopping the run otherwise).
tetrahedra::BandPassBands integration_bands(const TbBandPass& pass, const TbIntegration& in);

// TTRINT: the electron count and DOS at e, leaving the weights of every
// state at every main-mesh point; report 0 writes the " EF,TOS,DOS==" line.
tetrahedra::LevelCount TTRINT(double e, int report, const TbBandPass& pass, const TbIntegration& in,
                              tetrahedra::BandWeights& weights);

// TTR_EFERMI on TTRINT from e0 for the model's electron count (100
// evaluations, 1e-9 electrons, steps of 0.8 Ry at most); a search that
// does not end stops the run.  The weights are left for the level found.
double tb_fermi_level(double e0, const TbBandPass& pass, const TbIntegration& in, tetrahedra::BandWeights& weights);

// TTRVEL: report 0 writes the counts, velocities and plasma frequencies.
bands::TtrvelResult TTRVEL(double e, int report, const TbBandPass& pass, const TbIntegration& in,
                           tetrahedra::BandWeights& weights);

// The same two on any band pass's tables over the meshes of `in` (the LMTO
// bands among them): the search for `electrons` and the velocity sums.
double fermi_level(double e0, double electrons, const TbIntegration& in, const tetrahedra::BandPassBands& bands,
                   tetrahedra::BandWeights& weights, engine::MemoryBook* memory);
bands::TtrvelResult TTRVEL(double e, int report, const TbIntegration& in, const tetrahedra::BandPassBands& bands,
                           tetrahedra::BandWeights& weights);

}  // namespace devuzu6
