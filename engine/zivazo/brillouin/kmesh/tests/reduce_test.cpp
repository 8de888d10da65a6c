// Irreducible-point counts and star sizes: tests/reference/irreducible_points.py
// (spglib's get_ir_reciprocal_mesh without time reversal).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "kmesh/makettr.h"
#include "kmesh/reduce.h"
#include "kmesh_fixture.h"

namespace {

using namespace kmesh;
using engine::testing::run_until_stop;

MeshReduction reduce(const Mat3& a, int n, const GroupOps& ops) {
    const Mat3 b = lattice::reciprocal(a);
    const Divisions d{n, n, n};
    const Mat3 dk = mesh_steps(b, d);
    return MAKETTR_REDUCE(d, b, dk, mesh_dual(dk), ops);
}

// Star sizes counted on the half-open grid, in the order of the points.
std::vector<int> stars(const MeshReduction& r) {
    std::vector<int> size(static_cast<std::size_t>(r.count()), 0);
    const Divisions& n = r.IRED.n;
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1) ++size[static_cast<std::size_t>(r.IRED(i1, i2, i3) - 1)];
    return size;
}

TEST(Reduce, IrreduciblePointsOfCubicLatticesMatchSpglib) {
    const GroupOps oh = fixture::cubic_group();
    ASSERT_EQ(oh.count(), 48);
    struct Case {
        Mat3 a;
        int n, count;
    };
    const Case cases[] = {{fixture::sc(), 4, 10},  {fixture::sc(), 8, 35},  {fixture::sc(), 12, 84},
                          {fixture::fcc(), 4, 8},  {fixture::fcc(), 8, 29}, {fixture::fcc(), 12, 72},
                          {fixture::bcc(), 4, 8},  {fixture::bcc(), 8, 29}, {fixture::bcc(), 12, 72}};
    for (const auto& c : cases) {
        const MeshReduction r = reduce(c.a, c.n, oh);
        EXPECT_EQ(r.count(), c.count) << c.n;
        // Every grid point is a corner of equally many tetrahedra, so each
        // weight is 2 |star| / N^3; together they make 2.
        const std::vector<int> s = stars(r);
        double sum = 0.0;
        for (int i = 0; i < r.count(); ++i) {
            EXPECT_NEAR(r.WKRED[static_cast<std::size_t>(i)], 2.0 * s[static_cast<std::size_t>(i)] / (c.n * c.n * c.n), 1e-13);
            sum += r.WKRED[static_cast<std::size_t>(i)];
        }
        EXPECT_NEAR(sum, 2.0, 1e-12);
    }
}

TEST(Reduce, LowSymmetryCrystalMatchesSpglib) {
    // Two kinds of atoms on the z axis of a cubic cell: C4v, 8 operations.
    const GroupOps c4v = fixture::crystal_group({0, 0, 0, 0, 0, 0.3}, {1, 2});
    ASSERT_EQ(c4v.count(), 8);
    const MeshReduction r = reduce(fixture::sc(), 4, c4v);
    std::vector<int> s = stars(r);
    std::sort(s.begin(), s.end());
    EXPECT_EQ(s, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
}

TEST(Reduce, SimpleCubicFourMeshInOrder) {
    const MeshReduction r = reduce(fixture::sc(), 4, fixture::cubic_group());
    const int want[10][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 1, 0},
                             {2, 2, 0}, {1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}};
    const double weight[10] = {1, 6, 3, 12, 12, 3, 8, 12, 6, 1};
    ASSERT_EQ(r.count(), 10);
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.XKRED[static_cast<std::size_t>(i)][k], want[i][k] / 4.0, 1e-14);
        EXPECT_NEAR(r.WKRED[static_cast<std::size_t>(i)], weight[i] / 32.0, 1e-14);
    }
    // The far faces repeat the near ones; the operation carries the
    // irreducible point onto the grid point.
    EXPECT_EQ(r.IRED(4, 4, 4), 1);
    EXPECT_EQ(r.IRED(0, 3, 0), 2);
    const GroupOps oh = fixture::cubic_group();
    const Vec3 img = oh.inverse_image(r.IOPRED(0, 3, 0), r.XKRED[1]);
    EXPECT_NEAR(std::remainder(img[1] - 0.75, 1.0), 0.0, 1e-12);
    // Equal steps: the tie-break makes the fourth diagonal win.
    EXPECT_EQ(r.ITETRED[0][0], (std::array<int, 3>{1, 1, 0}));
}

