// Log-ratio and dilogarithm-of-a-ratio moments against mpmath quadrature of
// the continued integrands (tests/reference/terms.py), the closed form's
// cases, and the constant and degenerate inputs.

#include "logterms/dilog_ratio.h"

#include "anatetra/dilog.h"
#include "term_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace logterms {
namespace {

using testing::TermCase;

std::string describe(const TermCase& c, const TermContext& ctx) {
    std::ostringstream what;
    what << c.code << " p = " << c.p1 << " " << c.p2 << " " << c.p3 << " " << c.p4 << " on [" << c.lo << ", "
         << c.hi << "], branch " << ctx.branch;
    return what.str();
}

using Evaluator = void (*)(TermContext&, double, double, cplx, cplx, cplx, cplx, std::span<cplx>, std::span<cplx>,
                           int);

// Interior ends of the cut sub-intervals and of the series pieces are moved
// inwards by tol_zero, leaving gaps of 2 tol_zero by design: with the
// default tolerances a moment is off by up to a few tol_zero times the
// integrand (2 pi for a logarithm's jump), so the tables run twice: with
// tol_zero 1e-14 at 1e-12 relative, and with the defaults against that
// allowance.
struct Pass {
    double tol_zero, slack;
};
// (A ratio that crosses its cut and comes back has four such gap ends:
// 2.2e-8 on one row.)
const Pass kPasses[] = {{1e-14, 0.0}, {1e-9, 4e-8}};

// Orders 0..top are compared (top < 0: every order of the table).
void expect_table(const std::string& code, Evaluator f, int top = -1) {
    const auto cases = testing::term_cases(code);
    ASSERT_FALSE(cases.empty()) << code;
    for (const Pass& pass : kPasses)
        for (const auto& c : cases) {
            const int r = top >= 0 ? top : int(c.moments.size()) - 1;
            TermContext ctx;
            ctx.want_second = 1;
            ctx.tol_zero = pass.tol_zero;
            std::vector<cplx> A(r + 1, cplx(7, 7)), B(r + 1, cplx(7, 7));
            f(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, r);
            const std::string what = describe(c, ctx) + " tol_zero " + std::to_string(pass.tol_zero);
            EXPECT_EQ(ctx.error, 0) << what;
            EXPECT_EQ(ctx.count, r + 1) << what;
            // The closed form builds order k from root^(k+1) times
            // dilogarithms, so their absolute error (about 2e-14) grows with
            // the larger root modulus.
            double root = 0.0;
            if (ctx.branch == 2 && c.p2 != 0.0) root = std::abs(c.p1 / c.p2);
            if (ctx.branch == 2 && c.p4 != 0.0) root = std::max(root, std::abs(c.p3 / c.p4));
            for (int k = 0; k <= r; ++k) {
                const double dilog_part = 5e-14 * std::pow(root, k + 1);
                // The gaps' share grows with the integrand (int |x^k f| is
                // 15 where the ratio passes near its denominator's zero).
                EXPECT_LE(std::abs(A[k] - c.moments[k]),
                          1e-12 * c.scales[k] + pass.slack * std::max(1.0, c.scales[k]) + dilog_part)
                    << what << " k=" << k;
                EXPECT_EQ(B[k], cplx(0)) << what << " k=" << k;
            }
        }
}

TEST(LogRatio, MomentsMatchQuadrature) { expect_table("M", TET_TERMTM); }

// Orders 0..2: the closed form and the log-times-log products of the
// reflection and inversion pieces stop there.
TEST(DilogRatio, MomentsMatchQuadrature) {
    expect_table("P", TET_TERMTP, 2);
    // The second closed form's operand set, with its two cut crossings.
    expect_table("WP", TET_TERMTP, 2);
}

// The closed form on its own, at the tolerances 1e-8, on the rows whose
// functions both change: every case it distinguishes.
TEST(DilogRatio, ClosedFormCasesMatchQuadrature) {
    const auto cases = testing::term_cases("P");
    const std::vector<int> expected_branch{1, 1, 2, 4, 5};
    for (std::size_t i = 0; i < expected_branch.size(); ++i) {
        const TermCase& c = cases.at(i);
        TermContext ctx;
        ctx.tol_equal = ctx.tol_zero = 1e-8;
        ctx.want_second = 1;
        std::vector<cplx> A(5, cplx(7, 7)), B(5, cplx(7, 7));
        TET_DILRAT(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, A, B, 4);
        const std::string what = describe(c, ctx);
        EXPECT_EQ(ctx.branch, expected_branch[i]) << what;
        EXPECT_EQ(ctx.error, 0) << what;
        EXPECT_EQ(ctx.count, 3) << what;
        for (int k = 0; k <= 4; ++k) {
            if (k <= 2)
                EXPECT_LE(std::abs(A[k] - c.moments[k]), 1e-12 * c.scales[k]) << what << " k=" << k;
            else
                EXPECT_EQ(A[k], cplx(0)) << what << " k=" << k;
            EXPECT_EQ(B[k], cplx(0)) << what << " k=" << k;
        }
    }
}

// log w log(1 - w) and log^2(-1/w), the products the reflection and the
// inversion formulas bring in; orders 0..2, where the log-times-log closed
// forms stop.
TEST(LogProduct, MomentsMatchQuadrature) {
    for (const std::string code : {"X", "Y"}) {
        const auto cases = testing::term_cases(code);
        ASSERT_FALSE(cases.empty()) << code;
        for (const auto& c : cases) {
            const int r = 2;
            TermContext ctx;
            std::vector<cplx> A(r + 1, cplx(7, 7)), B(r + 1, cplx(7, 7));
            if (code == "X")
                TET_LOGPROD(ctx, c.lo, c.hi, {c.p1, c.p3 - c.p1}, {c.p2, c.p4 - c.p2}, {c.p3, c.p3}, {c.p4, c.p4}, A,
                            B, r);
            else
                TET_LOGPROD(ctx, c.lo, c.hi, {-c.p3, -c.p3}, {-c.p4, -c.p4}, {c.p1, c.p1}, {c.p2, c.p2}, A, B, r);
            const std::string what = describe(c, ctx);
            EXPECT_EQ(ctx.error, 0) << what;
            for (int k = 0; k <= r; ++k)
                EXPECT_LE(std::abs(A[k] - c.moments[k]), 1e-12 * c.scales[k]) << what << " k=" << k;
        }
    }
}

TEST(LogRatio, EqualFunctionsGiveZero) {
    TermContext ctx;
    std::vector<cplx> A(4, cplx(7)), B(4, cplx(7));
    TET_TERMTM(ctx, 0, 1, cplx(-1, -0.5), cplx(0, 1), cplx(-1, -0.5), cplx(0, 1), A, B, 3);
    EXPECT_EQ(ctx.error, 0);
    EXPECT_EQ(ctx.count, 4);
    for (int k = 0; k <= 3; ++k) {
        EXPECT_LE(std::abs(A[k]), 1e-15) << k;
        EXPECT_EQ(B[k], cplx(0)) << k;
    }
}

// A constant ratio lambda in (0, 0.5]: the t-integrand is smooth and the rule
// gives Li2(lambda)/(k + 1) to rounding.
TEST(DilogQuadrature, ConstantRatio) {
    for (const double lambda : {0.05, 0.3, 0.5}) {
        TermContext ctx;
        std::vector<cplx> A(4), B(4, cplx(7));
        TET_DILOGGL(ctx, 0, 1, lambda, 0, 1, 0, A, B, 3);
        EXPECT_EQ(ctx.error, 0);
        for (int k = 0; k <= 3; ++k) {
            EXPECT_NEAR(A[k].real(), anatetra::TET_RDILOG(lambda) / (k + 1), 1e-15) << lambda << " k=" << k;
            EXPECT_NEAR(A[k].imag(), 0.0, 1e-15);
            EXPECT_EQ(B[k], cplx(0));
        }
    }
}

struct Case {
    const char* what;
    cplx p1, p2, p3, p4;
    int r, branch, error;  // branch -1: not checked (pieces leave the last evaluator's)
    cplx A0;  // expected A[0] (NaN: not checked)
};

TEST(DilogRatio, ConstantRatiosAndDegenerateInputs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cplx unchecked(nan, nan);
    const cplx i(0, 1);
    const std::vector<Case> cases{
        {"numerator vanishes", 0, 0, 1, 0.5, 3, 3, 0, 0},
        {"both constant", 0.25, 0, 1, 0, 3, 3, 0, anatetra::TET_DILOG(0.25)},
        {"constant terms vanish", 0, 1.0 + i, 0, 2, 3, 3, 0, anatetra::TET_DILOG(0.5 + 0.5 * i)},
        {"denominator vanishes", 1, 2, 0, 0, 2, 3, 1, 0},
        // Tested first: the ratio p2/p4 of the next test would divide by 0.
        {"everything but p2 vanishes", 0, 2, 0, 0, 2, 3, 1, 0},
        {"proportional, nothing vanishes", 1.0 + i, 0.5 * (1.0 + i), 2, 1, 2, 2, 0, unchecked},
        {"small slope ratio takes pieces", cplx(0.2, 0.04), cplx(0.005, 0.0023), cplx(1.4, 0.214),
         cplx(0.05, -0.12), 2, -1, 0, unchecked},
        {"not a number", nan, 0.5, 1, 0.5, 2, 1, 1, unchecked},
        // The reflection pieces' log products have closed forms to order 2
        // only; their error is kept, not replaced by the cut check's 0.
        {"pieces to order 4 through every region", 0.1, cplx(2, 0.3), 1, 0.05, 4, -1, 2, unchecked},
    };
    for (const Case& c : cases) {
        TermContext ctx;
        std::vector<cplx> A(std::size_t(c.r + 1), cplx(7)), B(std::size_t(c.r + 1), cplx(7));
        TET_TERMTP(ctx, 0, 1, c.p1, c.p2, c.p3, c.p4, A, B, c.r);
        if (c.branch >= 0) {
            EXPECT_EQ(ctx.branch, c.branch) << c.what;
        }
        EXPECT_EQ(ctx.error, c.error) << c.what;
        if (std::isfinite(c.A0.real())) {
            for (int k = 0; k <= c.r; ++k) {
                EXPECT_LE(std::abs(A[k] - c.A0 / double(k + 1)), 4e-16 * std::abs(c.A0)) << c.what << " k=" << k;
            }
        }
        for (int k = 0; k <= c.r; ++k) EXPECT_EQ(B[k], cplx(0)) << c.what;
    }
}

// The closed form's constant argument and constant ratio.
TEST(DilogRatio, ClosedFormConstantArgument) {
    const cplx i(0, 1);
    {
        TermContext ctx;
        ctx.branch = 9;
        std::vector<cplx> A(4), B;
        TET_DILRAT(ctx, 0, 1, 0, 1.0 + i, 0, 2, A, B, 3);
        EXPECT_EQ(ctx.branch, 9);
        EXPECT_EQ(ctx.count, 4);
        for (int k = 0; k <= 3; ++k)
            EXPECT_LE(std::abs(A[k] - cplx(0.4539852692, 0.6437673329) / double(k + 1)), 1e-10) << k;
    }
    {
        TermContext ctx;
        std::vector<cplx> A(3, cplx(7)), B;
        TET_DILRAT(ctx, 0, 1, 1, 2, 0, 0, A, B, 2);
        EXPECT_EQ(ctx.error, 1);
        EXPECT_EQ(ctx.count, 3);
        for (const cplx a : A) EXPECT_EQ(a, cplx(0));
    }
    {
        TermContext ctx;
        ctx.tol_equal = ctx.tol_zero = 1e-8;
        std::vector<cplx> A(3), B;
        TET_DILRAT(ctx, 0, 1, 1e6, 1e-3, 2, 0, A, B, 2);
        EXPECT_EQ(ctx.branch, 6);
        for (int k = 0; k <= 2; ++k)
            EXPECT_LE(std::abs(A[k] - cplx(-82.80834417, 41.22512038) / double(k + 1)), 1e-7) << k;
    }
}

}  // namespace
}  // namespace logterms
