// Densities and potentials on a line or a plane: the sphere components of a
// density or potential file, interpolated by cubic splines and multiplied by
// spherical harmonics inside the spheres, and the plane-wave sum between
// them.
#pragma once

#include <span>
#include <string>

#include "readers/lattice_sites.h"

namespace nalbora::readers {

// VIZ_SCFMAP: component 0 charge (potential), 1 the z part, 2 x, 3 y of the
// magnetisation (field), at the points A + (i/s1)(B - A) + (j/s2)(C - A),
// i = 0..s1, j = 0..s2 (a term drops when its step count is 0).  Outputs:
// the distances along A-B (s1 + 1) and A-C (s2 + 1) and the values
// ((s1 + 1)(s2 + 1), i fastest).  A negative s1 writes nothing; a negative s2
// only the distances along A-B.  Arrays too small are refused (error = 1).
void VIZ_SCFMAP(std::span<double> dist1, std::span<double> dist2, std::span<double> values, int component,
                const Vec3& A, const Vec3& B, const Vec3& C, int s1, int s2, int& error, const std::string& path,
                std::string* why = nullptr);

}  // namespace nalbora::readers