// The tetrahedron classes: one cell of copper's mesh has a single
// irreducible point, so its six tetrahedra are one class (6, then -1 five
// times); on the cubic 4-mesh every representative counts the tetrahedra
// whose sorted corner points are its own, counted here anew, and the
// classes hold all 6 N^3 tetrahedra.
TEST(Reduce, TetrahedronClassesCountEqualTetrahedra) {
    const MeshReduction one = reduce(fixture::fcc(), 1, fixture::cubic_group());
    EXPECT_EQ(one.itmul(0, 0, 0, 0), 6);
    for (int t = 1; t < 6; ++t) EXPECT_EQ(one.itmul(t, 0, 0, 0), -1) << t;

    const int N = 4;
    const MeshReduction r = reduce(fixture::sc(), N, fixture::cubic_group());
    auto corners = [&](int t, int i1, int i2, int i3) {
        std::array<int, 4> key{};
        for (int k = 0; k < 4; ++k) {
            const auto& c = r.ITETRED[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
            key[static_cast<std::size_t>(k)] = r.IRED(i1 + c[0], i2 + c[1], i3 + c[2]);
        }
        std::sort(key.begin(), key.end());
        return key;
    };
    int total = 0, classes = 0;
    for (int i3 = 0; i3 < N; ++i3)
        for (int i2 = 0; i2 < N; ++i2)
            for (int i1 = 0; i1 < N; ++i1)
                for (int t = 0; t < 6; ++t) {
                    const int m = r.itmul(t, i1, i2, i3);
                    ASSERT_NE(m, 0);
                    if (m < 0) continue;
                    ++classes;
                    total += m;
                    int same = 0;
                    for (int j3 = 0; j3 < N; ++j3)
                        for (int j2 = 0; j2 < N; ++j2)
                            for (int j1 = 0; j1 < N; ++j1)
                                for (int u = 0; u < 6; ++u) same += corners(u, j1, j2, j3) == corners(t, i1, i2, i3);
                    EXPECT_EQ(m, same);
                }
    EXPECT_EQ(total, 6 * N * N * N);
    EXPECT_GT(classes, 1);
    EXPECT_LT(classes, 6 * N * N * N);
    EXPECT_EQ(r.itmul(0, N, 0, 0), 0);  // the far faces carry no tetrahedra
}

TEST(Reduce, IdentityAndSingleCell) {
    const MeshReduction one = reduce(fixture::fcc(), 1, fixture::cubic_group());
    ASSERT_EQ(one.count(), 1);
    EXPECT_NEAR(one.WKRED[0], 2.0, 1e-14);
    EXPECT_EQ(std::count(one.IRED.v.begin(), one.IRED.v.end(), 1), 8);

    const MeshReduction id = reduce(fixture::sc(), 3, fixture::identity_group());
    ASSERT_EQ(id.count(), 27);
    for (double w : id.WKRED) EXPECT_NEAR(w, 2.0 / 27.0, 1e-14);
    EXPECT_EQ(id.IRED(3, 1, 2), id.IRED(0, 1, 2));
}

TEST(Reduce, Failures) {
    const GroupOps oh = fixture::cubic_group();
    const Mat3 b = fixture::sc();
    struct Case {
        Divisions n;
        const char* line;
    };
    const Case cases[] = {
        {{4, 4, 3}, "Wrong generation of the grid in k-space detected."},
        {{4, 0, 4}, "Grid divisions NDIV(:) must be at least 1;"},
    };
    for (const auto& c : cases) {
        const Mat3 dk = mesh_steps(b, c.n);
        const auto s = run_until_stop([&] { MAKETTR_REDUCE(c.n, b, dk, mesh_dual(dk), oh); });
        ASSERT_TRUE(s.stopped);
        ASSERT_GE(s.lines().size(), 2u);
        EXPECT_EQ(s.lines()[0], "Terminated in <MAKETTR>:");
        EXPECT_EQ(s.lines()[1], c.line);
    }
}

TEST(Reduce, ShiftedMeshHasNoWeights) {
    const Mat3 b = fixture::sc();
    const Divisions plane{8, 8, 0};
    const Mat3 dk = mesh_steps(b, plane);
    const MeshReduction flat = MAKETTR_REDUCE_SHIFT(plane, b, dk, mesh_dual(dk), {0.1, 0.1, 0.1}, fixture::cubic_group());
    EXPECT_EQ(flat.count(), 81);
    EXPECT_FALSE(flat.has_weights);
    EXPECT_NEAR(flat.XKRED[1][0], 0.125 - 0.1, 1e-14);
    // A mesh shifted by half a step keeps the images that land on it.
    const Divisions n{4, 4, 4};
    const Mat3 dk4 = mesh_steps(b, n);
    const MeshReduction s = MAKETTR_REDUCE_SHIFT(n, b, dk4, mesh_dual(dk4), {0, 0, 0}, fixture::cubic_group());
    EXPECT_EQ(s.count(), 10);  // no shift: the same points as the standard reduction
    for (double w : s.WKRED) EXPECT_EQ(w, 0.0);
}

TEST(Reduce, PrismTetrahedraFillTheirPrisms) {
    // A prism is half the unit cube; each of its three tetrahedra has
    // volume 1/6 (|det| = 1), so a mistyped vertex shows as a flat or
    // oversized tetrahedron.
    const auto t = TTR_PRISMTAB();
    for (int tet = 0; tet < 216; ++tet) {
        const int* c = &t[static_cast<std::size_t>(tet * 12)];
        const Vec3 e1{double(c[3] - c[0]), double(c[4] - c[1]), double(c[5] - c[2])};
        const Vec3 e2{double(c[6] - c[0]), double(c[7] - c[1]), double(c[8] - c[2])};
        const Vec3 e3{double(c[9] - c[0]), double(c[10] - c[1]), double(c[11] - c[2])};
        EXPECT_EQ(std::abs(lattice::dot(e1, lattice::cross(e2, e3))), 1.0) << tet;
    }
}

}  // namespace
