#pragma once
// Structure constants at a k-point from real-space screened constants: a
// Bloch sum over the cluster of every atom.  The valence panel's blocks come
// from the screening step (FTRFILE); other panels' blocks are formed on the
// spot at their tail energies.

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
    lattice::BareConstantsSetup pair_setup;                // for the other panels
};

// Acts only for the real-space screened representation (lmto = 3).  k in
// lattice units (2π/a), the k-point plus the panel's shift.
void SCRSTR(const StageContext& ctx, const RealSpaceScreening& rs, const lattice::Vec3& k, StructureConstants& s,
            int ipan);

}  // namespace potpar
