// Branch-cut crossings along an interval: the worked cases of each kind, and
// a seeded sweep in which the logarithm (or the logarithm of 1 - w for the
// dilogarithm kinds) is followed continuously from lo and compared with the
// principal value corrected on the returned sub-intervals.

#include "anatetra/log_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

struct Case {
    const char* what;
    const char* kind;
    cplx P0, P1, Q0, Q1;
    double lo, hi, q;
    int count, crossings, diag;
    std::vector<std::array<double, 3>> sub;  // b, r, direction
};

TEST(LogCut, WorkedCases) {
    constexpr double q = 1e-12;
    const std::vector<Case> cases{
        {"log crosses upwards", "PLOG", cplx(-1, -0.5), cplx(0, 1), 0, 0, 0, 1, q, 1, 1, 0, {{0.5 + q, 1, 1}}},
        {"log crosses downwards", "PLOG", cplx(-1, 0.5), cplx(0, -1), 0, 0, 0, 1, q, 1, 1, 0, {{0.5 + q, 1, -1}}},
        {"log meets the positive axis", "PLOG", cplx(1, -0.5), cplx(0, 1), 0, 0, 0, 1, q, 0, 0, 0, {}},
        {"log starts on the cut", "PLOG", cplx(-0.5, 0), cplx(-2, 1), 0, 0, 0, 1, q, 0, 0, -2, {}},
        {"dilog crosses beyond 1", "PDIL", cplx(2, -0.5), cplx(0, 1), 0, 0, 0, 1, q, 1, 1, 0, {{0.5 + q, 1, 1}}},
        {"dilog meets the axis below 1", "PDIL", cplx(0.5, -0.5), cplx(0, 1), 0, 0, 0, 1, q, 0, 0, 0, {}},
        {"ratio of equal functions", "RLOG", cplx(0.3, 0.2), cplx(-1, 0.5), cplx(0.3, 0.2 + 1e-8), cplx(-1, 0.5), 0,
         1, q, 0, 0, 0, {}},
        // w = -1 + (u + i)/(2 (u - i)), u = (x - 0.2)/(0.8 - x): a circle about
        // -1 that meets the negative axis at x = 0.2 and 0.8, above it between.
        {"ratio between two crossings", "RLOG", cplx(0.1, 1.2), cplx(-0.5, -1.5), cplx(-0.2, -0.8), cplx(1, 1), 0,
         1, q, 1, 2, 0, {{0.2 + q, 0.8 - q, 1}}},
        // The same circle about 2: the dilogarithm's cut.
        {"dilog ratio between two crossings", "RDIL", cplx(-0.5, -1.2), cplx(2.5, 1.5), cplx(-0.2, -0.8),
         cplx(1, 1), 0, 1, q, 1, 2, 0, {{0.2 + q, 0.8 - q, 1}}},
        // P0 = Q0 = 1: Im(P conj Q) vanishes at 0 and at -v/H = 0.5, where
        // w = (1 - (4 + i) x)/(1 + i x) = -1.
        {"ratio crossing with a zero at the origin", "RLOG", 1, cplx(-4, -1), 1, cplx(0, 1), 0.1, 1, q, 1, 1, 0,
         {{0.5 + q, 1, 1}}},
        {"log difference, Q leaves the upper half-plane", "WLOG", cplx(-1, 0.5), 0, cplx(-2, 0.5), cplx(0, -1), 0, 1,
         q, 1, 0, 0, {{0.5 + q, 1, 1}}},
        {"log difference, both change half-plane", "WLOG", cplx(-1, -0.5), cplx(0, 1), cplx(-1, 0.5), cplx(0, -1),
         0, 1, q, 2, 0, 0, {{0, 0.5 - q, -1}, {0.5 + q, 1, 1}}},
        // P stays on the negative axis: Log P = i pi + ln|P|, so against Q
        // below the axis the difference is the ratio's logarithm plus 2 pi i.
        {"log difference, P on the negative axis", "WLOG", cplx(-1, -0.0), cplx(-0.03, -0.0), cplx(1.3, -0.2),
         cplx(0, 0.05), 0, 1, q, 1, 0, 0, {{0, 1, 1}}},
        {"unknown kind", "XLOG", cplx(-1, -0.5), cplx(0, 1), 0, 0, 0.2, 0.9, q, 0, 0, 0, {{0.2, 0.9, 0}}},
    };
    for (const Case& c : cases) {
        CutCrossing out;
        TET_LOGCUT(c.P0, c.P1, c.Q0, c.Q1, c.lo, c.hi, 1e-6, c.q, c.kind, out);
        EXPECT_EQ(out.count, c.count) << c.what;
        EXPECT_EQ(out.crossings, c.crossings) << c.what;
        EXPECT_EQ(out.diag, c.diag) << c.what;
        for (std::size_t j = 0; j < c.sub.size(); ++j) {
            EXPECT_NEAR(out.b[j], c.sub[j][0], 1e-15) << c.what << " " << j;
            EXPECT_NEAR(out.r[j], c.sub[j][1], 1e-15) << c.what << " " << j;
            EXPECT_EQ(out.direction[j], static_cast<int>(c.sub[j][2])) << c.what << " " << j;
        }
    }
}

