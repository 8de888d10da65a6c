#pragma once
// FRSFILE: the Fermi-surface task file rewritten with its control echo and
// the window bands on a mesh, a plane of it or the k-point list, with band
// velocities or spin vector fields.

#include "bands/task_output.h"
#include "bands/tetra_velocity.h"

namespace bands {

// SPNFLD(m, j, ik), m = -1..2, j the band-spin index, ik the k-point.
struct SpinFieldTable {
    std::span<const cplx> values;
    int ld = 0;  // states per k-point (nband(1) * nspin)
    cplx operator()(int m, int j, int ik) const {
        return values[static_cast<std::size_t>((m + 1) + 4 * ((j - 1) + ld * (ik - 1)))];
    }
};

struct FrsFileInputs : TaskFileInputs {
    SpinFieldTable spin{};  // needed when the vector fields are spins
};

// BND_WRIFRS.  Nothing happens when the FRS task switch is below 1; the file
// is replaced in one step.  Returns the flat tetrahedra met in the velocity
// step.
VelocityFailures BND_WRIFRS(const FrsFileInputs& in);

}  // namespace bands
