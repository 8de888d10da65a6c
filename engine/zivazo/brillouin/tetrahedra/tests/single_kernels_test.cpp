// Single-tetrahedron kernels of 1/x, -1/x^2, the bin moments and the complex
// 1/d against quadrature over the tetrahedron, in every degeneracy pattern;
// their floors, snapping and guards; the delta and real-axis resolvent
// kernels against the linear-tetrahedron weights.
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/single_kernels.h"

#include "reference/log_kernels_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tetrahedra {
namespace {

using X4 = std::array<double, 4>;

void expect_block(const Block& got, const double* want, double rel, double abs, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::fabs(got[c] - want[c]), rel * std::fabs(want[c]) + abs) << what << " element " << c + 1;
}

TEST(LogKernels, InverseAndInverseSquareMatchQuadrature) {
    for (const auto& c : kRealKernelReference) {
        const X4 x{c.x[0], c.x[1], c.x[2], c.x[3]};
        const std::string what = std::to_string(x[0]) + " " + std::to_string(x[1]) + " " + std::to_string(x[2]) + " " +
                                 std::to_string(x[3]);
        Block a, b;
        TTR_RESWGT(x, 0.7, a, b);
        const Block l = TTR_LOGINT(x, 0.7), l2 = TTR_LOGINT2(x, 0.7);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(a[k], 0.7 * c.inv[k], 1e-10) << what;
            EXPECT_NEAR(b[k], 0.7 * c.inv2[k], 1e-9) << what;
            EXPECT_EQ(l[k], a[k]);
            EXPECT_EQ(l2[k], a[k]);
        }
    }
}

TEST(LogKernels, FloorSnappingAndGuards) {
    // Near-equal values are the equal-value result exactly; zero and tiny
    // negative values are 1e-8.
    struct Case {
        X4 x, as;
    };
    const Case cases[] = {
        {{0.6, 0.6 + 5e-5, 0.6 - 8e-5, 0.6 + 2e-5}, {0.6, 0.6, 0.6, 0.6}},
        {{0.0, 0.5, 1.2, 2.0}, {1e-8, 0.5, 1.2, 2.0}},
        {{-1e-9, 0.5, 1.2, 2.0}, {1e-8, 0.5, 1.2, 2.0}},
    };
    for (const auto& c : cases) {
        Block a, b, ra, rb;
        TTR_RESWGT(c.x, 1.0, a, b);
        TTR_RESWGT(c.as, 1.0, ra, rb);
        EXPECT_EQ(a, ra);
        EXPECT_EQ(b, rb);
    }
    const Block four = TTR_LOGINT({0.6, 0.6, 0.6, 0.6}, 2.0);
    EXPECT_DOUBLE_EQ(four[0], 2.0 / 0.6);
    EXPECT_DOUBLE_EQ(four[3], 2.0 / 2.4);
    // Values 2e-4 apart stay distinct.
    EXPECT_NE(TTR_LOGINT({0.6, 0.6002, 1.0, 2.0}, 1.0)[1], TTR_LOGINT({0.6, 0.6, 1.0, 2.0}, 1.0)[1]);
    Block a, b;
    TTR_RESWGT({0, 0, 0, 0.8}, 1.0, a, b);
    EXPECT_EQ(b[0], 0.0);
    EXPECT_EQ(b[1], 0.0);
    EXPECT_NE(b[3], 0.0);
    EXPECT_TRUE(std::isfinite(a[0]));
    TTR_RESWGT({5e-8, 5e-8, 5e-8, 5e-8}, 1.0, a, b);
    EXPECT_EQ(a, (Block{0, 0, 0, 0}));
    EXPECT_EQ(b, (Block{0, 0, 0, 0}));
    EXPECT_EQ(TTR_EQWGT(0.8), (Block{0.8, 0.2, 0.2, 0.2}));
}

TEST(LogKernels, BinMomentsMatchQuadrature) {
    for (const auto& c : kBinReference) {
        const auto m = TTR_BINMOM({c.x[0], c.x[1], c.x[2], c.x[3]}, 1.0, c.z1, c.z2, 2);
        ASSERT_EQ(m.size(), 3u);
        // The regularised logarithm moves the values by about 1e-8 / (t + x)^2.
        for (int k = 0; k < 3; ++k) expect_block(m[k], c.m[k], 1e-6, 1e-7, "bin moment " + std::to_string(k));
    }
    EXPECT_TRUE(TTR_BINMOM({1, 2, 3, 4}, 1.0, 0.5, 1.7, -1).empty());
    EXPECT_EQ(TTR_BINMOM({1, 2, 3, 4}, 1.0, 0.5, 1.7, 0).size(), 1u);
    // A bin across the pole t = -x stays finite.
    for (const auto& b : TTR_BINMOM({-1.0, -1.5, -0.7, -1.2}, 1.0, 0.5, 2.0, 1))
        for (double v : b) EXPECT_TRUE(std::isfinite(v));
    // The quadrature form of the same moments.
    const X4 x{1.3, 2.1, 3.7, 5.2};
    const auto exact = TTR_BINMOM(x, 0.4, 0.5, 1.7, 2);
    const auto simpson = TTR_LOGMOM(x, 0.4, 0.5, 1.7, 2);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(simpson[k][c], exact[k][c], 1e-8);
}

