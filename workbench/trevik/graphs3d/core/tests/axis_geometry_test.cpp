/*
 * Checks axis building from the numbers of an axis to its drawn ticks. The values of
 * ComputeTickValues go into BuildAxisTicks, which returns one frame per value and sends the line,
 * the ticks or the circle to a sink. In a frame, entry 3 is the place on the axis and entries 0
 * and 1 are the ticks of its two sides. The placement and label tests work on corners and frames
 * written by hand, so they do not depend on that path.
 */
#include "trevik/graphs3d/axis_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trevik {
namespace {

// Keeps counts only: one number for all segments, and for each loop how many points it had. Use a
// fresh sink per build, since nothing resets it.
struct CountingSink : AxisLineSink {
    int segments = 0;
    std::vector<std::size_t> loops;
    void Segment(const P3&, const P3&) override { ++segments; }
    void Loop(const std::vector<P3>& p) override { loops.push_back(p.size()); }
};

// Corners 1 to 4 lie at z = 1 and corners 5 to 8 at z = -1. The corner numbers in the tests count
// from one, so corner 6 is index 5, (-1, -1, -1).
std::array<P3, 8> Box() {
    return {{{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}};
}

TEST(AxisGeometry, TickTextsShareOneWidth) {
    struct Case {
        double from, to, step;
        int major;
        std::vector<std::string> texts;
    };
    // The step decides the decimals for the whole axis: 0.25 needs two, so 0 is written "0.00",
    // while a step of 1 needs none.
    for (const Case& c : std::vector<Case>{
             {0, 1, 0.25, 4, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
             {0, 10, 1, 10, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
             {-0.5, 0.25, 0.75, 1, {"-0.50", "0.25"}},
         }) {
        const TickValues t = ComputeTickValues(c.from, c.to, c.step, c.major);
        EXPECT_EQ(t.texts, c.texts) << c.from << " " << c.step;
    }
    // Adding 0.1 ten times in doubles ends just below 1, so the exact comparison fails if the
    // values are summed up step by step.
    const TickValues tenth = ComputeTickValues(0, 1, 0.1, 10);
    EXPECT_EQ(tenth.values.back(), 1.0);
    EXPECT_EQ(tenth.texts.back(), "1.0");
}

TEST(AxisGeometry, PlacementsFromTheBoxCorners) {
    P3 s{}, e{}, n{};
    ASSERT_TRUE(ComputeAxisPlacement(1, kAxisX, 1, Box(), s, e, n));
    EXPECT_EQ(s, (P3{-1, -1, -1}));  // corner 6
    EXPECT_EQ(e, (P3{1, -1, -1}));   // corner 7
    EXPECT_EQ(n, (P3{0, 2, 0}));     // C5 - C6
    // This placement succeeds with a zero normal, which BuildAxisTicks refuses, so the caller has
    // to supply a normal before building ticks.
    ASSERT_TRUE(ComputeAxisPlacement(20, kAxisX, 1, Box(), s, e, n));
    EXPECT_EQ(n, (P3{0, 0, 0}));
    ASSERT_TRUE(ComputeAxisPlacement(5, kAxisRadial, 2, Box(), s, e, n));
    EXPECT_EQ(s, (P3{0, 0, 0}));
    EXPECT_EQ(e, (P3{0, 1, 0}));
    // The custom phi of a cylinder moves only the centre.
    e = {9, 9, 9};
    ASSERT_TRUE(ComputeAxisPlacement(5, kAxisPhi, 3, Box(), s, e, n));
    EXPECT_EQ(e, (P3{9, 9, 9}));
    EXPECT_FALSE(ComputeAxisPlacement(1, kAxisX, 2, Box(), s, e, n));
    EXPECT_FALSE(ComputeAxisPlacement(7, kAxisX, 1, Box(), s, e, n));
    EXPECT_EQ(AxisOrientations(kAxisX, 1, false).back().text, std::string("Custom"));
    EXPECT_EQ(AxisOrientations(kAxisX, 1, true).size(), 5u);
    EXPECT_TRUE(AxisOrientations(kAxisTheta, 3, false).empty());
}

TEST(AxisGeometry, StraightTicksAndTheirFrames) {
    AxisTickSettings a;
    a.start = {0, 0, 0};
    a.end = {10, 0, 0};
    a.normal = {0, 2, 0};
    a.major = 10;
    a.minor = 2;
    a.first = 2;
    a.last = 8;
    a.first_minor = true;
    a.length = 0.5;
    const TickValues v = ComputeTickValues(0, 10, 1, 10);
    CountingSink sink;
    const AxisTicks t = BuildAxisTicks(a, v.values, sink);
    // All 11 values get a frame; first and last limit only what is drawn.
    ASSERT_EQ(t.frames.size(), 11u);
    // The line, the majors 2..8, and one minor in each interval starting
    // at 2..8.
    EXPECT_EQ(sink.segments, 1 + 7 + 7);
    EXPECT_NEAR(t.frames[3][3][0], 3, 1e-12);
    // The normal has length 2, yet the tick reaches 0.5: only its direction counts, and the size
    // comes from a.length.
    EXPECT_NEAR(t.frames[3][0][1], 0.5, 1e-12);  // along the normal
    EXPECT_NEAR(t.frames[3][1][1], -0.5, 1e-12);  // second side against it
    a.normal = {0, 0, 0};
    CountingSink none;
    const AxisTicks bad = BuildAxisTicks(a, v.values, none);
    EXPECT_EQ(bad.message, "Axis normal not set");
    EXPECT_TRUE(bad.frames.empty());
    // The refusal comes before any drawing, so not even the axis line reaches the sink.
    EXPECT_EQ(none.segments, 0);
    a.normal = {0, 1, 0};
    a.end = a.start;
    EXPECT_EQ(BuildAxisTicks(a, v.values, none).message, "Axis start/end points the same");
}

TEST(AxisGeometry, CircularAxesTraceTheirCircle) {
    AxisTickSettings a;
    a.kind = kAxisPhi;
    a.start = {0, 0, 0};
    a.end = {2, 0, 0};
    a.normal = {0, 1, 0};
    a.first = 0;
    a.last = 360;
    a.angle1 = 90;
    a.angle2 = 270;
    // 48 is twice the 12 * 2 minor divisions. With a single division the loop still has 32 points,
    // so a coarse axis stays round.
    for (auto [major, minor, points] : {std::array<int, 3>{12, 2, 48}, {1, 1, 32}}) {
        a.major = major;
        a.minor = minor;
        CountingSink sink;
        const TickValues v = ComputeTickValues(0, 360, 360.0 / major, major);
        const AxisTicks t = BuildAxisTicks(a, v.values, sink);
        ASSERT_EQ(sink.loops.size(), 1u);
        EXPECT_EQ(sink.loops[0], static_cast<std::size_t>(points));
        for (const TickFrame& f : t.frames) {
            // The centre is the origin, so the length of f[3] is the radius, 2, and f[3] itself is
            // the outward direction used below.
            EXPECT_NEAR(std::hypot(f[3][0], f[3][1], f[3][2]), 2, 1e-12);
            // First-side ticks point outward along the radius.
            const double outward = f[0][0] * f[3][0] + f[0][1] * f[3][1] + f[0][2] * f[3][2];
            EXPECT_GT(outward, 0);
        }
    }
}

TEST(AxisGeometry, LabelFramesCentreTheTextBeyondItsTick) {
    const std::vector<TickFrame> ticks = {{P3{0, -1, 0}, P3{0, 1, 0}, P3{1, 0, 0}, P3{3, 0, 0}}};
    // The scale is the wanted height over the font height, 0.5 / 2 = 0.25. The anchor lies half a
    // text height plus the gap beyond the tick, 0.25 + 0.1 = 0.35. The offset is minus half the
    // scaled text: 4 * 0.25 / 2 = 0.5 across and 2 * 0.25 / 2 = 0.25 up.
    const auto f = ComputeLabelFrames(ticks, {4.0}, 2.0, 0.5, 0.1, false);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_DOUBLE_EQ(f[0].scale, 0.25);
    EXPECT_NEAR(f[0].anchor[1], -1 - 0.35, 1e-12);
    EXPECT_DOUBLE_EQ(f[0].offset[0], -0.5);
    EXPECT_DOUBLE_EQ(f[0].offset[1], -0.25);
    // A font without black-box height does not divide by zero.
    const auto flat = ComputeLabelFrames(ticks, {4.0}, 0.0, 0.5, 0.1, true);
    EXPECT_TRUE(std::isfinite(flat[0].scale));
    // The last argument picks the second side, hence +1. The distance stays 0.35 because it
    // follows from the wanted height, not from the font's.
    EXPECT_NEAR(flat[0].anchor[1], 1 + 0.35, 1e-12);
}

}  // namespace
}  // namespace trevik
