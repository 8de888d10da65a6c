#pragma once
// The point-group operations a k-mesh is reduced with: for each operation the
// l = 1 block (3 x 3, spherical basis) of its rotation, as the space group
// and the rotation data of the run hold it.  The image of k under operation
// op is LIB_ROTVEC in mode 2 with that block, which is R_op^-1 k.

#include <array>
#include <complex>
#include <vector>

#include "lattice/vec3.h"

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}

namespace kmesh {

using lattice::Mat3;
using lattice::Vec3;
using lattice::operator+;
using lattice::operator-;
using lattice::operator*;
using cplx = std::complex<double>;

struct GroupOps {
    std::vector<std::array<cplx, 9>> rotl1;  // one per operation, op 1 first
    int count() const { return static_cast<int>(rotl1.size()); }
    // LIB_ROTVEC mode 2 (R^-1 v) and mode 1 (R v) with operation op (from 1).
    Vec3 inverse_image(int op, const Vec3& v) const;
    Vec3 image(int op, const Vec3& v) const;
};

// The operations of the run's space group, in its order (NGROUP of them).
GroupOps group_ops(const harmonics::RotationData& rot, const numkernels::SpaceGroup& group);
// All rotations of the rotation data, elements 1..NROT (a lattice's full group).
GroupOps group_ops(const harmonics::RotationData& rot);

}  // namespace kmesh
