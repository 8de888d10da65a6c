// Reciprocal moments of two linear functions against mpmath quadrature, the
// choice of case and the degenerate inputs.

#include "logterms/two_linear.h"

#include "term_values.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace logterms {
namespace {

TEST(TwoLinear, ReciprocalProductMomentsMatchQuadrature) {
    const auto cases = testing::term_cases("T");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const int r = int(c.moments.size()) - 1;
        TermContext ctx;
        ctx.want_second = 1;
        std::vector<cplx> A(r + 1, cplx(7, 7)), B(r + 1, cplx(7, 7));
        TET_TERMTT(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, r);
        std::ostringstream what;
        what << "p = " << c.p1 << " " << c.p2 << " " << c.p3 << " " << c.p4 << " on [" << c.lo << ", " << c.hi
             << "], branch " << ctx.branch;
        EXPECT_EQ(ctx.error, 0) << what.str();
        EXPECT_EQ(ctx.count, r + 1) << what.str();
        for (int k = 0; k <= r; ++k) {
            EXPECT_LE(std::abs(A[k] - c.moments[k]), 1e-12 * std::abs(c.moments[k])) << what.str() << " k=" << k;
            EXPECT_EQ(B[k], cplx(0)) << what.str() << " k=" << k;
        }
    }
}

struct Case {
    const char* what;
    cplx p1, p2, p3, p4;
    double lo, hi;
    int r, branch, error;
};

TEST(TwoLinear, CasesAndDegenerateInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cplx i(0, 1);
    const std::vector<Case> cases{
        {"partial fractions", 1, 0.5, 1, -0.5 * i, 0, 1, 2, 1, 0},
        {"closed forms stop at order 2", 1, 0.5, 1, -0.5 * i, 0, 1, 3, 1, 2},
        {"proportional", 1, 0.5, 2, 1, 0, 1, 2, 2, 0},
        {"proportional, order 5", 1, 0.5, 2, 1, 0, 1, 5, 2, 2},
        {"series in w1 at the threshold", 1, 0.1, 1, 0.5, 0, 1, 5, 3, 0},
        {"series in w1, constant z1", 1, 0, 1, 0.5, 0, 1, 5, 3, 0},
        {"series in w3", 1, 0.5, 1, 0.1 * i, 0, 1, 5, 4, 0},
        {"negligible p1 counts as ratio 0.2", 1e-10, 1, 1, 0.5, 0.2, 1, 2, 1, 0},
        {"p1 exactly 0", 0, 1, 1, 0.5, 0, 1, 2, 0, 1},
        {"p3 exactly 0", 1, 0.5, 0, 1, 0, 1, 2, 0, 1},
        {"ratio not a number", 1, nan, 1, 0.5, 0, 1, 2, 0, 1},
        {"constant term not a number", 1, 0.5, cplx(nan, 0), 0.5, 0, 1, 2, 0, 1},
        {"proportional, negligible constant, end at 0", 1e-10, 1, 2e-10, 2, 0, 1, 2, 2, 1},
        {"series over a divergent reciprocal", 1, 0.01, 1e-10, 1, 0, 1, 2, 3, 1},
        {"log of z1 starts on the cut", -1, 0.5 * i, 1, 0.5, 0, 1, 2, 1, -2},
    };
    for (const Case& c : cases) {
        TermContext ctx;
        std::vector<cplx> A(std::size_t(c.r + 1)), B;
        TET_TERMTT(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, c.r);
        EXPECT_EQ(ctx.branch, c.branch) << c.what;
        EXPECT_EQ(ctx.error, c.error) << c.what;
    }
}

// A constant z1 makes the series in w1 exact with one term: the moments are
// those of (1 - x)/z3 divided by p1.
TEST(TwoLinear, ConstantFactorReducesToReciprocalMoments) {
    const cplx p1(2, -1), p3(-1, -0.5), p4(0, 1);
    TermContext ctx;
    std::vector<cplx> A(5), B;
    TET_TERMTT(ctx, 0, 1, p1, 0, p3, p4, A, B, 4);
    ASSERT_EQ(ctx.branch, 3);
    // z3 = p4 (x - x3) with x3 = 0.5 - i, which crosses the negative axis at
    // x = 0.5; R[m] = int_0^1 x^m / z3 = (sum_{j<m} x3^(m-1-j)/(j+1)
    // + x3^m Log((1 - x3)/(-x3)))/p4, the logarithm of a ratio that stays
    // off the cut.
    const cplx x3 = cplx(0.5, -1.0);
    std::vector<cplx> R(6);
    for (int m = 0; m <= 5; ++m) {
        cplx s = 0.0;
        for (int j = 0; j < m; ++j) s += std::pow(x3, m - 1 - j) / double(j + 1);
        R[m] = (s + std::pow(x3, m) * std::log((1.0 - x3) / (-x3))) / p4;
    }
    for (int k = 0; k <= 4; ++k) EXPECT_LE(std::abs(A[k] - (R[k] - R[k + 1]) / p1), 1e-13) << k;
}

}  // namespace
}  // namespace logterms
