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
#include <string>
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

// The closed form keeps the first factor's logarithms from the call before.
// Each call of a pair with the same first factor gives exactly what it gives
// after an unrelated call: with another second factor, interval or
// tolerance (the path's imaginary parts within 1e-3 of 0 at both ends: a
// crossing of the cut for 1e-9, none for 1e-3), and with the cut status of
// the first factor's logarithm (undecidable: P(1) = -1 on the negative axis).
TEST(LogTimesLog, SameFirstFactorAgainGivesWhatAFreshCallGives) {
    const cplx i(0, 1);
    struct Call {
        cplx p1, p2, p3, p4;
        double lo, hi, tol_zero;
    };
    struct Row {
        const char* what;
        Call first, second;
    };
    const cplx a1(0.8, 0.3), a2(0.5, -0.4), c1(-1, -5e-4), c2(0.5, 1e-3);
    const std::vector<Row> rows{
        {"another second factor", {a1, a2, 1, -0.5 * i, 0, 1, 1e-9}, {a1, a2, cplx(0.6, -0.2), 0.7, 0, 1, 1e-9}},
        {"a slope differing in one component", {a1, a2, 1, -0.5 * i, 0, 1, 1e-9}, {a1, cplx(0.5, 0.4), 1, -0.5 * i, 0, 1, 1e-9}},
        {"another interval", {a1, a2, 1, -0.5 * i, 0, 1, 1e-9}, {a1, a2, 1, -0.5 * i, 0.2, 0.7, 1e-9}},
        {"another tolerance", {c1, c2, 1, -0.5 * i, 0, 1, 1e-9}, {c1, c2, 1, -0.5 * i, 0, 1, 1e-3}},
        {"proportional after general", {a1, a2, 1, -0.5 * i, 0, 1, 1e-9}, {a1, a2, 2.0 * a1, 2.0 * a2, 0, 1, 1e-9}},
        {"first factor's cut undecidable", {cplx(-1, -1), i, 1, 0.5, 0, 1, 1e-9}, {cplx(-1, -1), i, cplx(1, 0.2), 0.6, 0, 1, 1e-9}},
    };
    struct Result {
        std::vector<cplx> A;
        int error, branch;
    };
    auto run = [](const Call& c) {
        TermContext ctx;
        ctx.tol_zero = c.tol_zero;
        Result res{std::vector<cplx>(3), 0, 0};
        std::vector<cplx> B;
        TET_TERMTL(ctx, c.lo, c.hi, c.p1, c.p2, c.p3, c.p4, res.A, B, 2);
        res.error = ctx.error;
        res.branch = ctx.branch;
        return res;
    };
    const Call unrelated{cplx(1.3, 0.1), cplx(-0.4, 0.6), cplx(0.9, -0.3), 0.5, 0, 1, 1e-9};
    auto same = [](const Result& a, const Result& b, const std::string& what) {
        EXPECT_EQ(a.error, b.error) << what;
        EXPECT_EQ(a.branch, b.branch) << what;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(a.A[k], b.A[k]) << what << " k=" << k;
    };
    for (const Row& row : rows) {
        run(unrelated);
        const Result fresh_first = run(row.first);
        run(unrelated);
        const Result fresh_second = run(row.second);
        // Both orders of the pair.
        same(run(row.first), fresh_first, std::string(row.what) + ", first");
        same(run(row.second), fresh_second, std::string(row.what) + ", second after first");
        same(run(row.first), fresh_first, std::string(row.what) + ", first after second");
    }
    // The tolerance matters here, and the undecidable cut is reported.
    run(unrelated);
    EXPECT_NE(run(rows[3].first).A[0], run(rows[3].second).A[0]);
    EXPECT_EQ(run(rows.back().second).error, -2);
}

}  // namespace
}  // namespace logterms
