// Link variables: the determinant routine, the snapping of the unit link,
// the window matrix with time-reversed ends and state windows, and the stop
// on a vanishing overlap.

#include "topology/link_fields.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace topology {
namespace {

using engine::testing::run_until_stop;

TEST(LinkFields, DeterminantAgainstItsDefinitions) {
    // A triangular matrix with its columns permuted: the product of the
    // diagonal, times the sign of the permutation.
    const int n = 4;
    std::vector<cplx> u(16);
    const cplx diag[4] = {{2, 1}, {-1, 0.5}, {0.3, -2}, {1.5, 0}};
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> r(-1, 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) u[static_cast<std::size_t>(i + n * j)] = i == j ? diag[i] : cplx(r(gen), r(gen));
    const int perm[4] = {2, 0, 3, 1};  // an odd permutation (one 4-cycle)
    std::vector<cplx> a(16);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i + n * perm[j])] = u[static_cast<std::size_t>(i + n * j)];
    const cplx expected = -(diag[0] * diag[1] * diag[2] * diag[3]);
    EXPECT_LT(std::abs(LIB_CDET(a, n, n) - expected), 1e-12);
    // A zero first row gives zero without a division; one element is itself.
    std::vector<cplx> z{0.0, 1.0, 0.0, 2.0};
    EXPECT_EQ(LIB_CDET(z, 2, 2), cplx(0.0));
    std::vector<cplx> one{cplx(0.5, -3.0)};
    EXPECT_EQ(LIB_CDET(one, 1, 1), cplx(0.5, -3.0));
}

TEST(LinkFields, LinksAreUnitNumbersSnappedToTheAxes) {
    TopologyTask t;
    EXPECT_EQ(link_value({-2.0, 1e-9}, t, "TOP_FLDTOP"), cplx(-1.0, 0.0));
    EXPECT_EQ(link_value({0.0, 3.0}, t, "TOP_FLDTOP"), cplx(0.0, 1.0));
    const cplx u = link_value({1.0, 1.0}, t, "TOP_FLDTOP");
    EXPECT_NEAR(u.real(), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(u.imag(), std::sqrt(0.5), 1e-15);
    // No overlap: the run stops naming the link instead of taking it as 1.
    t.link_k1 = 7;
    t.link_k2 = -3;
    t.link_where = "torus 2, point (1, 0), direction 1";
    const auto r = run_until_stop([&] { (void)link_value({0.0, 0.0}, t, "TOP_FLDTOP"); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "Error in Link Field, determinant = 0");
    EXPECT_NE(r.printed.find("k-point 7 have no overlap with those at k-point -3 (torus 2, point (1, 0), direction 1)"),
              std::string::npos)
        << r.printed;
}

// Two spins, three bands: OVLK(r, c) = 10 r + c, so each element names its
// states.
TopologyTask numbered(int itbot, int ittop) {
    TopologyTask t;
    t.nspin = 2;
    t.nbst = 3;
    t.itbot = itbot;
    t.ittop = ittop;
    t.ntwin = ittop - itbot + 1;
    t.ovlk.resize(36);
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) t.ovl(r, c) = 10.0 * r + c;
    return t;
}

TEST(LinkFields, WindowMatrixTakesPartnerStatesOfTimeReversedEnds) {
    TopologyTask t = numbered(2, 3);
    int order = 0;
    // Rows spin outer, band inner: states 3, 5 (spin 1), 4, 6 (spin 2).
    std::vector<cplx> w = window_matrix(t, 1, 1, true, order);
    ASSERT_EQ(order, 4);
    EXPECT_EQ(w[0], cplx(33.0));
    EXPECT_EQ(w[1], cplx(53.0));
    EXPECT_EQ(w[2], cplx(43.0));
    // A time-reversed second end reads the partner rows: spin 1 rows take
    // the spin-2 states.
    w = window_matrix(t, 1, -4, true, order);
    EXPECT_EQ(w[0], cplx(43.0));
    EXPECT_EQ(w[2], cplx(33.0));
    // The Weyl form never reverses.
    w = window_matrix(t, -1, -4, false, order);
    EXPECT_EQ(w[0], cplx(33.0));
    // numlow..numtop: states 3..6 whatever the band count; a window that
    // cuts a Kramers pair apart stops.
    t.set.numlow = 3;
    t.set.numtop = 6;
    w = window_matrix(t, 1, 1, true, order);
    EXPECT_EQ(order, 4);
    t.set.numlow = 3;
    t.set.numtop = 5;
    const auto r = run_until_stop([&] { (void)window_matrix(t, 1, -2, true, order); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<TOP_FLDTOP> :: Wrong lower/upper threshold");
}

TEST(LinkFields, EquivalentPointsTakeTheLinkOfTheirIrreduciblePoint) {
    TopologyTask t = numbered(1, 1);
    t.ovlk.assign(36, 0.0);
    t.ovl(1, 1) = cplx(0.0, 2.0);
    t.ovl(2, 2) = cplx(1.0, 0.0);
    t.n3 = {2, 1, 0};
    t.link3d.assign(3 * 2 * 1 * 3, cplx(1.0));
    EquivalentPoints eq;
    eq.n = {2, 1, 0};
    // Points (0, 0) and (1, 1) carry point 4; the others another point.
    eq.kmeshidx = [](int i1, int i2, int) { return i1 == i2 ? 4 : -4; };
    eq.kqgtab = [](int r, int) { return r == 1 ? 1 : 0; };
    eq.nkqgrp = 2;
    eq.ngrpop = 1;
    eq.grptab = [](int, int) { return 0; };
    TOP_SETTOP(t, eq, 4, 2, 1);
    EXPECT_EQ(t.L3(0, 0, 0, 1), cplx(0.0, 1.0));
    EXPECT_EQ(t.L3(1, 1, 0, 1), cplx(0.0, 1.0));
    EXPECT_EQ(t.L3(1, 0, 0, 1), cplx(1.0));
    // (2, *) has no neighbour along direction 1.
    EXPECT_EQ(t.L3(2, 0, 0, 1), cplx(1.0));
    // A group element the group table does not hold stops.
    eq.kqgtab = [](int r, int c) { return r == 1 ? 1 : (r == c ? 5 : 0); };
    eq.nkqgrp = 3;
    const auto r = run_until_stop([&] { TOP_SETTOP(t, eq, 4, 2, 1); });
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<TOP_SETTOP> :: Group element search fails!");
}

}  // namespace
}  // namespace topology
