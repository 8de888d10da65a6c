#pragma once
// Structure constants at a k-point from real-space screened constants: a
// Bloch sum over the cluster of every atom.  The valence panel's blocks come
// from the screening step (FTRFILE); other panels' blocks are screened on the
// spot at their own tail energies with their own screening constants (the
// bare constants of a cluster alone would be neither bare nor screened), and
// kept for the following k-points of that panel.

#include "potpar/parameter_arrays.h"
#include "potpar/structure_constants.h"

#include "lattice/bare_constants.h"
#include "lattice/clusters.h"
#include "lattice/screened_constants.h"
#include "lattice/vec3.h"

#include <vector>

namespace potpar {

struct RealSpaceScreening {
    const lattice::ScreenedConstants* valence = nullptr;  // [ie][atom][member] blocks of panel 0
    const lattice::ClusterTables* clusters = nullptr;      // members and cluster vectors (lattice units)
    std::vector<lattice::Vec3> positions;                  // atom positions, lattice units
    const lattice::ScrconSetup* step = nullptr;            // the screening step's set-up, for the other panels

    // Blocks of the other panel last formed, [ie][atom][member].
    int formed_panel = -1;
    std::vector<std::vector<std::vector<lattice::ScreenedRecord>>> formed;
};

// Acts only for the real-space screened representation (lmto = 3).  k in
// lattice units (2π/a), the k-point plus the panel's shift.
void SCRSTR(const StageContext& ctx, RealSpaceScreening& rs, const lattice::Vec3& k, StructureConstants& s,
            int ipan);

}  // namespace potpar
