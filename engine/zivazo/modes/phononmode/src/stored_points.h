#pragma once
// The stored q-points an epimat run interpolates its start densities from:
// the coarse q-mesh of PNTFILE, whose irreducible points' fstart runs left
// their DROFILEs and DPSFILEs under the stems of LRTFILE, the operations of
// the space group that carry each stored point onto its mesh nodes, and the
// location of a q on that mesh.

#include "phononmode/phonon_setup.h"

#include "lrt_scf/stored_densities.h"

#include <memory>

namespace phononmode {

// Null when PNTFILE listed its points (the mesh tables are not kept, and
// the run's q is then a stored point itself).
std::shared_ptr<const lrt_scf::StoredInputs> stored_points(const PhononModeRun& p);

}  // namespace phononmode
