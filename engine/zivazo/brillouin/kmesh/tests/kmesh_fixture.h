#pragma once
// Point groups for the k-mesh tests: the full cubic group of the built-in
// rotation table, the group of a crystal found by the space-group search,
// and the identity alone.

#include <vector>

#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"

namespace kmesh::fixture {

inline Mat3 sc() { return {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}; }
inline Mat3 fcc() { return {Vec3{0, 0.5, 0.5}, Vec3{0.5, 0, 0.5}, Vec3{0.5, 0.5, 0}}; }
inline Mat3 bcc() { return {Vec3{-0.5, 0.5, 0.5}, Vec3{0.5, -0.5, 0.5}, Vec3{0.5, 0.5, -0.5}}; }

inline GroupOps cubic_group() {
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    return group_ops(rot);
}

inline GroupOps identity_group() {
    GroupOps all = cubic_group();
    all.rotl1.resize(1);
    return all;
}

// The space group of atoms in a simple cubic cell of edge 1 (classes `is`).
inline GroupOps crystal_group(std::vector<double> tau, std::vector<int> is) {
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    numkernels::SpaceGroup g;
    const std::array<double, 9> a{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<double> axes(3, 0.0);
    int nsort = 0;
    for (int s : is) nsort = std::max(nsort, s);
    numkernels::GROUPS(rot, g, a, tau, is, static_cast<int>(is.size()), nsort, 1, std::vector<double>(3 * nsort, 0.0),
                       std::vector<double>(3 * nsort, 0.0), 1e-5);
    return group_ops(rot, g);
}

}  // namespace kmesh::fixture
