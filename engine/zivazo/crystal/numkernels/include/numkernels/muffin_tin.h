#pragma once
// Muffin-tin sphere growth: all spheres grow in proportion to their relative
// radii until spheres touch; touching spheres freeze and the others grow on,
// until every sphere touches another sphere or a periodic image.  Each pair
// of atoms is seen at its nearest periodic image, however skewed the cell.

#include <array>
#include <span>

namespace numkernels {

// wr: relative radii (positive), rmt: the radii found, tau: Cartesian
// positions, three per atom (units of the lattice vectors), natom atoms.
// More than 100 passes print the parameter block and stop the run.
void BLOWMTS(std::span<const double> wr, std::span<double> rmt, const std::array<double, 3>& a1,
             const std::array<double, 3>& a2, const std::array<double, 3>& a3, std::span<const double> tau,
             int natom);

}  // namespace numkernels
