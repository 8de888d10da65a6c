/*
 * Collects the l = 1 block of each rotation, by group operation or for every rotation, and turns
 * Cartesian vectors with it through LIB_ROTVEC. Operation numbers start at 1 and the list at 0, so
 * callers keep op within 1..count().
 */
#include "kmesh/group_ops.h"

#include <span>

#include "harmonics/rotation_data.h"
#include "kernels/specfun.h"
#include "numkernels/space_group.h"

namespace kmesh {

namespace {
std::array<cplx, 9> l1_block(const harmonics::RotationData& rot, int h) {
    std::array<cplx, 9> m{};
    const auto u = rot.u(h);
    // The block is entries 1 to 9 of u(h), copied in stored order; entry 0 lies before it and is
    // left out.
    for (int i = 0; i < 9; ++i) m[static_cast<std::size_t>(i)] = u[static_cast<std::size_t>(1 + i)];
    return m;
}
Vec3 rotvec(const std::array<cplx, 9>& m, const Vec3& v, int mode) {
    Vec3 out{};
    kernels::LIB_ROTVEC(v[0], v[1], v[2], out[0], out[1], out[2], std::span<const cplx>(m), mode);
    return out;
}
}  // namespace

Vec3 GroupOps::inverse_image(int op, const Vec3& v) const { return rotvec(rotl1[static_cast<std::size_t>(op - 1)], v, 2); }
Vec3 GroupOps::image(int op, const Vec3& v) const { return rotvec(rotl1[static_cast<std::size_t>(op - 1)], v, 1); }

GroupOps group_ops(const harmonics::RotationData& rot, const numkernels::SpaceGroup& group) {
    GroupOps ops;
    for (int g = 1; g <= group.NGRP; ++g) ops.rotl1.push_back(l1_block(rot, group.irgrp(g)));
    return ops;
}

GroupOps group_ops(const harmonics::RotationData& rot) {
    GroupOps ops;
    for (int h = 1; h <= rot.NROT; ++h) ops.rotl1.push_back(l1_block(rot, h));
    return ops;
}

}  // namespace kmesh
