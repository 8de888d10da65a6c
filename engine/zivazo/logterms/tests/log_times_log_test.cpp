// Log-times-log moments against mpmath quadrature of the continued
// integrand, the choice of case and the degenerate inputs.

#include "logterms/log_times_log.h"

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

// As for the log-over-linear moments, the dilogarithm form multiplies the
// dilogarithm's absolute error (about 2e-14) by up to |x3|^(k+1); that part
// is allowed beside 1e-12 of int |x^k f|.
TEST(LogTimesLog, MomentsMatchQuadrature) {
    const auto cases = testing::term_cases("L");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const int r = int(c.moments.size()) - 1;
        TermContext ctx;
        ctx.want_second = 1;
        std::vector<cplx> A(r + 1, cplx(7, 7)), B(r + 1, cplx(7, 7));
        TET_TERMTL(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, r);
        std::ostringstream what;
        what << "p = " << c.p1 << " " << c.p2 << " " << c.p3 << " " << c.p4 << " on [" << c.lo << ", " << c.hi
             << "], branch " << ctx.branch;
        EXPECT_EQ(ctx.error, 0) << what.str();
        EXPECT_EQ(ctx.count, r + 1) << what.str();
        for (int k = 0; k <= r; ++k) {
            const double dilog_part = ctx.branch == 1 ? 5e-14 * std::pow(std::abs(c.p3 / c.p4), k + 1) : 0.0;
            EXPECT_LE(std::abs(A[k] - c.moments[k]), 1e-12 * c.scales[k] + dilog_part) << what.str() << " k=" << k;
            EXPECT_EQ(B[k], cplx(0)) << what.str() << " k=" << k;
        }
    }
}

struct Case {
    const char* what;
    cplx p1, p2, p3, p4;
    int r, branch, error;
};

TEST(LogTimesLog, CasesAndDegenerateInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cplx i(0, 1);
    const std::vector<Case> cases{
        {"dilogarithm form", 1, 0.5, 1, -0.5 * i, 2, 1, 0},
        {"closed forms stop at order 2", 1, 0.5, 1, -0.5 * i, 3, 1, 2},
        {"proportional", 1, 0.5, 2, 1, 2, 2, 0},
        {"proportional, order 3", 1, 0.5, 2, 1, 3, 2, 2},
        {"series in w1", 1, 0.1, 1, 0.5, 5, 3, 0},
        {"series in w3", 1, 0.5, 1, 0.1 * i, 5, 4, 0},
        {"ratio not a number", nan, 0.5, 1, 0.5, 2, 0, 1},
        {"log moments of a vanishing function", 1e-10, 1e-10, 1, 0.01, 2, 4, 1},
        {"series, log of z3 starts on the cut", 1, 0.5, -1, 0.05 * i, 2, 4, -2},
    };
    for (const Case& c : cases) {
        TermContext ctx;
        std::vector<cplx> A(std::size_t(c.r + 1)), B;
        TET_TERMTL(ctx, 0, 1, c.p1, c.p2, c.p3, c.p4, A, B, c.r);
        EXPECT_EQ(ctx.branch, c.branch) << c.what;
        EXPECT_EQ(ctx.error, c.error) << c.what;
    }
}

// z3 = 1 makes log z3 = 0: every moment vanishes.
TEST(LogTimesLog, UnitSecondFunctionGivesZero) {
    TermContext ctx;
    std::vector<cplx> A(5, cplx(7)), B;
    TET_TERMTL(ctx, 0, 1, cplx(-1, -0.5), cplx(0, 1), 1, 0, A, B, 4);
    ASSERT_EQ(ctx.branch, 4);
    ASSERT_EQ(ctx.error, 0);
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(A[k], cplx(0)) << k;
}

}  // namespace
}  // namespace logterms
