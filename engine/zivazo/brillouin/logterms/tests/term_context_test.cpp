// The branch-cut corrections: a principal value at the end of a straight
// path is turned into the value continued from its start.

#include "logterms/term_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace logterms {
namespace {

constexpr double kTwoPi = 2.0 * kPi;

struct CutCase {
    const char* what;
    char kind;  // P: log, D: dilog, R: log ratio, S: dilog ratio
    cplx a, b, c, d;
    cplx jump;  // what the correction adds to acc
    int status;
};

TEST(CutCorrections, WorkedCases) {
    const cplx i(0, 1);
    const std::vector<CutCase> cases{
        {"log crosses the negative axis upwards", 'P', cplx(-1, -0.5), cplx(-1, 0.5), 0, 0, -kTwoPi * i, 0},
        {"log crosses downwards", 'P', cplx(-1, 0.5), cplx(-1, -0.5), 0, 0, kTwoPi * i, 0},
        {"log stays above the axis", 'P', cplx(-1, 0.5), cplx(2, 0.1), 0, 0, 0, 0},
        {"log meets the positive axis", 'P', cplx(1, -0.5), cplx(1, 0.5), 0, 0, 0, 0},
        {"log path of zero length", 'P', cplx(-1, -0.5), cplx(-1, -0.5), 0, 0, 0, 0},
        // Zero length on the cuts themselves crosses nothing either; a value
        // that is not a number still goes to the cut finder, which cannot
        // decide it.
        {"log path of zero length on the cut", 'P', cplx(-1, 0), cplx(-1, 0), 0, 0, 0, 0},
        {"dilog path of zero length beyond 1", 'D', cplx(2, 0), cplx(2, 0), 0, 0, 0, 0},
        {"dilog ratio path of zero length beyond 1", 'S', cplx(2, 0) * cplx(0.5, 0.1), cplx(2, 0) * cplx(0.5, 0.1),
         cplx(0.5, 0.1), cplx(0.5, 0.1), 0, 0},
        {"log path of zero length at a NaN", 'P', cplx(-1, std::nan("")), cplx(-1, std::nan("")), 0, 0, 0, -2},
        {"log starts on the cut", 'P', cplx(-0.5, 0), cplx(-1.5, 1), 0, 0, 0, -2},
        {"dilog crosses below 1", 'D', cplx(0.5, -0.5), cplx(0.5, 0.5), 0, 0, 0, 0},
        {"dilog crosses beyond 1", 'D', cplx(2, -0.5), cplx(2, 0.5), 0, 0, -kTwoPi * i * std::log(cplx(2, 0.5)), 0},
        {"dilog crosses beyond 1 downwards", 'D', cplx(3, 1), cplx(2, -1), 0, 0, kTwoPi * i * std::log(cplx(2, -1)),
         0},
        // Equal denominators at both ends: the ratio runs on a straight line.
        {"log ratio crosses upwards", 'R', cplx(-1, -0.5) * cplx(1, 0.2), cplx(-1, 0.5) * cplx(1, 0.2),
         cplx(1, 0.2), cplx(1, 0.2), -kTwoPi * i, 0},
        {"log ratio meets the positive axis", 'R', cplx(1, -0.5) * cplx(1, 0.2), cplx(1, 0.5) * cplx(1, 0.2),
         cplx(1, 0.2), cplx(1, 0.2), 0, 0},
        {"dilog ratio crosses beyond 1", 'S', cplx(2, -0.5) * cplx(0.5, 0.1), cplx(2, 0.5) * cplx(0.5, 0.1),
         cplx(0.5, 0.1), cplx(0.5, 0.1), -kTwoPi * i * std::log(cplx(2, 0.5)), 0},
    };
    for (const CutCase& c : cases) {
        for (int before : {0, -3}) {
            TermContext ctx;
            ctx.error = before;
            const cplx start(0.25, -0.75);
            cplx acc = start;
            switch (c.kind) {
                case 'P': TET_CUTPLOG(ctx, c.a, c.b, acc); break;
                case 'D': TET_CUTPDIL(ctx, c.a, c.b, acc); break;
                case 'R': TET_CUTRLOG(ctx, c.a, c.b, c.c, c.d, acc); break;
                default: TET_CUTRDIL(ctx, c.a, c.b, c.c, c.d, acc); break;
            }
            EXPECT_NEAR(std::abs(acc - start - c.jump), 0.0, 1e-14) << c.what;
            // An error already present is kept; otherwise the cut status lands.
            EXPECT_EQ(ctx.error, before != 0 ? before : c.status) << c.what;
        }
    }
}

// The continued logarithm of a straight path that misses 0 is
// Log a + Log(b/a); the corrected principal Log b must agree on a sweep of
// paths round the origin.
TEST(CutCorrections, LogMatchesTheContinuedValueAroundTheOrigin) {
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            const cplx a = std::polar(1.3, kTwoPi * (i + 0.37) / 24);
            const cplx b = std::polar(0.6, kTwoPi * (j + 0.11) / 24);
            TermContext ctx;
            cplx acc = std::log(b);
            TET_CUTPLOG(ctx, a, b, acc);
            EXPECT_EQ(ctx.error, 0);
            EXPECT_NEAR(std::abs(acc - (std::log(a) + std::log(b / a))), 0.0, 1e-13) << i << " " << j;
        }
    }
}

TEST(SeriesTerms, RoundsHalvesAwayFromZeroAndKeepsOneTerm) {
    EXPECT_EQ(series_terms(0.0), 1);
    EXPECT_EQ(series_terms(0.05), 11);
    EXPECT_EQ(series_terms(0.1), 14);
    EXPECT_EQ(series_terms(1e-20), 1);
    EXPECT_EQ(series_terms(0.08), 13);  // ln 1e-14 / ln 0.08 = 12.76
}

}  // namespace
}  // namespace logterms
