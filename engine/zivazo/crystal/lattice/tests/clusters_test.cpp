/*
 * Builds small cubic crystals, runs MAKEENV on them and compares the neighbour clusters with shell
 * counts known from geometry. crystal() fills the input with the cell, atoms, radii and the
 * symmetry operations found for them, and build() runs MAKEENV under run_until_stop, keeping its
 * printout and expecting no stop. The test of failing input calls run_until_stop directly, since
 * there a stop is the wanted result. Atom numbers count from 1 while the vectors indexed by them
 * start at 0, hence the a - 1 and j - 1 in the lookups.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/run_until_stop.h"
#include "harmonics/rotation_data.h"
#include "lattice/clusters.h"
#include "lattice_fixture.h"
#include "numkernels/space_group.h"

namespace {

using namespace lattice;
using engine::testing::run_until_stop;

// A crystal with its space group from the engine's group search.
ClusterInput crystal(const Mat3& a, std::vector<Vec3> tau, std::vector<int> is, std::vector<double> rloc, double rcls = 0.0) {
    ClusterInput in;
    in.A = a;
    in.TAU = std::move(tau);
    in.IS = std::move(is);
    int nsort = 0;
    // The highest sort number gives the count of sorts, so IS has to use the numbers 1 to nsort;
    // {1, 2} yields two labels.
    for (int s : in.IS) nsort = std::max(nsort, s);
    for (int s = 1; s <= nsort; ++s) in.labels.push_back("for Sort" + std::to_string(s) + " ");
    in.RCLS = rcls;
    in.RLOC = std::move(rloc);
    harmonics::RotationData rot;
    rot.lrotg = 1;
    harmonics::WIGMAT(rot, 1, 'C');
    numkernels::SpaceGroup g;
    const std::array<double, 9> cols{a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]};
    std::vector<double> flat;
    for (const Vec3& t : in.TAU) flat.insert(flat.end(), t.begin(), t.end());
    numkernels::GROUPS(rot, g, cols, flat, in.IS, in.natom(), nsort, 1, std::vector<double>(3 * nsort, 0.0),
                       std::vector<double>(3 * nsort, 0.0), 1e-5);
    for (int e = 1; e <= g.NGRP; ++e) {
        std::array<std::complex<double>, 9> m{};
        const auto u = rot.u(g.irgrp(e));
        // Entry 0 of u is passed over; the nine entries after it fill the l = 1 matrix.
        for (int i = 0; i < 9; ++i) m[static_cast<std::size_t>(i)] = u[static_cast<std::size_t>(1 + i)];
        in.rotl1.push_back(m);
        std::vector<int> map;
        // ipatom counts atoms and operations from 1, so the image of atom k lands at map[k - 1].
        for (int k = 1; k <= in.natom(); ++k) map.push_back(g.ipatom(k, e));
        in.IGATOM.push_back(map);
    }
    return in;
}

ClusterTables build(const ClusterInput& in, engine::testing::Stopped* out = nullptr) {
    ClusterTables t;
    const auto r = run_until_stop([&] { t = MAKEENV(in); });
    if (out) *out = r;
    EXPECT_FALSE(r.stopped) << r.printed;
    return t;
}

TEST(MakeEnv, DefaultRadiusNeighbourCounts) {
    // One atom at the origin: RCLS = 1.5 (+1e-7): 54 neighbours in fcc
    // (12 + 6 + 24 + 12), 26 in bcc (8 + 6 + 12).
    engine::testing::Stopped printed;
    // With the cube edge as unit, the fcc shells at 0.707, 1, 1.225 and 1.414 lie within 1.5 and
    // the next, at 1.581, does not. NSITSH also counts the centre, so its entries add up to 55,
    // one more than NENV.
    const ClusterTables f = build(crystal(fixture::fcc(), {{0, 0, 0}}, {1}, {0.0}), &printed);
    EXPECT_EQ(f.NENV[0], 54);
    EXPECT_EQ(f.NSHELL[0], 4);
    EXPECT_EQ(f.NSITSH[0], (std::vector<int>{1, 12, 6, 24, 12}));
    EXPECT_NEAR(f.RLOC[0], 1.5 + 1e-7, 1e-15);
    EXPECT_EQ(build(crystal(fixture::bcc(), {{0, 0, 0}}, {1}, {0.0})).NENV[0], 26);
    // One class per shell: the centre and four intersite representatives.
    int reps = 0;
    for (int v : f.IRRENV[0]) reps += v == 1;
    EXPECT_EQ(reps, 5);
    const auto lines = printed.lines();
    EXPECT_EQ(lines[2], " Result from MAKEENV for the nearest neighbors   --->");
    // The label from crystal() ends in a blank that is absent from the line compared here.
    EXPECT_EQ(lines[3], " Position : (     0.00000,     0.00000,     0.00000) for Sort1");
    EXPECT_EQ(lines[4], " # of shells found   4 for loc. radius      1.50000");
    EXPECT_EQ(lines[5], " # of atoms in shell   1 is  12. Neighbors::");
    int intra = 0;
    for (const auto& l : lines)
        if (l == " Intrasite irreducible connections found:   1") ++intra;
    EXPECT_EQ(intra, 1);
}

TEST(MakeEnv, BareRadiusKeepsTheAtomAlone) {
    const ClusterTables t = build(crystal(fixture::fcc(), {{0, 0, 0}}, {1}, {0.0}, 0.1));
    EXPECT_EQ(t.NENV[0], 0);
    EXPECT_EQ(t.NSHELL[0], 0);
}

TEST(MakeEnv, IcenvSeesSitesFromEachOther) {
    // CsCl-like cell with two sorts: ICENV(l, k) is the site of the cluster
    // of the atom at k found at site l, and the relation is mutual.
    const ClusterInput in = crystal(fixture::sc(), {{0, 0, 0}, {0.5, 0.5, 0.5}}, {1, 2}, {1.05, 1.05});
    const ClusterTables t = build(in);
    for (int a = 1; a <= 2; ++a) {
        const auto& r = t.RENV[static_cast<std::size_t>(a - 1)];
        for (std::size_t k = 0; k < r.size(); ++k)
            for (std::size_t l = 0; l < r.size(); ++l) {
                const int m = t.icenv(static_cast<int>(l), static_cast<int>(k), a);
                // A negative entry means that site l is not in the cluster of the atom at k, so
                // there is no position to look up.
                if (m < 0) continue;
                const int j = t.IATENV[static_cast<std::size_t>(a - 1)][k];
                const Vec3 seen = t.RENV[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(m)];
                // Positions are relative to each cluster's own centre: from r[k] = (0.5, 0.5, 0.5)
                // the site r[l] = (1, 0, 0) is seen at (0.5, -0.5, -0.5).
                EXPECT_LE(norm(r[k] + seen - r[l]), 1e-8);
            }
        EXPECT_EQ(t.icenv(0, 0, a), 0);
    }
}

TEST(MakeEnv, Failures) {
    // Two radii such that the pair distance lies between them: ICENV is -1
    // in one direction only.
    engine::testing::Stopped s;
    ClusterTables t;
    // The two atoms are 0.866 apart: inside the radius 0.9 of the first, outside the 0.5 of the
    // second.
    const ClusterInput in = crystal(fixture::sc(), {{0, 0, 0}, {0.5, 0.5, 0.5}}, {1, 2}, {0.9, 0.5});
    s = run_until_stop([&] { t = MAKEENV(in); });
    ASSERT_TRUE(s.stopped);
    EXPECT_NE(s.printed.find("Warning from  <MAKEENV>:\nSymmetry is broken in the cluster:\nKenv,Ienv,Iatom =="), std::string::npos);
    // A negative radius for one sort only: no shell for that atom.
    const ClusterInput neg = crystal(fixture::sc(), {{0, 0, 0}, {0.5, 0.5, 0.5}}, {1, 2}, {1.0, -1.0});
    s = run_until_stop([&] { t = MAKEENV(neg); });
    ASSERT_TRUE(s.stopped);
    EXPECT_NE(s.printed.find("Internal error. Wrong generation of shells detected."), std::string::npos);
}

}  // namespace
