// The series regions of the dilogarithm along a segment: the worked cases,
// the constant argument, and a seeded sweep over Moebius arguments in which
// every returned label is checked against |z|, |1/z|, |1 - z| and |1 - 1/z|
// on 21 points of its segment.

#include "anatetra/series_regions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;
constexpr double kEps1 = 1e-6, kEps2 = 1e-14;

struct Expected {
    double start, end;
    const char* label;
};

std::vector<SeriesSegment> run(cplx a0, cplx a1, cplx b0, cplx b1, double x0, double x1, int& failure) {
    std::array<SeriesSegment, 20> seg{};
    int count = -1;
    TET_SERIES(a0, a1, b0, b1, x0, x1, seg, count, kEps1, kEps2, 'W', failure);
    return {seg.begin(), seg.begin() + std::max(count, 0)};
}

void expect_segments(const std::vector<SeriesSegment>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].start, want[i].start, 1e-15) << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1e-15) << i;
        EXPECT_EQ(got[i].label, want[i].label) << i;
    }
}

TEST(SeriesRegions, LinearArgumentsAreCutAtTheRegionBorders) {
    int failure = -1;
    // z = x: |z| = 0.5 at 0.5, which is also |1 - z| = 0.5.
    expect_segments(run(0.0, 1.0, 1.0, 0.0, 0.0, 1.0, failure), {{0.0, 0.5 - kEps2, "zc0"}, {0.5 + kEps2, 1.0, "zc1"}});
    EXPECT_EQ(failure, 0);
    // z = 2x: |z| = 0.5 at 0.25, |z| = 1 at 0.5; the crossings of |1/z| = 0.5
    // and |1 - 1/z| = 0.5 at x = 1 fall on the end.
    expect_segments(run(0.0, 2.0, 1.0, 0.0, 0.0, 1.0, failure),
                    {{0.0, 0.25 - kEps2, "zc0"}, {0.25 + kEps2, 0.5 - kEps2, "zc1"}, {0.5 + kEps2, 1.0, "rc1"}});
    // A coefficient within eps2 of 1 is taken as 1: the same cuts.
    expect_segments(run(0.0, 2.0, cplx(1.0 + 5e-15, 0.0), 0.0, 0.0, 1.0, failure),
                    {{0.0, 0.25 - kEps2, "zc0"}, {0.25 + kEps2, 0.5 - kEps2, "zc1"}, {0.5 + kEps2, 1.0, "rc1"}});
}

// z = 2 - 0.5i + i x: |z| >= 2 with |z| = 2 only at x = 0.5, where the
// circle |1 - 1/z| = 0.5 also just touches the segment.  Judged at the
// midpoint alone, that touching point put the whole segment inside both.
TEST(SeriesRegions, TouchingCirclesAddNoPiece) {
    int failure = -1;
    expect_segments(run(cplx(2.0, -0.5), cplx(0.0, 1.0), 1.0, 0.0, 0.0, 1.0, failure), {{0.0, 1.0, "rc0"}});
    EXPECT_EQ(failure, 0);
}

// z = (-1 + i x)/(1 + i x) runs along the unit circle from -1, where
// |1 - z| = 2: inside the closed disc, and outside both series regions.
TEST(SeriesRegions, PathOnTheUnitCircleIsInside) {
    int failure = -1;
    expect_segments(run(-1.0, cplx(0.0, 1.0), 1.0, cplx(0.0, 1.0), 0.0, 1.0, failure), {{0.0, 1.0, "zbt"}});
    EXPECT_EQ(failure, 0);
}

TEST(SeriesRegions, ConstantArgumentKeepsTheWholeSegment) {
    const std::vector<std::pair<cplx, const char*>> cases{{0.3, "zc0"}, {0.8, "zc1"}, {-1.0, "zbt"},
                                                          {3.0, "rc0"}, {1.6, "rc1"}, {-1.5, "rbt"},
                                                          {cplx(0.0, 0.5), "zc0"}, {cplx(0.0, 2.0), "rc0"}};
    for (const auto& [z0, label] : cases) {
        int failure = -1;
        expect_segments(run(z0, 0.0, 1.0, 0.0, 0.2, 0.7, failure), {{0.2, 0.7, label}});
        EXPECT_EQ(failure, 0);
    }
    // Proportional coefficients: b1 is rewritten to b0 a1 / a0 and z = 2 lies
    // on the closed border |1/z| = 0.5.
    std::array<SeriesSegment, 20> seg{};
    int count = 0, failure = -1;
    cplx b1(1.0 + 1e-9, 0.0);
    TET_SERIES(1.0, 2.0, 0.5, b1, 0.0, 1.0, seg, count, kEps1, kEps2, 'W', failure);
    EXPECT_EQ(b1, cplx(1.0, 0.0));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(seg[0].label, "rc0");
    EXPECT_EQ(seg[0].start, 0.0);
    EXPECT_EQ(seg[0].end, 1.0);
}

