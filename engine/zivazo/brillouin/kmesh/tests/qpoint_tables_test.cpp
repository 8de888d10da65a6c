/*
 * Checks the tables that tell, for a mesh point and a group operation, which irreducible point k +
 * q falls on. CubicMesh builds a simple cubic mesh with MAKETTR, BZMESH fills the star of q and
 * the table for the tetrahedron mesh, and DELMSW adds the one for the weights mesh. The expected
 * entries are worked out separately by CubicMesh::irreducible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "kmesh/makettr.h"
#include "kmesh/qpoint_tables.h"
#include "kmesh_fixture.h"

namespace {

using namespace kmesh;
using engine::testing::run_until_stop;

// With the unit matrix as reciprocal cell, Cartesian and reciprocal coordinates coincide, which
// irreducible relies on when it scales k by n.
struct CubicMesh {
    GroupOps ops = fixture::cubic_group();
    Mat3 b = fixture::sc();
    KMesh mesh;
    CubicMesh() {
        KMeshInput in;
        in.NDIV = in.NDIC = {4, 4, 4};
        in.NDIW = {8, 8, 8};
        in.B = in.BZVEC = b;
        in.ops = ops;
        run_until_stop([&] { mesh = MAKETTR(in); });
    }
    // The irreducible point of a Cartesian k, by reducing its grid
    // coordinates into the box directly.
    int irreducible(const Vec3& k, const GridIndex& grid, int n) const {
        int c[3];
        // The remainder of a negative number is negative in C++, hence the added n: for k = -0.25
        // and n = 4, -1 becomes 3.
        for (int a = 0; a < 3; ++a) c[a] = static_cast<int>(((std::lround(k[a] * n) % n) + n) % n);
        return grid(c[0], c[1], c[2]);
    }
};

TEST(QTables, GammaHasTheWholeGroup) {
    CubicMesh s;
    QTables t;
    const auto r = run_until_stop([&] { t = BZMESH(s.mesh, s.b, {0, 0, 0}, s.ops, {0, 0, 0}, 1); });
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(t.NSTAR, 1);
    EXPECT_EQ(t.NGQ, 48);
    EXPECT_EQ(t.IQIRR, 1);
    for (int ik = 1; ik <= t.nkp; ++ik) {
        EXPECT_EQ(t.kstar(1, ik), 1);
        // Adding q = 0 leaves only the rotation, which keeps a point within its own star.
        for (int op = 1; op <= 48; ++op) EXPECT_EQ(t.ikq(ik, op), ik);
    }
    EXPECT_EQ(r.lines()[0], " Symmetry analysis for q = (     0.0000,     0.0000,     0.0000)");
    EXPECT_EQ(r.lines()[1], " 1) group of q-vector contains 48 elements");
}

TEST(QTables, ZoneBoundaryQ) {
    // q = (1/2, 0, 0): images that differ by a reciprocal vector are distinct
    // star members, so the star has 6 members of 8 operations each.
    CubicMesh s;
    const Vec3 q{0.5, 0, 0};
    QTables t;
    const auto r = run_until_stop([&] {
        t = BZMESH(s.mesh, s.b, {0, 0, 0}, s.ops, q, 1);
        // Must follow BZMESH, because it works on the table t filled there.
        DELMSW(t, s.mesh, s.b, {0, 0, 0}, s.ops, 1);
    });
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(t.NSTAR, 6);
    EXPECT_EQ(t.NGQ, 8);
    // The irreducible points of this mesh begin (0,0,0), (1,0,0), (2,0,0) in quarter steps, so q
    // is number 3.
    EXPECT_EQ(t.IQIRR, 3);
    for (int ik = 1; ik <= t.nkp; ++ik)
        for (int op = 1; op <= 48; ++op) {
            const Vec3 kq = s.ops.inverse_image(op, s.mesh.XKP[0][static_cast<std::size_t>(ik - 1)]) + q;
            EXPECT_EQ(t.ikq(ik, op), s.irreducible(kq, s.mesh.IKV, 4)) << ik << " " << op;
        }
    for (int ik = 1; ik <= t.nkw; ++ik)
        for (int op = 1; op <= 48; ++op) {
            const Vec3 kq = s.ops.inverse_image(op, s.mesh.XKW[0][static_cast<std::size_t>(ik - 1)]) + q;
            EXPECT_EQ(t.ikqw(ik, op), s.irreducible(kq, s.mesh.IKW, 8));
        }
}

TEST(QTables, QOffTheMeshStops) {
    CubicMesh s;
    // On 4 divisions 0.1 is 0.4 of a step, so k + q would miss the grid.
    const auto r = run_until_stop([&] { BZMESH(s.mesh, s.b, {0, 0, 0}, s.ops, {0.1, 0, 0}, 1); });
    EXPECT_EQ(r.message, "<DELMSH>: Q-COORDINATES ARE NOT INTEGER");
    // Rounding noise well below 1e-5 mesh steps is accepted.
    const auto ok = run_until_stop([&] { BZMESH(s.mesh, s.b, {0, 0, 0}, s.ops, {0.25 + 1e-9, 0, 0}, 1); });
    EXPECT_FALSE(ok.stopped);
}

}  // namespace
