#pragma once
// A test cell for the older HOPFILE: one atom (sort "X") at the origin of a
// simple cubic lattice of edge 1, its 48 operations and the cluster of its
// six nearest neighbours, with the reader's context on `path` (and the
// group itself when asked for).

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"
#include "settings/ini_settings.h"
#include "tbinput/older_hopfile.h"

#include <array>
#include <string>
#include <vector>

namespace devuzu6::testing {

inline void simple_cubic_site(zivazo::IniSettings& ini, harmonics::RotationData& rot, lattice::ClusterTables& clusters,
                              OlderHopContext& ctx, int lmaxb, int nspin, int norbs, const std::string& path,
                              numkernels::SpaceGroup* group = nullptr) {
    ini.natom = 1;
    ini.nsort = 1;
    ini.is = {1};
    ini.sorts.resize(1);
    ini.sorts[0].lmaxb = lmaxb;
    ini.sorts[0].name = "X";
    ini.sizes.lmaxb_max = lmaxb;
    ini.nspin = nspin;
    ini.norbs = norbs;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    numkernels::SpaceGroup g;
    std::vector<double> tau = {0, 0, 0};
    numkernels::GROUPS(rot, g, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, tau, std::vector<int>{1}, 1, 1, 1,
                       std::vector<double>(3, 0.0), std::vector<double>(3, 0.0), 1e-5);
    lattice::ClusterInput ci;
    ci.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
    ci.TAU = {{0, 0, 0}};
    ci.IS = {1};
    ci.labels = {"for X     "};
    ci.RLOC = {1.05};
    ci.rotl1 = kmesh::group_ops(rot, g).rotl1;
    for (int e = 1; e <= g.NGRP; ++e) {
        ci.IGATOM.push_back({g.ipatom(1, e)});
        ctx.igatom.push_back({g.ipatom(1, e)});
        ctx.rotation.push_back(g.irgrp(e));
    }
    engine::testing::run_until_stop([&] { clusters = lattice::MAKEENV(ci); });
    ctx.in_use = true;
    ctx.path = path;
    ctx.clusters = &clusters;
    ctx.rotations = &rot;
    if (group) *group = g;
}

}  // namespace devuzu6::testing