TEST(LogCut, ShortSubIntervalShrinksToItsMidpoint) {
    // The crossing 5e-13 before hi: shorter than 2.01 q.
    const cplx P0(-1.0, -(1.0 - 5e-13));
    CutCrossing out;
    TET_LOGCUT(P0, cplx(0.0, 1.0), 0.0, 0.0, 0.0, 1.0, 1e-6, 1e-12, "PLOG", out);
    ASSERT_EQ(out.count, 1);
    const double xs = -P0.imag();
    EXPECT_EQ(out.b[0], 0.5 * (xs + 1.0));
    EXPECT_EQ(out.r[0], out.b[0]);
}

// A "WLOG" sub-interval shorter than p, kept when a shorter length is asked
// for: P = -z3 D on a face's lower edge against Q = Delta near Delta's zero
// (1.3e-4 off the real axis), where Delta crosses the negative real axis at
// 0.4461946429517 and P/Q at 0.4461954922099 (mpmath, from the arguments);
// in between log P - log Q = log(P/Q) - 2 pi i.  The face integrals need it
// (dropped, a face came out 7e-5 off).
TEST(LogCut, LogDifferenceKeepsAPieceShorterThanPWhenAsked) {
    const cplx P0(1.4599901373983033, -0.74757912708400731), P1(2.7816438834686084, 1.6370927347914423);
    const cplx Q0(-0.03196621280629186, -0.19567050692013366), Q1(0.071509995575727459, 0.43853172603264157);
    CutCrossing out;
    TET_LOGCUT(P0, P1, Q0, Q1, 0.0, 1.0, 1e-6, 2e-15, "WLOG", out, 1e-12);
    ASSERT_EQ(out.diag, 0);
    ASSERT_EQ(out.count, 1);
    EXPECT_NEAR(out.b[0], 0.4461946429517, 1e-12);
    EXPECT_NEAR(out.r[0], 0.4461954922099, 1e-12);
    EXPECT_EQ(out.direction[0], -1);
}

// Winding number of the continued argument against the principal one.
int winding(double cont, double principal) {
    return static_cast<int>(std::lround((cont - principal) / (2.0 * M_PI)));
}

TEST(LogCut, CorrectedPrincipalValuesFollowTheContinuedLogarithm) {
    std::mt19937 rng(6103);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    const auto draw = [&] { return cplx(u(rng), u(rng)); };
    int settled = 0, corrected = 0;
    for (int trial = 0; trial < 800; ++trial) {
        cplx P0 = draw(), P1 = draw(), Q0 = draw(), Q1 = draw();
        if (trial % 3 == 1) P0 = Q0 = 1.0;  // the snapped constants of the term evaluators
        for (const char* kind : {"PLOG", "PDIL", "RLOG", "RDIL"}) {
            const bool ratio = kind[0] == 'R', dilog = kind[1] == 'D';
            CutCrossing out;
            TET_LOGCUT(P0, P1, Q0, Q1, 0.0, 1.0, 1e-6, 1e-14, kind, out);
            if (out.diag != 0) continue;
            ++settled;
            corrected += out.count;
            const auto arg_of = [&](double x) {
                const cplx w = ratio ? (P0 + x * P1) / (Q0 + x * Q1) : P0 + x * P1;
                return dilog ? 1.0 - w : w;
            };
            const int n = 5000;
            cplx prev = arg_of(0.0);
            double cont = std::arg(prev);
            bool smooth = true;
            for (int k = 1; k <= n && smooth; ++k) {
                const double x = static_cast<double>(k) / n;
                const cplx cur = arg_of(x);
                const double step = std::arg(cur / prev);
                if (std::abs(step) > 0.5) smooth = false;
                cont += step;
                prev = cur;
                bool near_end = false;
                int want = 0;
                for (int j = 0; j < out.count; ++j) {
                    const double b = out.b[static_cast<std::size_t>(j)], r = out.r[static_cast<std::size_t>(j)];
                    if (std::abs(x - b) < 1e-6 || std::abs(x - r) < 1e-6) near_end = true;
                    const int d = out.direction[static_cast<std::size_t>(j)];
                    if (b <= x && x <= r) want = dilog ? d : -d;
                }
                if (near_end || !smooth) continue;
                ASSERT_EQ(winding(cont, std::arg(cur)), want)
                    << kind << " trial " << trial << " x " << x << " P " << P0 << " " << P1 << " Q " << Q0 << " "
                    << Q1 << " count " << out.count << " b " << out.b[0] << " r " << out.r[0];
            }
        }
        // The log difference against the logarithm of the ratio.
        CutCrossing out;
        TET_LOGCUT(P0, P1, Q0, Q1, 0.0, 1.0, 1e-6, 1e-14, "WLOG", out);
        if (out.diag != 0) continue;
        ++settled;
        corrected += out.count;
        for (int k = 0; k <= 2000; ++k) {
            const double x = k / 2000.0;
            const cplx P = P0 + x * P1, Q = Q0 + x * Q1;
            bool near_end = false;
            int want = 0;
            for (int j = 0; j < out.count; ++j) {
                const double b = out.b[static_cast<std::size_t>(j)], r = out.r[static_cast<std::size_t>(j)];
                if (std::abs(x - b) < 1e-6 || std::abs(x - r) < 1e-6) near_end = true;
                if (b <= x && x <= r) want = out.direction[static_cast<std::size_t>(j)];
            }
            if (near_end) continue;
            ASSERT_EQ(winding(std::arg(P) - std::arg(Q), std::arg(P / Q)), want)
                << "WLOG trial " << trial << " x " << x << " P " << P0 << " " << P1 << " Q " << Q0 << " " << Q1;
        }
    }
    EXPECT_GT(settled, 3000);
    EXPECT_GT(corrected, 500);
}

}  // namespace
}  // namespace anatetra
