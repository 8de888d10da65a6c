// Cuts of a tetrahedron and the kernels over their parts: volumes, the
// linear-tetrahedron weights recovered from the pieces, Lindhard weights
// against their own frequency derivatives, and the double-delta weights
// against the length of the line where the two Fermi surfaces meet.
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/single_kernels.h"
#include "tetrahedra/tetra_cuts.h"

#include "reference/lindhard_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace tetrahedra {
namespace {

using X4 = std::array<double, 4>;

double lambda(const Point3& p, int n) { return n == 0 ? 1.0 - p[0] - p[1] - p[2] : p[n - 1]; }
double interpolate(const X4& e, const Point3& p) {
    return e[0] + (e[1] - e[0]) * p[0] + (e[2] - e[0]) * p[1] + (e[3] - e[0]) * p[2];
}
double total(const TetraCut& c) {
    double s = 0;
    for (int q = 0; q < c.npieces; ++q) s += c.volumes[q];
    return s;
}
// Integral of lambda_n over the pieces (exact: lambda is linear).
X4 corner_integrals(const TetraCut& c) {
    X4 w{};
    for (int q = 0; q < c.npieces; ++q)
        for (int n = 0; n < 4; ++n)
            for (int m = 0; m < 4; ++m) w[n] += c.volumes[q] * lambda(c.points[c.pieces[q][m]], n) / 4;
    return w;
}

TEST(TetraCut, PiecesFillThePartBelowAndAboveTheLevel) {
    const X4 e{0.61, -0.2, 0.05, 0.33};
    for (double level : {-0.5, -0.1, 0.1, 0.4, 0.9}) {
        const auto below = TTR_CUT1(e, 0.3, level, 1), above = TTR_CUT1(e, 0.3, level, 0);
        EXPECT_NEAR(total(below) + total(above), 0.3, 1e-15) << level;
        // The occupied part of the linear tetrahedron method, corner by corner.
        const auto w = TTR_INTSEL(e, level, 0.3, 'T');
        const X4 got = corner_integrals(below);
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(got[n], w.w[n], 1e-12) << level << " corner " << n;
        // Cut points lie on the level.
        for (int i = 0; i < below.npoints; ++i) {
            const double value = interpolate(e, below.points[i]);
            EXPECT_TRUE(std::fabs(value - level) < 1e-14 || value < level) << value;
        }
    }
    const auto one = TTR_CUT1(e, 1.0, -0.1, 1);
    EXPECT_EQ(one.npieces, 1);
    EXPECT_NEAR(one.volumes[0], (0.1 / 0.25) * (0.1 / 0.53) * (0.1 / 0.81), 1e-15);  // f2 f3 f4
    const auto all = TTR_CUT1(e, 0.7, 1.0, 1);
    EXPECT_EQ(all.npieces, 1);
    EXPECT_EQ(all.volumes[0], 0.7);
    EXPECT_EQ(TTR_CUT1(e, 0.7, -1.0, 1).npieces, 0);
}

TEST(TetraCut, SecondLevelDropsVanishingPieces) {
    const X4 e1{0.61, -0.2, 0.05, 0.33}, e2{0.1, 0.4, -0.3, 0.2};
    const auto c = TTR_CUT2(e1, 0.2, e2, 0.15, 0.5, 1, 0);
    for (int q = 0; q < c.npieces; ++q) {
        EXPECT_GE(std::fabs(c.volumes[q]), 1e-8);
        for (int m = 0; m < 4; ++m) {
            EXPECT_LE(interpolate(e1, c.points[c.pieces[q][m]]), 0.2 + 1e-14);
            EXPECT_GE(interpolate(e2, c.points[c.pieces[q][m]]), 0.15 - 1e-14);
        }
    }
    // The four sign combinations fill the tetrahedron.
    double sum = 0;
    for (int s1 : {0, 1})
        for (int s2 : {0, 1}) sum += total(TTR_CUT2(e1, 0.2, e2, 0.15, 0.5, s1, s2));
    EXPECT_NEAR(sum, 0.5, 1e-14);
    // A level a hair above a corner leaves a piece of about 1e-12: dropped.
    EXPECT_EQ(TTR_CUT2(e1, 0.2, e2, -0.3 + 1e-4, 1.0, 1, 1).npieces, 0);
}

TEST(Lindhard, WholeAndEmptyParts) {
    const X4 low{-0.5, -0.3, -0.4, -0.2}, high{0.5, 0.3, 0.4, 0.6}, mid{-0.1, 0.2, 0.1, -0.2};
    // E1 above mu everywhere: nothing with E1 < mu.
    auto w = TTR_LIND1(high, mid, 0.0, 0.1, 1.0);
    EXPECT_EQ(w[0], (X4{0, 0, 0, 0}));
    EXPECT_EQ(w[2], (X4{0, 0, 0, 0}));
    EXPECT_EQ(TTR_LINDOPT(high, mid, 0.0, 0.1, 1.0)[0], (X4{0, 0, 0, 0}));
    EXPECT_EQ(TTR_LINDOPT2(high, mid, 0.0, 0.1, 1.0)[1], (X4{0, 0, 0, 0}));
    // E1 below and E2 above: region 1 is the whole tetrahedron.
    w = TTR_LIND1(low, high, 0.0, 0.05, 0.4);
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = low[n] - high[n] + 0.05;
    const Block b = TTR_LOGINT(x, 0.4);
    EXPECT_NEAR(w[0][1], b[1], 1e-14);
    EXPECT_NEAR(w[0][0] + w[0][1] + w[0][2] + w[0][3], b[0], 1e-14);
    // Both below: region 3 is v/4 at every corner.
    w = TTR_LIND1(low, low, 0.0, 0.05, 0.4);
    for (double c : w[2]) EXPECT_NEAR(c, 0.1, 1e-15);
}

TEST(Lindhard, OpticsWeightsAreFrequencyDerivatives) {
    const X4 e1{-0.3, 0.1, -0.1, -0.25}, e2{0.4, 0.2, 0.6, 0.35};
    const double mu = 0.0, v = 0.8, h = 1e-5;
    for (double w : {0.2, 0.35, 0.5}) {
        // delta(x) is -d/dw of theta(-x) on a part that does not move with w.
        const auto lo = TTR_LINDOPT(e1, e2, mu, w - h, v), hi = TTR_LINDOPT(e1, e2, mu, w + h, v);
        const auto at = TTR_LINDOPT(e1, e2, mu, w, v);
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(at[0][n], -(hi[1][n] - lo[1][n]) / (2 * h), 1e-6) << w;
        // The resolvent form: principal value of 1/x over the same part, and
        // its frequency derivative; it follows the frequency.
        const auto r = TTR_LINDOPT2(e1, e2, mu, w, v);
        const auto l = TTR_LIND1(e1, e2, mu, w, v);
        const auto lh = TTR_LIND1(e1, e2, mu, w + h, v), ll = TTR_LIND1(e1, e2, mu, w - h, v);
        for (int n = 0; n < 4; ++n) {
            EXPECT_NEAR(r[0][n], l[0][n], 1e-6 * (1 + std::fabs(l[0][n]))) << w;
            EXPECT_NEAR(r[1][n], (lh[0][n] - ll[0][n]) / (2 * h), 1e-4 * (1 + std::fabs(r[1][n]))) << w;
        }
    }
    const auto a = TTR_LINDOPT2(e1, e2, mu, 0.2, v), b = TTR_LINDOPT2(e1, e2, mu, 0.9, v);
    EXPECT_GT(std::fabs(a[0][0] - b[0][0]), 1e-3);
}

TEST(Lindhard, OnePairServesEveryFrequencyAsIfCutAfresh) {
    // The optics sum keeps one pair's cuts across its frequencies: frequencies
    // of both signs in mixed order, on a corner's transition energy (0.4,
    // three corners) and near zero, with tied band values, must give the
    // weights of a fresh kernel call to the last bit, and so must one
    // storage set to each pair in turn.
    const X4 e1{-0.2, -0.1, -0.2, -0.25}, e2{0.2, 0.3, 0.2, 0.25};
    const X4 f1{0.3, 0.1, 0.3, -0.05}, f2{-0.2, -0.1, 0.05, -0.2};
    // Its cuts of the other pair made before.
    LindoptPair reused(f1, f2, 0.0, 0.6);
    reused(0.3);
    reused(-0.3);
    for (const auto& [a, b] : {std::pair{e1, e2}, std::pair{f1, f2}}) {
        LindoptPair pair(a, b, 0.0, 0.6);
        reused.reset(a, b, 0.0, 0.6);
        for (double w : {0.45, -0.3, 0.4, 0.4 + 1e-7, -0.25, 5e-7, -5e-7, 0.5, 0.35, -0.45, 0.45}) {
            const auto fresh = TTR_LINDOPT(a, b, 0.0, w, 0.6);
            EXPECT_EQ(pair(w), fresh) << w;
            EXPECT_EQ(pair.delta(w), fresh[0]) << w;
            EXPECT_EQ(reused.delta(w), fresh[0]) << w;
        }
    }
}

// The optics weights summed over every piece of the cut, none left out:
// lambda_n at each piece corner times the piece's linear-tetrahedron
// weights, in the kernel's order of the sums.
LindhardWeights2 over_every_piece(const X4& e1, const X4& e2, double mu, double w, double v) {
    const TetraCut c = w >= 0.0 ? TTR_CUT2(e1, mu, e2, mu, v, 1, 0) : TTR_CUT2(e1, mu, e2, mu, v, 0, 1);
    X4 x{};
    for (int n = 0; n < 4; ++n) x[n] = e1[n] - e2[n] + w;
    LindhardWeights2 out{};
    for (int q = 0; q < c.npieces; ++q) {
        X4 px{};
        for (int m = 0; m < 4; ++m) px[m] = interpolate(x, c.points[c.pieces[q][m]]);
        const CornerWeights k = TTR_INTSEL(px, 0.0, c.volumes[q], 'T', 'W');
        for (int n = 0; n < 4; ++n)
            for (int m = 0; m < 4; ++m) out[0][n] += lambda(c.points[c.pieces[q][m]], n) * k.dw[m];
        for (int n = 0; n < 4; ++n)
            for (int m = 0; m < 4; ++m) out[1][n] += lambda(c.points[c.pieces[q][m]], n) * k.w[m];
    }
    return out;
}

TEST(Lindhard, PiecesLeftOutOfTheOpticsSumHoldNothing) {
    // Pieces wholly above the level, or (for the delta weight) wholly below
    // it, are skipped, and a pair whose part is empty is passed over: the
    // weights must be those of the sum over every piece to the last bit,
    // also where a piece's corners sit within the kernel's shifts of the
    // level (transition energies 1e-7 to 3e-6 apart, frequencies a few 1e-7
    // off them) and where the bands tie at corners.
    struct Case {
        const char* what;
        X4 e1, e2;
    };
    const Case cases[] = {
        {"general", {-0.21, -0.05, 0.02, -0.13}, {0.11, 0.34, 0.27, 0.05}},
        {"close transitions", {-0.2, -0.1, -0.15, -0.05}, {0.1, 0.2 + 1e-7, 0.15 + 3e-6, 0.25 + 1.5e-6}},
        {"tied corners", {-0.1, -0.1, 0.05, -0.1}, {0.2, 0.2, 0.3, 0.2}},
        {"both below mu", {-0.3, -0.2, -0.25, -0.1}, {-0.05, -0.02, -0.04, -0.01}},
    };
    for (const auto& c : cases) {
        LindoptPair pair(c.e1, c.e2, 0.0, 0.7);
        std::vector<double> ws;
        for (int i = 0; i <= 120; ++i) ws.push_back(0.005 * i);
        for (int n = 0; n < 4; ++n)
            for (double d : {-3e-6, -2e-6, -1.1e-6, -9e-7, -3e-7, -1e-7, 1e-7, 3e-7, 9e-7, 2e-6})
                ws.push_back(c.e2[n] - c.e1[n] + d);
        for (double w : ws) {
            if (std::fabs(w) < 1e-10) continue;
            bool touching = false;
            for (int n = 0; n < 4; ++n) touching = touching || std::fabs(c.e1[n] - c.e2[n] + w) < kOpticsLevelTouch;
            LindhardWeights2 expected{};
            if (touching) {
                const auto below = over_every_piece(c.e1, c.e2, 0.0, w - kOpticsLevelTouch, 0.7);
                const auto above = over_every_piece(c.e1, c.e2, 0.0, w + kOpticsLevelTouch, 0.7);
                for (int r = 0; r < 2; ++r)
                    for (int n = 0; n < 4; ++n) expected[r][n] = 0.5 * (below[r][n] + above[r][n]);
            } else {
                expected = over_every_piece(c.e1, c.e2, 0.0, w, 0.7);
            }
            EXPECT_EQ(pair.delta(w), expected[0]) << c.what << " w=" << w;
            EXPECT_EQ(pair(w), expected) << c.what << " w=" << w;
            if (pair.vanishes(w)) {
                EXPECT_EQ(expected[0], (X4{0, 0, 0, 0})) << c.what << " w=" << w;
            }
        }
    }
    // The part below mu in E1 and above it in E2 is empty here.
    LindoptPair none({-0.3, -0.2, -0.25, -0.1}, {-0.05, -0.02, -0.04, -0.01}, 0.0, 0.7);
    EXPECT_TRUE(none.vanishes(0.2));
    LindoptPair some({-0.21, -0.05, 0.02, -0.13}, {0.11, 0.34, 0.27, 0.05}, 0.0, 0.7);
    EXPECT_FALSE(some.vanishes(0.3));
}

TEST(Lindhard, OpticsWeightOnAFaceAtTheLevelIsTheMeanOfBothSides) {
    // Transition energies E2 - E1 of 0.4 at corners 1-3 and 0.5 at corner 4:
    // at w = 0.4 the level holds the face 1-2-3, and the delta weight jumps
    // from nothing just below to the face's whole share, 3 v / 0.1, just
    // above.
    const X4 e1{-0.2, -0.1, -0.3, -0.25}, e2{0.2, 0.3, 0.1, 0.25};
    const double v = 0.6, h = 1e-5;
    const auto below = TTR_LINDOPT(e1, e2, 0.0, 0.4 - h, v), above = TTR_LINDOPT(e1, e2, 0.0, 0.4 + h, v);
    double sb = 0, sa = 0;
    for (int n = 0; n < 4; ++n) {
        sb += below[0][n];
        sa += above[0][n];
    }
    EXPECT_NEAR(sb, 0.0, 1e-12);
    EXPECT_NEAR(sa, 3.0 * v / 0.1, 1e-2);
    // On the level itself, and with the corners off it by rounding either
    // way: the mean of the two sides.
    for (double d : {0.0, 1e-15, -1e-15, 3e-12}) {
        const X4 e2d{0.2 + d, 0.3 - d, 0.1 + d, 0.25};
        const auto at = TTR_LINDOPT(e1, e2d, 0.0, 0.4, v);
        for (int n = 0; n < 4; ++n) EXPECT_NEAR(at[0][n], 0.5 * (below[0][n] + above[0][n]), 1e-3 * sa) << d << " " << n;
    }
}

TEST(Lindhard, CornerOnTheLevelWithBothBandsThere) {
    // A Dirac point at a corner: both values equal the level there.  The
    // first cut leaves a piece whose corners meet at that corner; the
    // weights stay finite and match those of a corner a hair away.
    const double a = 0.014;
    const X4 e1{0.0, -a, -a, -a}, e2{0.0, a, a, a};
    const X4 e1n{-1e-12, -a, -a, -a}, e2n{1e-12, a, a, a};
    for (double w : {0.01, 0.02}) {
        const auto exact = TTR_LINDOPT(e1, e2, 0.0, w, 2e-5), near = TTR_LINDOPT(e1n, e2n, 0.0, w, 2e-5);
        for (int r = 0; r < 2; ++r)
            for (int n = 0; n < 4; ++n) {
                EXPECT_TRUE(std::isfinite(exact[r][n])) << w;
                EXPECT_NEAR(exact[r][n], near[r][n], 1e-9) << w;
            }
    }
}

// v <lambda_n delta(E1 - mu) delta(E2 - mu)>: the segment where the two
// planes meet inside the tetrahedron, divided by |grad E1 x grad E2|, in the
// coordinates (lambda2, lambda3, lambda4) of a tetrahedron of volume 1/6.
X4 segment_weights(const X4& e1, const X4& e2, double mu, double v) {
    const Point3 a{e1[1] - e1[0], e1[2] - e1[0], e1[3] - e1[0]}, b{e2[1] - e2[0], e2[2] - e2[0], e2[3] - e2[0]};
    const Point3 d{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    X4 w{};
    if (dd < 1e-24) return w;
    // A point on both planes: p = alpha a + beta b.
    const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double ra = mu - e1[0], rb = mu - e2[0], det = aa * bb - ab * ab;
    const double alpha = (ra * bb - rb * ab) / det, beta = (rb * aa - ra * ab) / det;
    Point3 p{};
    for (int k = 0; k < 3; ++k) p[k] = alpha * a[k] + beta * b[k];
    // Clip p + s d to lambda_k >= 0 and lambda1 >= 0.
    double s0 = -1e300, s1 = 1e300;
    auto clip = [&](double c0, double c1) {  // c0 + c1 s >= 0
        if (std::fabs(c1) < 1e-300) {
            if (c0 < 0) s0 = 1e300;
            return;
        }
        const double s = -c0 / c1;
        if (c1 > 0) s0 = std::max(s0, s);
        else s1 = std::min(s1, s);
    };
    for (int k = 0; k < 3; ++k) clip(p[k], d[k]);
    clip(1 - p[0] - p[1] - p[2], -(d[0] + d[1] + d[2]));
    if (s1 <= s0) return w;
    Point3 mid{};
    for (int k = 0; k < 3; ++k) mid[k] = p[k] + 0.5 * (s0 + s1) * d[k];
    const double length_over_cross = (s1 - s0);  // |d| cancels: ds |d| / |d|
    for (int n = 0; n < 4; ++n) w[n] = 6 * v * length_over_cross * lambda(mid, n);
    return w;
}

TEST(DoubleDelta, WeightsAreTheLineWhereBothSurfacesMeet) {
    struct Case {
        X4 e1, e2;
        double mu;
    };
    const Case cases[] = {
        {{0.61, -0.2, 0.05, 0.33}, {0.1, 0.4, -0.3, 0.2}, 0.12},
        {{0.61, -0.2, 0.05, 0.33}, {0.1, 0.4, -0.3, 0.2}, 0.0},
        {{-0.3, 0.1, -0.1, 0.25}, {0.4, -0.2, 0.1, -0.05}, 0.02},
        {{0.2, 0.2, -0.4, 0.5}, {0.3, -0.6, 0.1, 0.1}, 0.05},
    };
    for (const auto& c : cases) {
        const X4 w = TTR_CHI1(c.e1, c.e2, c.mu, 0.5), ref = segment_weights(c.e1, c.e2, c.mu, 0.5);
        const X4 swapped = TTR_CHI1(c.e2, c.e1, c.mu, 0.5);
        for (int n = 0; n < 4; ++n) {
            EXPECT_NEAR(w[n], ref[n], 1e-10 * (1 + std::fabs(ref[n]))) << c.mu << " corner " << n;
            EXPECT_NEAR(swapped[n], w[n], 1e-10 * (1 + std::fabs(w[n])));
        }
    }
    // Parallel surfaces never meet; a level outside E1 cuts nothing.
    const X4 e1{0.61, -0.2, 0.05, 0.33};
    X4 shifted = e1;
    for (double& x : shifted) x += 0.05;
    for (double w : TTR_CHI1(e1, shifted, 0.1, 1.0)) EXPECT_NEAR(w, 0.0, 1e-13);
    EXPECT_EQ(TTR_CHI1(e1, {0.1, 0.4, -0.3, 0.2}, 0.9, 1.0), (X4{0, 0, 0, 0}));
}

// Nearly parallel planes E1 = mu and E2 = E1 (a band pair whose difference
// grows almost like E1 - mu across the tetrahedron, as at the zone-boundary
// q of a tight-binding band): the line is long and the weights are large,
// never NaN, and they follow the line's own formula.
TEST(DoubleDelta, NearlyParallelSurfacesGiveFiniteWeights) {
    const X4 e1{0.61, -0.2, 0.05, 0.33}, tilt{0.3, -0.7, 0.2, 0.9};
    const double mu = 0.1;
    for (const double k : {-0.5, 0.3}) {
        for (const double s : {1e-12, 1e-9, 1e-6, 1e-3}) {
            X4 e2{};
            for (int n = 0; n < 4; ++n) e2[n] = e1[n] + k * (e1[n] - mu) + s * tilt[n];
            const X4 w = TTR_CHI1(e1, e2, mu, 0.5);
            for (int n = 0; n < 4; ++n) {
                EXPECT_TRUE(std::isfinite(w[n])) << k << " " << s << " corner " << n;
                EXPECT_GE(w[n], 0.0) << k << " " << s;
            }
            if (s >= 1e-3) {  // the oracle's own Gram determinant holds 1e-10 here
                const X4 ref = segment_weights(e1, e2, mu, 0.5);
                for (int n = 0; n < 4; ++n) EXPECT_NEAR(w[n], ref[n], 1e-6 * (1 + std::fabs(ref[n]))) << k << " " << s;
            }
        }
    }
}

TEST(DoubleDelta, BandsEqualOnAFaceOrEdgeGiveTheSplitLimit) {
    // Where the two bands are equal on a face (their crossing runs along a
    // mesh plane) the line of both deltas lies in that face and is shared
    // with the tetrahedron beyond it: the limit of slightly split corners is
    // half the line.  Equal on an edge or a corner is no special case.
    // Reference values from reference/double_delta.py (the cut polygon
    // followed round its rim, corners split by +-1e-30 at 60 digits).
    struct Case {
        const char* what;
        X4 e1, e2;
        double mu, v;
        X4 ref;
    };
    const Case cases[] = {
        {"face", {0.3, -0.2, 0.1, -0.1}, {0.7, -0.2, 0.1, -0.1}, 0.0, 1.0,
         {0.0, 2.0833333333333334, 7.2916666666666669, 3.1250000000000001}},
        {"copper face at X",
         {0.82227233041306402, 0.87371270322740124, 0.81535012436311516, 0.93750402031349656},
         {0.94627068682475424, 0.87371270322740124, 0.81535012436311516, 0.93750402031349656},
         0.82708709292123805, 1.0, {0.0, 4.0050776661635329, 33.912220393047499, 1.9135424157409384}},
        {"edge", {0.3, -0.2, 0.1, -0.1}, {0.7, -0.5, 0.1, -0.1}, 0.0, 0.5,
         {3.5156250000000005, 4.6875000000000005, 4.6875000000000003, 5.8593749999999999}},
        {"corner", {0.05, -0.2, 0.1, 0.3}, {0.05, 0.4, -0.3, 0.2}, 0.0, 0.5,
         {0.42223786066150583, 0.98279502050522926, 1.4487126598558566, 0.10191948360794969}},
    };
    for (const auto& c : cases) {
        const X4 w = TTR_CHI1(c.e1, c.e2, c.mu, c.v), swapped = TTR_CHI1(c.e2, c.e1, c.mu, c.v);
        for (int n = 0; n < 4; ++n) {
            EXPECT_NEAR(w[n], c.ref[n], 1e-9 * (1 + std::fabs(c.ref[n]))) << c.what << " corner " << n;
            EXPECT_NEAR(swapped[n], w[n], 1e-9 * (1 + std::fabs(w[n]))) << c.what << " corner " << n;
        }
        // Rounding on the equal corners does not move the weights off the
        // limit, whichever way it goes.
        for (double r : {1e-15, -1e-15}) {
            X4 e2r = c.e2;
            for (int n = 0; n < 4; ++n)
                if (c.e1[n] == c.e2[n]) e2r[n] += r * (n + 1);
            const X4 wr = TTR_CHI1(c.e1, e2r, c.mu, c.v);
            for (int n = 0; n < 4; ++n) EXPECT_NEAR(wr[n], c.ref[n], 1e-9 * (1 + std::fabs(c.ref[n]))) << c.what << r;
        }
    }
}

// The double delta of a free-electron band E = |k|^2 summed over a mesh:
// the Fermi sphere (radius kF = 0.3, centred in the unit cube, six
// tetrahedra per mesh cell) and its image shifted by q meet on a circle,
// and int d3k delta(E(k) - mu) delta(E(k + q) - mu) = pi / (2 |q|) for
// |q| < 2 kF.  Weighted at the corners with k_y^2 (k from the centre) it
// is that times the mean of k_y^2 round the circle, whose centre lies at
// -q/2 and whose radius is r = (kF^2 - q^2/4)^(1/2):
// q_y^2/4 + r^2 (1 - q_y^2/q^2)/2.  The meshes hold the sums to 1.5 %
// (near q = 2 kF, where the two spheres touch and the planes of the two
// deltas are nearly parallel, to 5 % on these meshes, converging with them),
// with the line weights and with the window the response takes alike.  Over
// a dozen placements of the sphere on the mesh the error is scatter of
// either sign, its spread falling about as 1 / n (0.5 % at 16, 0.06 % at
// 96; bench/double_delta).
TEST(DoubleDelta, FreeElectronSumsGiveTheFermiSurfaceIntegral) {
    struct Case {
        int n;
        std::array<double, 3> q;
        double tolerance;
    };
    const Case cases[] = {
        {32, {0.125, 0, 0}, 0.015},      {48, {0.125, 0, 0}, 0.015},      {32, {0.1, 0.05, 0.025}, 0.015},
        {48, {0.125, 0.125, 0.125}, 0.015}, {40, {0.25, 0.25, 0}, 0.015}, {40, {0.5, 0, 0}, 0.015},
        {40, {0.58, 0, 0}, 0.06},        {64, {0.58, 0, 0}, 0.03},
    };
    constexpr int T[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}},
                                {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
                                {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
    const double kF = 0.3, mu = kF * kF;
    for (const auto& c : cases) {
        const double h = 1.0 / c.n, v = h * h * h / 6.0;
        auto E = [](double x, double y, double z) { return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) + (z - 0.5) * (z - 0.5); };
        // The window of the weights the response takes, from the mean spread
        // of the corner energies over the tetrahedra the level cuts.
        double spread = 0.0;
        int cut = 0;
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                for (int k = 0; k < c.n; ++k)
                    for (const auto& t : T) {
                        X4 e{};
                        for (int u = 0; u < 4; ++u) e[u] = E((i + t[u][0]) * h, (j + t[u][1]) * h, (k + t[u][2]) * h);
                        const double lo = *std::min_element(e.begin(), e.end()), hi = *std::max_element(e.begin(), e.end());
                        if (lo < mu && hi > mu) {
                            spread += hi - lo;
                            ++cut;
                        }
                    }
        const double width = double_delta_width(spread / cut);
        double total = 0.0, weighted = 0.0, resolved = 0.0, resolved_weighted = 0.0;
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                for (int k = 0; k < c.n; ++k)
                    for (const auto& t : T) {
                        X4 e1{}, e2{}, g{};
                        for (int u = 0; u < 4; ++u) {
                            const double x = (i + t[u][0]) * h, y = (j + t[u][1]) * h, z = (k + t[u][2]) * h;
                            e1[u] = E(x, y, z);
                            e2[u] = E(x + c.q[0], y + c.q[1], z + c.q[2]);
                            g[u] = (y - 0.5) * (y - 0.5);
                        }
                        const X4 w = TTR_CHI1(e1, e2, mu, v), r = resolved_double_delta(e1, e2, mu, v, width);
                        for (int u = 0; u < 4; ++u) {
                            total += w[u];
                            weighted += w[u] * g[u];
                            resolved += r[u];
                            resolved_weighted += r[u] * g[u];
                        }
                    }
        const double q2 = c.q[0] * c.q[0] + c.q[1] * c.q[1] + c.q[2] * c.q[2], q = std::sqrt(q2);
        const double exact = std::numbers::pi / (2.0 * q), r2 = kF * kF - q2 / 4.0;
        const double exact_weighted = exact * (c.q[1] * c.q[1] / 4.0 + r2 * (1.0 - c.q[1] * c.q[1] / q2) / 2.0);
        EXPECT_NEAR(total / exact, 1.0, c.tolerance) << c.n << " q " << c.q[0] << " " << c.q[1] << " " << c.q[2];
        EXPECT_NEAR(weighted / exact_weighted, 1.0, c.tolerance) << c.n << " q " << c.q[0] << " " << c.q[1] << " " << c.q[2];
        EXPECT_NEAR(resolved / exact, 1.0, c.tolerance) << "window, " << c.n << " q " << c.q[0] << " " << c.q[1] << " " << c.q[2];
        EXPECT_NEAR(resolved_weighted / exact_weighted, 1.0, c.tolerance)
            << "window, " << c.n << " q " << c.q[0] << " " << c.q[1] << " " << c.q[2];
    }
}

// The resonance weights of a free-electron band E = |k|^2 (the Fermi sphere
// of radius kF = 0.3 centred in the unit cube, as above) at a frequency w:
// int d3k theta(mu - E(k)) theta(E(k + q) - mu) delta(E(k) - E(k + q) + w),
// the imaginary part of the Lindhard function over -pi.  The delta fixes
// the component of k along q at k_par = (w - q^2) / (2 |q|), with the factor
// 1 / (2 |q|); in that plane the two occupations leave the annulus
// kF^2 - w < k_par^2 + rho^2 < kF^2, of area
// pi ((kF^2 - k_par^2)_+ - (kF^2 - w - k_par^2)_+).  At small w that is
// pi w / (2 |q|): the double delta times w, the slope the damping of a
// response above frequency zero starts with.  The cases reach the point
// where the annulus fills its disc (q = 0.5, w = 0.08).
TEST(Lindhard, FreeElectronResonanceWeightsGiveTheImaginaryPartOfTheLindhardFunction) {
    struct Case {
        int n;
        std::array<double, 3> q;
        double w, tolerance;
    };
    const Case cases[] = {
        {40, {0.125, 0, 0}, 0.01, 0.02},  {40, {0.125, 0, 0}, 0.03, 0.02}, {40, {0.1, 0.05, 0.025}, 0.02, 0.02},
        {40, {0.5, 0, 0}, 0.02, 0.02},    {40, {0.5, 0, 0}, 0.08, 0.02},   {40, {0.25, 0.25, 0}, 0.002, 0.03},
    };
    constexpr int T[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}},
                                {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
                                {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
    const double kF = 0.3, mu = kF * kF;
    auto E = [](double x, double y, double z) { return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) + (z - 0.5) * (z - 0.5); };
    for (const auto& c : cases) {
        const double h = 1.0 / c.n, v = h * h * h / 6.0;
        double total = 0.0;
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                for (int k = 0; k < c.n; ++k)
                    for (const auto& t : T) {
                        X4 e1{}, e2{};
                        for (int u = 0; u < 4; ++u) {
                            const double x = (i + t[u][0]) * h, y = (j + t[u][1]) * h, z = (k + t[u][2]) * h;
                            e1[u] = E(x, y, z);
                            e2[u] = E(x + c.q[0], y + c.q[1], z + c.q[2]);
                        }
                        const LindhardWeights2 w = TTR_LINDOPT(e1, e2, mu, c.w, v);
                        for (int u = 0; u < 4; ++u) total += w[0][u];
                    }
        const double q = std::sqrt(c.q[0] * c.q[0] + c.q[1] * c.q[1] + c.q[2] * c.q[2]);
        const double kpar = (c.w - q * q) / (2.0 * q), r2 = kF * kF - kpar * kpar;
        const double exact = std::numbers::pi / (2.0 * q) * (std::max(r2, 0.0) - std::max(r2 - c.w, 0.0));
        EXPECT_NEAR(total / exact, 1.0, c.tolerance) << c.n << " q " << q << " w " << c.w;
    }
}

// The free-electron sheets of an fcc metal with three electrons (the
// spheres |k + G|^2 = kF^2 folded into the zone, k in 2 pi / a): summed
// over every pair of sheets at k and k + q, the corner weights of the zone's
// tetrahedra add up to the zone share of the unfolded integral,
// sum over Q = q + G of pi / (2 |Q|) for |Q| < 2 kF, divided by the zone's
// volume 4 (reference/free_electron_fcc.py).  The q are the points of a
// 4 x 4 x 4 mesh, as aluminium's coupling takes them.  The sheets meet at
// every angle, from crossing to nearly touching (at X, |Q| = 2.236 for
// G = (2, 0, 0) against 2 kF = 2.254; at (0, 0, 1/2), 2.06): a window that
// smeared the step of the integral at |Q| = 2 kF would miss here, and so
// would a sum that left out the sheets of k + q beyond the first zones
// (-5 % at X).  Each sheet is one smooth band: sorted into bands, the sheets'
// kinks where they cross (the zone faces) are interpolated across by the
// tetrahedra, and the same sums are then off by 2-11 % on 24^3 to 96^3,
// unevenly with the mesh (the method's own error at kinks the mesh does not
// resolve).
TEST(DoubleDelta, FoldedFreeElectronSheetsGiveTheFermiSurfaceIntegral) {
    struct Case {
        int n;
        std::array<double, 3> q;
        double reference;
    };
    const Case cases[] = {
        {16, {0, 0, 0.5}, 3.6182913780891003},      {24, {0, 0, 0.5}, 3.6182913780891003},
        {24, {0.25, 0.25, 0}, 3.7557709587320229},  {24, {-0.25, 0.25, 0.25}, 3.3825793281562447},
        {24, {-0.5, 0.5, 0.5}, 3.4088345959848352}, {24, {-0.25, 0.25, 0.75}, 2.8509234730747025},
        {24, {0.5, -0.5, 0}, 3.0883510170916857},   {24, {0, 0, 1}, 3.3010818441451852},
        {24, {0, 0.5, 1}, 2.2762839769111436},
    };
    constexpr int T[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}},
                                {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
                                {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
    const double b[3][3] = {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
    const double kF = std::cbrt(3.0 * std::numbers::pi * std::numbers::pi * 12.0) / (2.0 * std::numbers::pi), mu = kF * kF;
    // The mesh cell spans k up to b1 + b2 + b3 from the origin, and k + q a
    // zone beyond: every G whose sphere reaches |k + q| <= 2.3 is a sheet.
    std::vector<std::array<double, 3>> sheets;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j)
            for (int l = -4; l <= 4; ++l) {
                std::array<double, 3> g{};
                for (int d = 0; d < 3; ++d) g[d] = i * b[0][d] + j * b[1][d] + l * b[2][d];
                if (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] <= 19.1) sheets.push_back(g);
            }
    const int S = static_cast<int>(sheets.size());
    for (const auto& c : cases) {
        const int N = c.n, M = N + 1;
        const double v = 1.0 / (6.0 * N * N * N);
        // Every sheet's energy at every node, at k and at k + q.
        std::vector<double> ek(static_cast<std::size_t>(M * M * M * S)), ekq(ek.size());
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < M; ++j)
                for (int l = 0; l < M; ++l)
                    for (int s = 0; s < S; ++s) {
                        double e = 0.0, eq = 0.0;
                        for (int d = 0; d < 3; ++d) {
                            const double k = (i * b[0][d] + j * b[1][d] + l * b[2][d]) / N + sheets[s][d];
                            e += k * k;
                            eq += (k + c.q[d]) * (k + c.q[d]);
                        }
                        ek[static_cast<std::size_t>(((i * M + j) * M + l) * S + s)] = e;
                        ekq[static_cast<std::size_t>(((i * M + j) * M + l) * S + s)] = eq;
                    }
        // The sheets that come near the level somewhere on the mesh, at k
        // and at k + q (a tetrahedron spans less than 0.2 in energy here).
        std::vector<int> live_k, live_kq;
        for (int s = 0; s < S; ++s) {
            bool at_k = false, at_kq = false;
            for (std::size_t node = static_cast<std::size_t>(s); node < ek.size(); node += static_cast<std::size_t>(S)) {
                at_k = at_k || std::fabs(ek[node] - mu) < 0.2;
                at_kq = at_kq || std::fabs(ekq[node] - mu) < 0.2;
            }
            if (at_k) live_k.push_back(s);
            if (at_kq) live_kq.push_back(s);
        }
        auto corners = [&](const std::vector<double>& e, int i, int j, int l, const int (&t)[4][3], int s) {
            X4 x{};
            for (int u = 0; u < 4; ++u)
                x[u] = e[static_cast<std::size_t>((((i + t[u][0]) * M + j + t[u][1]) * M + l + t[u][2]) * S + s)];
            return x;
        };
        auto reaches = [mu](const X4& e, double margin) {
            return std::min({e[0], e[1], e[2], e[3]}) <= mu + margin && std::max({e[0], e[1], e[2], e[3]}) >= mu - margin;
        };
        // The window: from the mean spread of the sheets' corner energies
        // over the tetrahedra the level cuts, as the weights of a mesh take it.
        double spread = 0.0;
        int cut = 0;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                for (int l = 0; l < N; ++l)
                    for (const auto& t : T)
                        for (int s : live_k) {
                            const X4 e = corners(ek, i, j, l, t, s);
                            if (reaches(e, 0.0)) {
                                spread += *std::max_element(e.begin(), e.end()) - *std::min_element(e.begin(), e.end());
                                ++cut;
                            }
                        }
        const double width = double_delta_width(spread / cut);
        double total = 0.0, resolved = 0.0;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                for (int l = 0; l < N; ++l)
                    for (const auto& t : T) {
                        // A band takes part in the window's weights when it
                        // comes within the window of the level, not only when
                        // it crosses it.
                        std::vector<X4> near_k, near_kq;
                        for (int s : live_k) {
                            const X4 e1 = corners(ek, i, j, l, t, s);
                            if (reaches(e1, width)) near_k.push_back(e1);
                        }
                        for (int s : live_kq) {
                            const X4 e2 = corners(ekq, i, j, l, t, s);
                            if (reaches(e2, width)) near_kq.push_back(e2);
                        }
                        for (const X4& e1 : near_k)
                            for (const X4& e2 : near_kq) {
                                if (bands_may_cross(e1, e2)) {
                                    const X4 w = TTR_CHI1(e1, e2, mu, v);
                                    total += w[0] + w[1] + w[2] + w[3];
                                }
                                if (bands_meet_in_window(e1, e2, width)) {
                                    const X4 w = resolved_double_delta(e1, e2, mu, v, width);
                                    resolved += w[0] + w[1] + w[2] + w[3];
                                }
                            }
                    }
        EXPECT_NEAR(total / c.reference, 1.0, 0.005) << N << " q " << c.q[0] << " " << c.q[1] << " " << c.q[2];
        EXPECT_NEAR(resolved / c.reference, 1.0, 0.005) << "window, " << N << " q " << c.q[0] << " " << c.q[1] << " " << c.q[2];
    }
}

// The window of the second delta, narrowed, is the line weight of
// TTR_CHI1: on the line's own formula and on the split limit of a line in
// a face (half of the window's strip lies on each side of the face).
TEST(DoubleDelta, ANarrowWindowIsTheLineWeight) {
    struct Case {
        X4 e1, e2;
        double mu;
    };
    const Case cases[] = {
        {{0.61, -0.2, 0.05, 0.33}, {0.1, 0.4, -0.3, 0.2}, 0.12},
        {{-0.3, 0.1, -0.1, 0.25}, {0.4, -0.2, 0.1, -0.05}, 0.02},
        {{0.2, 0.2, -0.4, 0.5}, {0.3, -0.6, 0.1, 0.1}, 0.05},
        {{0.3, -0.2, 0.1, -0.1}, {0.7, -0.2, 0.1, -0.1}, 0.0},  // equal on a face
    };
    for (const auto& c : cases) {
        const X4 line = TTR_CHI1(c.e1, c.e2, c.mu, 0.5);
        for (const auto& [a, b] : {std::pair{c.e1, c.e2}, std::pair{c.e2, c.e1}}) {
            const X4 w = double_delta_in_window(a, b, c.mu, 0.5, 1e-7);
            for (int n = 0; n < 4; ++n) EXPECT_NEAR(w[n], line[n], 1e-5 * (1 + std::fabs(line[n]))) << c.mu << " corner " << n;
        }
    }
}

// A band and its image at k + q on a tetrahedron that a mirror plane of q
// cuts through two of its corners, the other two mirror images (from
// aluminium's 40^3 mesh at q = (0, 0, 1/2)): the two bands differ by +-s on
// those corners only.  TTR_CHI1's line lies in the mirror plane with a
// weight growing as 1 / s; as the bands agree to far within the energy the
// tetrahedron resolves, the window takes the whole Fermi surface of the
// tetrahedron, whose weight over the window's width is the bound: the
// density-of-states corner weights of the linear tetrahedron method.
TEST(DoubleDelta, BandsEqualWithinTheResolutionTakeTheirFermiSurfaceWeight) {
    const X4 base{-0.01422, 0.013589, 0.008751, 0.013589};
    const double mu = 0.0, v = 1.0 / (6.0 * 40 * 40 * 40);
    const double width = 0.005;  // about aluminium's window at 40^3
    double line_before = 0.0;
    for (const double s : {3.3e-5, 1e-6, 3e-8}) {
        const X4 e1{base[0], base[1] - s, base[2], base[3] + s}, e2{base[0], base[1] + s, base[2], base[3] - s};
        const X4 line = TTR_CHI1(e1, e2, mu, v), w = resolved_double_delta(e1, e2, mu, v, width);
        const double line_sum = line[0] + line[1] + line[2] + line[3];
        if (line_before > 0.0) {
            EXPECT_GT(line_sum, 30.0 * line_before) << s;
        }
        line_before = line_sum;
        const auto d1 = TTR_INTSEL(e1, mu, v, 'N'), d2 = TTR_INTSEL(e2, mu, v, 'N');
        for (int n = 0; n < 4; ++n) {
            const double ref = 0.5 * (d1.dw[n] + d2.dw[n]) / width;
            EXPECT_NEAR(w[n], ref, 1e-5 * ref) << s << " corner " << n;
        }
        EXPECT_LT(w[0] + w[1] + w[2] + w[3], 0.02 * line_sum) << s;
    }
}

TEST(DoubleDelta, BandsEqualThroughoutGiveNoWeight) {
    // Two bands equal at all four corners (a band with itself at q = 0, two
    // spin channels of an unpolarised band) are equal all through the
    // tetrahedron: the occupation difference f1 - f2 the double delta
    // stands for (the w -> 0 limit of (f1 - f2) delta(w + E1 - E2) / w)
    // vanishes everywhere in it, whether or not E1 reaches the level.
    // Bands that differ by rounding only, or by less than the tolerance
    // within which corner values count as equal, are the same case.
    struct Case {
        const char* what;
        X4 e, offset;  // E2 = E1 + offset
        double mu;
    };
    const Case cases[] = {
        {"the level crosses", {0.61, -0.2, 0.05, 0.33}, {0, 0, 0, 0}, 0.12},
        {"a corner on the level", {0.12, -0.2, 0.05, 0.33}, {0, 0, 0, 0}, 0.12},
        {"equal up to rounding", {0.61, -0.2, 0.05, 0.33}, {1e-16, -2e-16, 0, 3e-16}, 0.12},
        {"within the tolerance", {0.61, -0.2, 0.05, 0.33}, {4e-9, -3e-9, 2e-9, 0}, 0.12},
        {"all above the level", {0.61, 0.2, 0.05, 0.33}, {0, 0, 0, 0}, 0.0},
    };
    for (const auto& c : cases) {
        X4 e2 = c.e;
        for (int n = 0; n < 4; ++n) e2[n] += c.offset[n];
        for (double v : {1.0, 1.0 / 6.0}) {
            EXPECT_EQ(TTR_CHI1(c.e, e2, c.mu, v), (X4{0, 0, 0, 0})) << c.what;
            EXPECT_EQ(resolved_double_delta(c.e, e2, c.mu, v, 0.01), (X4{0, 0, 0, 0})) << c.what;
        }
    }
}

TEST(DoubleDelta, TwoTetrahedraSharingTheFaceOfTheLineCountItOnce) {
    // E1 = 0.2 x + y and E2 = E1 + 0.4 x on the tetrahedra (0,0,0), (0,1,0),
    // (0,0,1), (+-1,0,0), volume 1/6 each.  At mu = 0.5 both surfaces meet
    // on the line x = 0, y = 0.5, z in [0, 0.5]: length 0.5 over
    // |grad E1 x grad (E2 - E1)| = 0.4 gives 1.25 in all.  The face x = 0
    // holds it; the bands are equal there only up to rounding, which takes
    // either sign on the face corners.  A shift of 0.1 in E2 moves the line
    // to x = 0.25 inside the first tetrahedron: length 0.3, 0.75 in all.
    struct Case {
        const char* what;
        X4 rounding;  // added to E2 on the face corners (the fourth stays 0)
        double shift, ref;
    };
    const Case cases[] = {
        {"exactly equal", {0, 0, 0, 0}, 0.0, 1.25},
        {"rounded up", {1e-16, 2e-16, 1e-16, 0}, 0.0, 1.25},
        {"rounded down", {-1e-16, -1e-16, -2e-16, 0}, 0.0, 1.25},
        {"either way", {1e-16, -2e-16, 1e-16, 0}, 0.0, 1.25},
        {"line inside one", {0, 0, 0, 0}, -0.1, 0.75},
    };
    const double v = 1.0 / 6.0, mu = 0.5;
    for (const auto& c : cases) {
        double sum = 0.0;
        for (double side : {1.0, -1.0}) {
            const X4 e1{0.0, 1.0, 0.0, 0.2 * side};
            X4 e2{};
            for (int n = 0; n < 4; ++n) e2[n] = e1[n] + (n == 3 ? 0.4 * side : 0.0) + c.shift + c.rounding[n];
            if (!bands_may_cross(e1, e2)) continue;
            for (double w : TTR_CHI1(e1, e2, mu, v)) sum += w;
        }
        EXPECT_NEAR(sum, c.ref, 1e-9) << c.what;
    }
}

TEST(DoubleDelta, CutDerivativesMatchFiniteDifferences) {
    const X4 e{0.61, -0.2, 0.05, 0.33};
    const double h = 1e-6;
    for (double level : {-0.1, 0.1, 0.4}) {
        const auto d = TTR_CHI3(e, 0.7, level, 1);
        const auto up = TTR_CUT1(e, 0.7, level + h, 1), down = TTR_CUT1(e, 0.7, level - h, 1);
        ASSERT_EQ(up.npieces, d.cut.npieces);
        for (int q = 0; q < d.cut.npieces; ++q)
            EXPECT_NEAR(d.dvolumes[q], (up.volumes[q] - down.volumes[q]) / (2 * h), 1e-7);
        for (int i = 0; i < d.cut.npoints; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.dpoints[i][k], (up.points[i][k] - down.points[i][k]) / (2 * h), 1e-7);
    }
    // Values that move with an outer level P: the mixed derivative of the volume.
    const X4 de{0.3, -0.5, 1.0, 0.2};
    auto moved = [&](double p) {
        X4 m = e;
        for (int n = 0; n < 4; ++n) m[n] += p * de[n];
        return m;
    };
    const auto c = TTR_CHI2(e, 0.1, de, 0.7, 1);
    for (int q = 0; q < c.cut.npieces; ++q) {
        auto vol = [&](double p, double l) { return TTR_CUT1(moved(p), 0.7, l, 1).volumes[q]; };
        const double hp = 1e-4;
        EXPECT_NEAR(c.dvol_p[q], (vol(hp, 0.1) - vol(-hp, 0.1)) / (2 * hp), 1e-6);
        const double mixed = (vol(hp, 0.1 + hp) - vol(hp, 0.1 - hp) - vol(-hp, 0.1 + hp) + vol(-hp, 0.1 - hp)) / (4 * hp * hp);
        EXPECT_NEAR(c.dvol_lp[q], mixed, 1e-4 * (1 + std::fabs(mixed)));
    }
    EXPECT_GT(TTR_CHICUT2(e, {0.1, 0.4, -0.3, 0.2}, 0.12).cut.npieces, 0);
}

}  // namespace
}  // namespace tetrahedra

namespace tetrahedra {
namespace {

TEST(Lindhard, RegionsMatchPolytopeQuadrature) {
    for (const auto& c : kLindhardReference) {
        const X4 e1{c.e1[0], c.e1[1], c.e1[2], c.e1[3]}, e2{c.e2[0], c.e2[1], c.e2[2], c.e2[3]};
        const auto one = TTR_LIND1(e1, e2, c.mu, c.w1, 0.5), two = TTR_LIND1(e1, e2, c.mu, c.w2, 0.5);
        const auto opt = TTR_LINDOPT(e1, e2, c.mu, c.wopt, 0.5);
        for (int n = 0; n < 4; ++n) {
            EXPECT_NEAR(one[0][n], 0.5 * c.region[0][n], 1e-9) << "region 1 corner " << n;
            EXPECT_NEAR(two[1][n], 0.5 * c.region[1][n], 1e-9) << "region 2 corner " << n;
            EXPECT_NEAR(one[2][n], 0.5 * c.region[2][n], 1e-12) << "region 3 corner " << n;
            EXPECT_NEAR(opt[1][n], 0.5 * c.occupied[n], 1e-9) << "optics occupation corner " << n;
        }
    }
}

}  // namespace
}  // namespace tetrahedra
