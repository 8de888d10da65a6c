// Log-over-linear moments against mpmath quadrature of the continued
// integrand, the choice of case and the degenerate inputs.

#include "logterms/log_over_linear.h"

#include "logterms/one_linear.h"
#include "term_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
#include <vector>

namespace logterms {
namespace {

// The dilogarithm form builds the higher orders as F_k = sum x3^(k-1-j) G_j
// / p4 + x3^k F_0, so the dilogarithm's absolute error (about 2e-14) grows
// with |x3|^k / |p4|: that part of the error is allowed beside 1e-12 of
// int |x^k f| (a moment can cancel far below its integrand).
TEST(LogOverLinear, MomentsMatchQuadrature) {
    const auto cases = testing::term_cases("I");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const int r = int(c.moments.size()) - 1;
        TermContext ctx;
        ctx.want_second = 1;
        std::vector<cplx> A(r + 1, cplx(7, 7)), B(r + 1, cplx(7, 7));
        TET_TERMTI(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, r);
        std::ostringstream what;
        what << "p = " << c.p1 << " " << c.p2 << " " << c.p3 << " " << c.p4 << " on [" << c.lo << ", " << c.hi
             << "], branch " << ctx.branch;
        EXPECT_EQ(ctx.error, 0) << what.str();
        EXPECT_EQ(ctx.count, r + 1) << what.str();
        for (int k = 0; k <= r; ++k) {
            const double dilog_part =
                ctx.branch == 1 ? 5e-14 * std::pow(std::abs(c.p3 / c.p4), k) / std::abs(c.p4) : 0.0;
            EXPECT_LE(std::abs(A[k] - c.moments[k]), 1e-12 * c.scales[k] + dilog_part) << what.str() << " k=" << k;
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

TEST(LogOverLinear, CasesAndDegenerateInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cplx i(0, 1);
    const std::vector<Case> cases{
        {"dilogarithm form", 1, 0.5, 1, -0.5 * i, 0, 1, 2, 1, 0},
        {"closed forms stop at order 2", 1, 0.5, 1, -0.5 * i, 0, 1, 4, 1, 2},
        {"proportional", 1, 0.5, 2, 1, 0, 1, 2, 2, 0},
        {"proportional, order 3", 1, 0.5, 2, 1, 0, 1, 3, 2, 2},
        {"series in w1 at the threshold", 1, 0.1, 1, 0.5, 0, 1, 5, 3, 0},
        {"series in w3", 1, 0.5, 1, 0.1 * i, 0, 1, 5, 4, 0},
        {"ratio not a number", 1, 0.5, 1, nan, 0, 1, 2, 0, 1},
        {"constant term not a number", cplx(nan, 0), 0.5, 1, 0.5, 0, 1, 2, 0, 1},
        {"proportional, negligible constant, end at 0", 1e-10, 1, 2e-10, 2, 0, 1, 2, 2, 1},
        {"series in w1 over a divergent reciprocal", 1, 0.01, 1e-10, 1, 0, 1, 2, 3, 1},
        {"series in w3 over a vanishing log argument", 1e-10, 1e-10, 1, 0.01, 0, 1, 2, 4, 1},
        {"log of z1 starts on the cut", -1, 0.5 * i, 1, 0.5, 0, 1, 2, 1, -2},
        {"series, log of z1 starts on the cut", -1, 0.05 * i, 1, 0.5, 0, 1, 2, 3, -2},
    };
    for (const Case& c : cases) {
        TermContext ctx;
        std::vector<cplx> A(std::size_t(c.r + 1)), B;
        TET_TERMTI(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, c.r);
        EXPECT_EQ(ctx.branch, c.branch) << c.what;
        EXPECT_EQ(ctx.error, c.error) << c.what;
    }
}

// With z3 = 1 the integrand is log z1 itself: the series in w3 has one term
// and must return the log moments exactly.
TEST(LogOverLinear, ConstantDenominatorGivesTheLogMoments) {
    for (cplx p2 : {cplx(0, 1), cplx(2, -1), cplx(0.3, 0.3)}) {
        const cplx p1(-1, -0.5);
        TermContext a, b;
        std::vector<cplx> A(5), Q(5), B;
        TET_TERMTI(a, 0, 1, p1, p2, 1, 0, A, B, 4);
        TET_TERMTQ(b, 0, 1, p1, p2, Q, B, 4);
        ASSERT_EQ(a.branch, 4);
        ASSERT_EQ(a.error, 0);
        for (int k = 0; k <= 4; ++k) EXPECT_EQ(A[k], Q[k]) << p2 << " k=" << k;
    }
}

}  // namespace
}  // namespace logterms