TEST(SeriesRegions, NonFiniteCoefficientsFail) {
    int failure = 0;
    run(cplx(NAN, 0.0), 1.0, 1.0, 0.5, 0.0, 1.0, failure);
    EXPECT_EQ(failure, 1);
}

// |1 + (-2 + i) x| = 1 at x = 0 and at x = 0.8: the crossing at 0.8 must be
// found although the constant term of the crossing equation vanishes.
TEST(SeriesRegions, CircleCutFindsTheSecondCrossingWhenOneLiesAtZero) {
    std::array<CirclePiece, 3> pieces{};
    int count = 0, failure = 0;
    TET_CIRCLECUT(1.0, 1.0, cplx(-2.0, 1.0), 1.0, 0.0, 0.0, 1.0, kEps1, pieces, count, failure);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(pieces[0].start, 0.0);
    EXPECT_NEAR(pieces[0].end, 0.8, 1e-15);
    EXPECT_EQ(pieces[0].sign, -1);
    EXPECT_NEAR(pieces[1].start, 0.8, 1e-15);
    EXPECT_EQ(pieces[1].end, 1.0);
    EXPECT_EQ(pieces[1].sign, 1);
    // Two crossings inside from the quadratic, and none for a tangent.
    TET_CIRCLECUT(0.5, cplx(-0.5, 0.0), 1.0, 1.0, 0.0, 0.0, 1.0, kEps1, pieces, count, failure);
    ASSERT_EQ(count, 1);  // |x - 0.5| <= 0.5 on the whole of [0, 1]
    EXPECT_EQ(pieces[0].sign, -1);
    TET_CIRCLECUT(0.25, cplx(-0.5, 0.0), 1.0, 1.0, 0.0, 0.0, 1.0, kEps1, pieces, count, failure);
    ASSERT_EQ(count, 3);
    EXPECT_NEAR(pieces[0].end, 0.25, 1e-15);
    EXPECT_NEAR(pieces[1].end, 0.75, 1e-15);
    EXPECT_EQ(pieces[0].sign, 1);
    EXPECT_EQ(pieces[1].sign, -1);
    EXPECT_EQ(pieces[2].sign, 1);
}

bool label_holds(std::string_view label, cplx z) {
    constexpr double s = 1e-13;
    const double r = std::abs(z);
    if (label[0] == 'z' ? r > 1.0 + s : r < 1.0 - s) return false;
    const cplx w = label[0] == 'z' ? z : 1.0 / z;
    const std::string_view kind = label.substr(1);
    if (kind == "c0") return std::abs(w) <= 0.5 + s;
    if (kind == "c1") return std::abs(1.0 - w) <= 0.5 + s;
    return std::abs(w) > 0.5 - s && std::abs(1.0 - w) > 0.5 - s;
}

TEST(SeriesRegions, EveryLabelHoldsOnItsSegmentAndTheSegmentsCoverTheInterval) {
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> mod(0.0, 5.0), phase(-M_PI, M_PI);
    const auto draw = [&](double lo) { return std::polar(lo + mod(rng), phase(rng)); };
    int checked = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        cplx a0 = draw(0.1), a1 = draw(0.0), b0 = draw(0.1), b1 = draw(0.0);
        if (trial % 4 == 1) a0 = 1.0;  // the snapped coefficients of the term evaluators
        if (trial % 4 == 2) b0 = 1.0;
        if (trial % 4 == 3) a0 = b0 = 1.0;
        if (trial % 8 == 5) a1 = 0.0;
        if (std::abs(b0 * a1 - a0 * b1) <= kEps1) continue;
        int failure = -1;
        const std::vector<SeriesSegment> seg = run(a0, a1, b0, b1, 0.0, 1.0, failure);
        ASSERT_EQ(failure, 0);
        ASSERT_FALSE(seg.empty());
        ASSERT_LE(seg.size(), 11u);
        EXPECT_EQ(seg.front().start, 0.0);
        EXPECT_EQ(seg.back().end, 1.0);
        for (std::size_t i = 0; i < seg.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(seg[i].start, seg[i - 1].end);
                // Only the gap of 2 eps2 around a crossing: a short stretch
                // between two pieces belongs to one of them.
                EXPECT_LE(seg[i].start - seg[i - 1].end, 2.0 * kEps2 + 1e-16);
            }
            for (int k = 0; k <= 20; ++k) {
                const double x = seg[i].start + kEps1 + (seg[i].end - seg[i].start - 2.0 * kEps1) * k / 20.0;
                const cplx z = (a0 + a1 * x) / (b0 + b1 * x);
                ASSERT_TRUE(label_holds(seg[i].label, z))
                    << "trial " << trial << " segment " << i << " [" << seg[i].start << ", " << seg[i].end << "] "
                    << seg[i].label << " x " << x << " z " << z;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100000);
}

}  // namespace
}  // namespace anatetra
