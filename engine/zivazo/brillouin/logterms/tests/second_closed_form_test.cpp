// The second closed form (continued, and at principal values) against mpmath
// quadrature of the continued integrands, its case numbers, and the
// differences of the principal-value variant.

#include "logterms/second_closed_form.h"

#include "anatetra/dilog.h"
#include "term_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace logterms {
namespace {

using testing::TermCase;

std::string describe(const std::string& code, const TermCase& c) {
    std::ostringstream what;
    what << code << " p = " << c.p1 << " " << c.p2 << " " << c.p3 << " " << c.p4 << " on [" << c.lo << ", " << c.hi
         << "]";
    return what.str();
}

// Every row of the table whose integrand the second closed form has, orders
// 0..2: its own operand set at 1e-12 of int |x^k f|, and the code-T rows
// (cut crossings, proportional functions) at 1e-12 where every slope ratio
// |p2/p1|, |p4/p3| is above 0.1.  Below, where code T switches to series,
// this form cancels terms of size ratio^-(k+1) and is held to 1e-6 only.
// Rows whose function vanishes at an end (log 0) are not its inputs.
TEST(SecondClosedForm, MomentsMatchQuadrature) {
    double worst = 0.0, worst_small = 0.0;
    int rows = 0, refused = 0;
    for (const std::string code : {"Q", "R", "T", "I", "L", "P", "WT", "WI", "WL", "WP"}) {
        const auto cases = testing::term_cases(code);
        ASSERT_FALSE(cases.empty()) << code;
        const char sub = code.back();
        const bool one = sub == 'Q' || sub == 'R';
        for (const auto& c : cases) {
            const cplx p3 = one ? cplx(1) : c.p3, p4 = one ? cplx(0) : c.p4;
            if (c.p1 + c.p2 * c.lo == 0.0) continue;
            const double ratio = std::min(std::abs(c.p2 / c.p1), std::abs(p4) == 0 ? 1.0 : std::abs(p4 / p3));
            const bool small = code.size() == 1 && ratio <= 0.1;
            TermContext ctx;
            ctx.want_second = 1;
            std::vector<cplx> A(5, cplx(7, 7)), B(5, cplx(7, 7));
            TET_TERMW(ctx, c.lo, c.hi, c.p1, c.p2, p3, p4, A, B, 4, sub);
            const std::string what = describe(code, c) + " branch " + std::to_string(ctx.branch);
            // A term of this form that starts on its cut (for example a - b
            // real and negative at lo) is refused with the cut status.
            if (ctx.error < 0) {
                ++refused;
                continue;
            }
            EXPECT_EQ(ctx.error, 0) << what;
            ++rows;
            EXPECT_EQ(ctx.count, 5) << what;
            for (int k = 0; k <= 4; ++k) {
                if (k <= 2) {
                    const double e = std::abs(A[k] - c.moments[k]) / c.scales[k];
                    (small ? worst_small : worst) = std::max(small ? worst_small : worst, e);
                    // The dilogarithm's absolute error (about 2e-14) enters I,
                    // L and P multiplied by up to rho^(k+1)/|p4|, rho the
                    // larger root modulus, as in code T.
                    double rho = 0.0;
                    if (p4 != 0.0) rho = std::abs(p3 / p4);
                    if (sub == 'P' && c.p2 != 0.0) rho = std::max(rho, std::abs(c.p1 / c.p2));
                    const double dilog_part = (sub == 'I' || sub == 'L' || sub == 'P') && p4 != 0.0
                                                  ? 5e-14 * std::pow(rho, k + 1) /
                                                        std::min(1.0, std::abs(p4)) / c.scales[k]
                                                  : 0.0;
                    EXPECT_LE(e, (small ? 1e-6 : 1e-12) + dilog_part) << what << " k=" << k;
                } else {
                    EXPECT_EQ(A[k], cplx(0)) << what << " k=" << k;
                }
                EXPECT_EQ(B[k], cplx(0)) << what << " k=" << k;
            }
        }
    }
    EXPECT_LE(refused, 2);
    std::printf("worst relative to int |f|: %.3g, small slope ratios %.3g, over %d rows (%d refused)\n", worst,
                worst_small, rows, refused);
}

TEST(SecondClosedForm, CaseNumbers) {
    const cplx p1(0.8, 0.3), p2(0.5, -0.2), p3(1.1, 0.4), p4(-0.3, 0.25);
    struct Case {
        const char* what;
        cplx q2, q3, q4;
        int T, ILP, P;
    };
    const std::vector<Case> cases{
        {"general", p2, p3, p4, 8, 1, 2},
        {"p4 = p2", p2, p3, p2, 8, 1, 3},
        {"D = 0", p2, p1 * p4 / p2, p4, 9, 4, 4},
        {"p4 = 0", p2, p3, 0, 11, 5, 5},
        {"p2 = 0", 0, p3, p4, 10, 6, 6},
        {"p2 = p4 = 0", 0, p3, 0, 12, 7, 7},
        // |p2| exactly tol_equal counts as vanishing.
        {"|p2| = tol_equal", 1e-6, p3, p4, 10, 6, 6},
    };
    for (const Case& c : cases) {
        for (const char sub : {'T', 'I', 'L', 'P'}) {
            TermContext ctx;
            std::vector<cplx> A(3), B;
            TET_TERMW(ctx, 0.1, 0.7, p1, c.q2, c.q3, c.q4, A, B, 2, sub);
            const int want = sub == 'T' ? c.T : (sub == 'P' ? c.P : c.ILP);
            EXPECT_EQ(ctx.branch, want) << c.what << " " << sub;
        }
    }
    // Q and R leave the branch alone.
    TermContext ctx;
    ctx.branch = 0;
    std::vector<cplx> A(3), B;
    TET_TERMW(ctx, 0, 1, p1, p2, 1, 0, A, B, 2, 'Q');
    EXPECT_EQ(ctx.branch, 0);
}

TEST(SecondClosedForm, ErrorsAndOrders) {
    const cplx i(0, 1);
    {
        // a(lo) = -1 lies on the cut: status -2.
        TermContext ctx;
        std::vector<cplx> A(3, cplx(7)), B;
        TET_TERMW(ctx, 0, 1, -1, 0.3 + 0.5 * i, 1, 0, A, B, 2, 'Q');
        EXPECT_EQ(ctx.error, -2);
    }
    for (const auto& f : {TET_TERMW, TET_TERMM}) {
        // No family for another letter: zeros and error 2.
        TermContext ctx;
        std::vector<cplx> A(3, cplx(7)), B(3, cplx(7));
        f(ctx, 0, 1, 1, 0.5, 1, 0.5 * i, A, B, 2, 'M');
        EXPECT_EQ(ctx.error, 2);
        for (int k = 0; k <= 2; ++k) {
            EXPECT_EQ(A[k], cplx(0));
            EXPECT_EQ(B[k], cplx(0));
        }
        // r < 0 writes nothing.
        TermContext c2;
        std::vector<cplx> A2(1, cplx(7)), B2(1, cplx(7));
        f(c2, 0, 1, 1, 0.5, 1, 0.5 * i, A2, B2, -1, 'L');
        EXPECT_EQ(c2.count, 0);
        EXPECT_EQ(A2[0], cplx(7));
        EXPECT_EQ(B2[0], cplx(7));
    }
}

// At principal values: equal to the continued form away from every cut, the
// difference of the principal closed forms across one, and the slopes'
// ratio for a constant argument that D merely approximates.
TEST(PrincipalClosedForm, AgainstTheContinuedForm) {
    const cplx p1(0.8, 0.3), p2(0.5, -0.2), p3(1.1, 0.4), p4(0.3, 0.25);
    for (const auto& [q2, q3, q4] : {std::tuple{p2, p3, p4}, std::tuple{p2, p3, p2}, std::tuple{p2, p1 * p4 / p2, p4},
                                     std::tuple{p2, p3, cplx(0)}, std::tuple{cplx(0), p3, p4},
                                     std::tuple{cplx(0), p3, cplx(0)}}) {
        for (const char sub : {'Q', 'R', 'T', 'I', 'L', 'P'}) {
            TermContext cw, cm;
            std::vector<cplx> W(6), M(6), B(6, cplx(7));
            TET_TERMW(cw, 0.1, 0.7, p1, q2, q3, q4, W, B, 5, sub);
            cm.want_second = 1;
            TET_TERMM(cm, 0.1, 0.7, p1, q2, q3, q4, M, B, 5, sub);
            ASSERT_EQ(cw.error, 0) << sub;
            EXPECT_EQ(cm.branch, 0) << sub;
            EXPECT_EQ(cm.error, 0) << sub;
            EXPECT_EQ(cm.count, 6) << sub;
            for (int k = 0; k <= 5; ++k) {
                EXPECT_LE(std::abs(M[k] - W[k]), 1e-12 * std::max(1.0, std::abs(W[k]))) << sub << " " << q2 << q3 << q4 << " k=" << k;
                EXPECT_EQ(B[k], cplx(0));
            }
        }
    }
    // Log a crosses the negative axis upwards at 0.5.
    {
        const cplx i(0, 1);
        TermContext cw, cm;
        std::vector<cplx> W(3), M(3), B;
        TET_TERMW(cw, 0, 1, -1.0 - 0.5 * i, i, 1, 0, W, B, 2, 'Q');
        TET_TERMM(cm, 0, 1, -1.0 - 0.5 * i, i, 1, 0, M, B, 2, 'Q');
        EXPECT_LE(std::abs(W[0] - cplx(0.038866993658718, -kPi)), 1e-14);
        EXPECT_LE(std::abs(M[0] - cplx(-6.244318313520869, 0)), 1e-14);
        const cplx diff[3] = {cplx(-2 * kPi, kPi), cplx(-kPi, 1.75 * kPi), cplx(kPi / 6, 19.0 / 12 * kPi)};
        for (int k = 0; k <= 2; ++k) EXPECT_LE(std::abs((M[k] - W[k]) - diff[k]), 1e-13) << k;
    }
    // D non-zero but within tol_equal: P is Li2 of the slopes' ratio.
    {
        const cplx q3 = 1.7 * p1 * (1.0 + 2e-4), q4 = 1.7 * p2;
        TermContext cm;
        cm.tol_equal = 1e-3;
        std::vector<cplx> M(3), B;
        TET_TERMM(cm, 0.1, 0.7, p1, p2, q3, q4, M, B, 2, 'P');
        const cplx li = anatetra::TET_DILOG(p2 / q4);
        for (int k = 0; k <= 2; ++k)
            EXPECT_LE(std::abs(M[k] - (std::pow(0.7, k + 1) - std::pow(0.1, k + 1)) / double(k + 1) * li),
                      1e-15 * std::abs(li))
                << k;
    }
}

}  // namespace
}  // namespace logterms
