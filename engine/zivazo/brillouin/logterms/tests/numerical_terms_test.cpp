// The Simpson-rule reference against mpmath quadrature of the continued
// integrands, and its constant and degenerate inputs.

#include "logterms/numerical_terms.h"

#include "anatetra/dilog.h"
#include "logterms/dilog_ratio.h"
#include "logterms/log_over_linear.h"
#include "logterms/log_times_log.h"
#include "logterms/one_linear.h"
#include "logterms/two_linear.h"
#include "term_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

namespace logterms {
namespace {

// On the operands of the mpmath table, slopes stretched by 3.3e-4 so that
// no cut crossing falls on a mesh point (there the cut finder cannot tell
// the side, and one sample on the wrong sheet costs about 2 pi h): the
// Simpson reference against the closed forms, which the mpmath table pins
// down on the unstretched operands.  Orders 0..2, where every closed form
// is defined; rows whose function vanishes at an end (a log or a pole on a
// mesh point) are skipped.
TEST(NumericalTerms, AgreesWithTheClosedForms) {
    using Closed = void (*)(TermContext&, double, double, cplx, cplx, cplx, cplx, std::span<cplx>, std::span<cplx>,
                            int);
    const std::vector<std::pair<const char*, Closed>> codes{
        {"Q", [](TermContext& c, double lo, double hi, cplx p1, cplx p2, cplx, cplx, std::span<cplx> A,
                 std::span<cplx> B, int r) { TET_TERMTQ(c, lo, hi, p1, p2, A, B, r); }},
        {"R", [](TermContext& c, double lo, double hi, cplx p1, cplx p2, cplx, cplx, std::span<cplx> A,
                 std::span<cplx> B, int r) { TET_TERMTR(c, lo, hi, p1, p2, A, B, r); }},
        {"T", TET_TERMTT}, {"I", TET_TERMTI}, {"L", TET_TERMTL}, {"M", TET_TERMTM}, {"P", TET_TERMTP}};
    double worst = 0.0;
    int compared = 0;
    for (const auto& [code, closed] : codes) {
        for (const auto& c : testing::term_cases(code)) {
            const cplx p2 = c.p2 * (1.0 + 3.3e-4), p4 = c.p4 * (1.0 + 3.3e-4);
            if (c.p1 + p2 * c.lo == 0.0 || c.p1 + p2 * c.hi == 0.0) continue;
            TermContext ct, cn;
            std::vector<cplx> T(3), N(3, cplx(7, 7));
            closed(ct, c.lo, c.hi, c.p1, p2, c.p3, p4, T, {}, 2);
            TET_TERMN(cn, c.lo, c.hi, c.p1, p2, c.p3, p4, N, {}, 2, code[0]);
            std::ostringstream what;
            what << code << " p = " << c.p1 << " " << p2 << " " << c.p3 << " " << p4 << " on [" << c.lo << ", "
                 << c.hi << "]";
            ASSERT_EQ(ct.error, 0) << what.str();
            EXPECT_EQ(cn.error, 0) << what.str();
            ++compared;
            // Simpson's rule on 1001 points does not resolve a ratio whose
            // denominator vanishes near the interval (1.4e-5 at a distance
            // of 1e-3, 3e-4 at 2e-4).
            double near = 1.0;
            if ((code[0] == 'P' || code[0] == 'M') && p4 != 0.0) {
                const cplx xq = -c.p3 / p4;
                near = std::hypot(std::max({0.0, c.lo - xq.real(), xq.real() - c.hi}), xq.imag());
            }
            const double tol = near < 1e-3 ? 1e-3 : (near < 1e-2 ? 3e-5 : 1e-7);
            for (int k = 0; k <= 2; ++k) {
                const double e = std::abs(N[k] - T[k]) / c.scales[k];
                if (tol == 1e-7) worst = std::max(worst, e);
                EXPECT_LE(e, tol) << what.str() << " k=" << k;
            }
        }
    }
    EXPECT_GT(compared, 70);
    std::printf("worst relative to int |f|: %.3g over %d cases\n", worst, compared);
}

struct Case {
    const char* what;
    char sub;
    cplx p1, p2, p3, p4;
    int error;
    cplx A0;  // A[k] = A0/(k + 1) when error is 0
};

TEST(NumericalTerms, ConstantsAndDegenerateInputs) {
    const std::vector<Case> cases{
        {"reciprocal of 1: Simpson is exact to order 3", 'R', 1, 0, 1, 0, 0, 1},
        {"constant dilogarithm", 'P', 0.25, 0, 1, 0, 0, anatetra::TET_DILOG(0.25)},
        {"constant log ratio", 'M', 0, cplx(1, 1), 0, 2, 0, std::log(cplx(0.5, 0.5))},
        {"log ratio of a vanishing numerator", 'M', 0, 0, 1, 0.5, 1, 0},
        {"ratio with a vanishing denominator", 'P', 1, 2, 0, 0, 1, 0},
        {"log starts on the cut", 'Q', -1, cplx(0.3, 0.5), 1, 0, -2, 0},
        {"no such integrand", 'X', 1, 1, 1, 1, 2, 0},
    };
    for (const Case& c : cases) {
        TermContext ctx;
        std::vector<cplx> A(4, cplx(7));
        TET_TERMN(ctx, 0, 1, c.p1, c.p2, c.p3, c.p4, A, {}, 3, c.sub);
        EXPECT_EQ(ctx.error, c.error) << c.what;
        if (c.error != 0) continue;
        for (int k = 0; k <= 3; ++k) EXPECT_LE(std::abs(A[k] - c.A0 / double(k + 1)), 1e-15) << c.what << " k=" << k;
    }
}

}  // namespace
}  // namespace logterms
