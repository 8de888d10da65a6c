#pragma once
// LAMFILE: lambda(q) or the Hopfield trace TrEta(q) of every harmonic on a
// regular grid filling a cell of reciprocal space, for plotting.  The file
// is its own task file: "<section=ctrl" chooses the divisions (nrdiv(:))
// and the quantity (output = Lambda or TrEtaQ), an optional "<section=rcub"
// gives the cell (three vectors and a shift, in units of the reciprocal
// axes).  Every grid point must be a node of the k-mesh; its values are
// those of its irreducible point turned by the operation that carries that
// point onto it.

#include "supercond/coupling_constants.h"
#include "supercond/supra_storage.h"

#include <array>
#include <span>
#include <vector>

namespace supercond {

// The k-mesh and the structure as the cell file needs them.
struct CouplingCellMesh {
    std::array<int, 3> div{};                // k-mesh divisions M
    std::array<Vec3d, 3> dual{};             // x_k = dual[k] . p: the mesh coordinates of p
    std::span<const int> point, operation;   // irreducible point and operation (from 1) of every
                                             // closed-grid node (0:M1, 0:M2, 0:M3), first index fastest
    std::array<Vec3d, 3> cell{};             // the default cell (the Brillouin-zone cell of the k-steps)
    std::array<Vec3d, 3> transform{};        // the structure's strain matrix, [row][col]
    double btoa = 1.0, ctoa = 1.0;
};

// Writes LAMFILE when the run asks for it (SUP_WIDTH's last part).
void write_coupling_cell_file(const CouplingInput& in, const CouplingResult& r, const CouplingCellMesh& mesh,
                              const SupraResultFile& file);

}  // namespace supercond
