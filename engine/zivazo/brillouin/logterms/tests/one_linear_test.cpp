// Log and reciprocal moments of one linear function against mpmath
// quadrature of the continued integrand, and the degenerate inputs.

#include "logterms/one_linear.h"

#include "term_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace logterms {
namespace {

using Evaluator = void (*)(TermContext&, double, double, cplx, cplx, std::span<cplx>, std::span<cplx>, int);

void check_table(const char* code, Evaluator eval, double tol) {
    const auto cases = testing::term_cases(code);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const int r = int(c.moments.size()) - 1;
        TermContext ctx;
        ctx.want_second = 1;
        std::vector<cplx> A(r + 1, cplx(7, 7)), B(r + 1, cplx(7, 7));
        eval(ctx, c.lo, c.hi, c.p1, c.p2, A, B, r);
        const std::string what = std::string(code) + " p1=" + std::to_string(c.p1.real()) + "," +
                                 std::to_string(c.p1.imag()) + " p2=" + std::to_string(c.p2.real()) + "," +
                                 std::to_string(c.p2.imag()) + " on [" + std::to_string(c.lo) + ", " +
                                 std::to_string(c.hi) + "]";
        EXPECT_EQ(ctx.error, 0) << what;
        EXPECT_EQ(ctx.count, r + 1) << what;
        for (int k = 0; k <= r; ++k) {
            EXPECT_LE(std::abs(A[k] - c.moments[k]), tol * std::abs(c.moments[k])) << what << " k=" << k;
            EXPECT_EQ(B[k], cplx(0)) << what << " k=" << k;
        }
    }
}

TEST(OneLinear, LogMomentsMatchQuadrature) { check_table("Q", TET_TERMTQ, 1e-12); }
TEST(OneLinear, ReciprocalMomentsMatchQuadrature) { check_table("R", TET_TERMTR, 1e-12); }

struct BranchCase {
    Evaluator eval;
    cplx p1, p2;
    double lo, hi;
    int branch, error;
};

TEST(OneLinear, CasesAndDegenerateInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<BranchCase> cases{
        {TET_TERMTQ, 1, 0.2, 0, 1, 1, 0},
        {TET_TERMTQ, 1, 0.1, 0, 1, 2, 0},  // a ratio of exactly 0.1 is small
        {TET_TERMTR, 1, cplx(0, 0.1), 0, 1, 2, 0},
        {TET_TERMTQ, 1e-10, 1, 0, 1, 3, 0},
        {TET_TERMTQ, 1e-10, 1e-10, 0, 1, 3, 1},  // both coefficients negligible
        {TET_TERMTR, 0, 1e-10, 0.2, 1, 3, 1},
        // 1/(p2 x) through an end at 0 diverges.
        {TET_TERMTR, 0, 1, 0, 1, 3, 1},
        {TET_TERMTR, 0, 1, -1, 0, 3, 1},
        {TET_TERMTR, 1e-10, cplx(0, 1), 0, 1, 3, 1},
        // A slope ratio that is not a number, or infinite.
        {TET_TERMTQ, 1, nan, 0, 1, 0, 1},
        {TET_TERMTR, 1, cplx(inf, 0), 0, 1, 0, 1},
        {TET_TERMTQ, cplx(nan, 0), 1, 0, 1, 0, 1},
        {TET_TERMTR, 0, cplx(0, nan), 0.5, 1, 0, 1},
        // The principal logarithm starts on the cut.
        {TET_TERMTQ, -0.5, cplx(-2, 1), 0, 1, 1, -2},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        TermContext ctx;
        std::vector<cplx> A(3), B(3);
        c.eval(ctx, c.lo, c.hi, c.p1, c.p2, A, B, 2);
        EXPECT_EQ(ctx.branch, c.branch) << "case " << i;
        EXPECT_EQ(ctx.error, c.error) << "case " << i;
    }
}

TEST(OneLinear, NegativeOrderWritesNothing) {
    for (Evaluator eval : {TET_TERMTQ, TET_TERMTR}) {
        for (cplx p2 : {cplx(0.05), cplx(2, 1)}) {
            TermContext ctx;
            eval(ctx, 0, 1, 1, p2, {}, {}, -1);
            EXPECT_EQ(ctx.count, 0);
            EXPECT_EQ(ctx.error, 0);
        }
    }
}

// The series case must match the closed form on either side of the
// threshold: z = p1 (1 + w x) with |w| just below and above 0.1, crossings
// included (p1 near the negative axis).  Just above the threshold the
// closed form cancels terms of size |p1/p2|^(k+1) = 10^(k+1), so order k
// keeps about 12 - k digits there (measured: 2e-12 at k = 2, 4e-10 at k = 4).
TEST(OneLinear, SeriesAndClosedFormAgreeAtTheThreshold) {
    const double tol[5] = {1e-12, 1e-12, 1e-11, 1e-10, 1e-9};
    for (Evaluator eval : {TET_TERMTQ, TET_TERMTR}) {
        for (double phase = -3.0; phase <= 3.0; phase += 0.5) {
            for (cplx p1 : {cplx(1), cplx(-1, 0.03), cplx(-1, -0.03), cplx(0.3, 2)}) {
                std::vector<cplx> As(5), Ac(5), B;
                TermContext s, c;
                eval(s, 0, 1, p1, p1 * std::polar(0.1 * (1 - 1e-14), phase), As, B, 4);
                eval(c, 0, 1, p1, p1 * std::polar(0.1 * (1 + 1e-14), phase), Ac, B, 4);
                ASSERT_EQ(s.branch, 2);
                ASSERT_EQ(c.branch, 1);
                ASSERT_EQ(s.error, 0);
                ASSERT_EQ(c.error, 0);
                for (int k = 0; k <= 4; ++k)
                    EXPECT_LE(std::abs(As[k] - Ac[k]), tol[k] * std::abs(Ac[k]))
                        << (eval == TET_TERMTQ ? "Q" : "R") << " phase " << phase << " p1 " << p1 << " k " << k;
            }
        }
    }
}

}  // namespace
}  // namespace logterms