TEST(LogKernels, ComplexInverseMatchesQuadratureAcrossTheBranchCut) {
    for (const auto& c : kComplexInverseReference) {
        const BlockC r = TTR_CINVWGT({c.d[0], c.d[1], c.d[2], c.d[3]}, 1.0);
        for (int k = 0; k < 4; ++k) EXPECT_LT(std::abs(r[k] - c.inv[k]), 1e-9 * std::abs(c.inv[k])) << c.d[0] << " " << k;
    }
    // Real positive values: the real kernel's numbers; values 5e-4 apart
    // (and 1000, 1000.5) count as equal.
    Block a, b;
    TTR_RESWGT({1.3, 2.1, 3.7, 5.2}, 1.0, a, b);
    const BlockC r = TTR_CINVWGT({1.3, 2.1, 3.7, 5.2}, 1.0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r[k].real(), a[k], 1e-13);
    EXPECT_EQ(TTR_CINVWGT({0.5, 0.5005, 0.9, 1.3}, 1.0), TTR_CINVWGT({0.5, 0.5, 0.9, 1.3}, 1.0));
    EXPECT_EQ(TTR_CINVWGT({1000, 1000.5, 900, 1100}, 1.0), TTR_CINVWGT({1000, 1000, 900, 1100}, 1.0));
    const std::complex<double> d4(0.2, 0.1);
    const BlockC four = TTR_CINVWGT({d4, d4, d4, d4}, 2.0);
    EXPECT_LT(std::abs(four[0] - 2.0 / std::complex<double>(0.2, 0.1)), 1e-14);
    EXPECT_LT(std::abs(four[2] - 0.5 / std::complex<double>(0.2, 0.1)), 1e-14);
    EXPECT_EQ(TTR_CINVWGT({0.0, 1, 2, 3}, 1.0), TTR_CINVWGT({1e-8, 1, 2, 3}, 1.0));
}

TEST(DeltaKernels, LevelWeightsAreTheLinearTetrahedronDensity) {
    const X4 e{0.61, -0.2, 0.05, 0.33};
    for (double level : {-0.1, 0.1, 0.4}) {
        const auto d = TTR_DOSCORN(e, level, 0.5);
        const auto w = TTR_INTSEL(e, level, 0.5, 'T');
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(d.w[n], w.dw[n], 1e-12);
        EXPECT_NEAR(d.g, w.dos, 1e-12);
    }
    for (double level : {-0.3, 0.7}) {
        const auto d = TTR_DOSCORN(e, level, 0.5);
        EXPECT_EQ(d.g, 0.0);
        EXPECT_EQ(d.w, (X4{0, 0, 0, 0}));
    }
}

TEST(DeltaKernels, RealAxisResolventSplitsIntoPrincipalValueAndDelta) {
    using C = std::complex<double>;
    BlockC y, y2{C(1), C(1), C(1), C(1)};
    // Every corner above the energy: x < 0 everywhere, no imaginary part.
    TTR_IMRES({C(0.9, 0.3), C(1.2), C(1.5), C(1.1)}, 0.5, C(0.2, 0.1), y, y2);
    const Block l = TTR_LOGINT({0.2 - 0.9, 0.2 - 1.2, 0.2 - 1.5, 0.2 - 1.1}, 0.5);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(y[n].imag(), 0.0);
        EXPECT_DOUBLE_EQ(y[n].real(), l[n]);
        EXPECT_EQ(y2[n], C(0.0));
        EXPECT_LT(y[n].real(), 0.0);
    }
    // An energy inside the range: -Im / pi are the delta weights of the level.
    const X4 e{0.61, -0.2, 0.05, 0.33};
    TTR_IMRES({C(e[0]), C(e[1]), C(e[2]), C(e[3])}, 0.5, C(0.1), y, y2);
    const auto d = TTR_DOSCORN(e, 0.1, 0.5);
    EXPECT_NEAR(-y[0].imag() / std::numbers::pi, d.g, 1e-12);
    for (int n = 1; n < 4; ++n) EXPECT_NEAR(-y[n].imag() / std::numbers::pi, d.w[n], 1e-12);
}

}  // namespace
}  // namespace tetrahedra
