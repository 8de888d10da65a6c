/*
 * Checks how HUB_MSBMESH turns MeshSettings into FrequencyMeshes, and simpson_weights on its own.
 * Each mesh test fills fresh settings, makes one call per case and compares points, weights and
 * the zero index ifrq0 with closed formulas. Settings that must be refused run inside
 * run_until_stop, which hands back whether the run stopped, its message and the printed text.
 * Fields a test does not set keep their defaults, so several expected numbers rest on those
 * defaults.
 */
#include "dmftmesh/frequency_mesh.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace dmftmesh;

TEST(FrequencyMesh, LinearRealAxisHasEqualStepsAndWeights) {
    MeshSettings s;
    s.dist = DIST_LINEAR;
    s.grid = GRID_REAL;
    FrequencyMeshes m;
    HUB_MSBMESH(s, m);
    // A fatal assertion, because the loop below indexes up to 50 without a bounds check.
    ASSERT_EQ(m.womg.size(), 51u);
    for (int i = 0; i <= 50; ++i) {
        EXPECT_NEAR(m.womg[static_cast<std::size_t>(i)], -2.0 + 0.08 * i, 1e-13);
        // The step is the width over the intervals, 4/50 = 0.08, but the weight is the width over
        // the points, 4/51, so the 51 weights add up to 4.
        EXPECT_NEAR(m.somg[static_cast<std::size_t>(i)], 4.0 / 51.0, 1e-15);
        EXPECT_EQ(m.jomg[static_cast<std::size_t>(i)], 0.0);
    }
    EXPECT_EQ(m.nfrq, 50);
    // Point 25 lies at -2 + 0.08 * 25 = 0.
    EXPECT_EQ(m.ifrq0, 25);
    EXPECT_EQ(m.zfrq[3], cplx(m.womg[3], 0.0));
}

TEST(FrequencyMesh, LinearMatsubaraMeshIsTheFermionFrequencies) {
    MeshSettings s;
    s.dist = DIST_LINEAR;
    s.temp = 0.01;
    s.nmsb = 4;
    FrequencyMeshes m;
    HUB_MSBMESH(s, m);
    for (int i = 0; i <= 4; ++i) {
        // For temp 0.01 this runs from pi * 0.01 = 0.0314 at i = 0 to 9 * pi * 0.01 = 0.283 at i =
        // 4.
        EXPECT_NEAR(m.wmsb[static_cast<std::size_t>(i)], (2 * i + 1) * std::numbers::pi * 0.01, 1e-15);
        EXPECT_EQ(m.smsb[static_cast<std::size_t>(i)], 1.0);
        EXPECT_EQ(m.zfrq[static_cast<std::size_t>(i)].real(), 0.0);
    }
    EXPECT_EQ(m.ifrq0, 0);
}

TEST(FrequencyMesh, LogarithmicRealAxisIsAsymmetricWithExactEndsAndIntegratesSmoothFunctions) {
    MeshSettings s;
    s.dist = DIST_LOG;
    s.grid = GRID_REAL;
    s.wmin = -1.0;
    s.wmax = 3.0;
    s.obnd = 0.5;
    for (int nomg : {40, 10}) {  // half even (Simpson) and odd (trapezoid on the last interval)
        s.nomg = nomg;
        FrequencyMeshes m;
        HUB_MSBMESH(s, m);
        const int half = nomg / 2;
        // Exact equality is intended: rounding in the logarithmic formula must not move the ends
        // or the middle zero.
        EXPECT_EQ(m.womg.front(), -1.0);
        EXPECT_EQ(m.womg.back(), 3.0);
        EXPECT_EQ(m.womg[static_cast<std::size_t>(half)], 0.0);
        for (std::size_t i = 1; i < m.womg.size(); ++i) EXPECT_GT(m.womg[i], m.womg[i - 1]);
        if (nomg == 40) {
            // Simpson in the mesh variable: a constant integrates to the width 4, w^2 to 28/3
            // within the accuracy of 40 log-spaced points.
            double one = 0.0, square = 0.0;
            for (std::size_t i = 0; i < m.womg.size(); ++i) {
                one += m.somg[i];
                square += m.somg[i] * m.womg[i] * m.womg[i];
            }
            EXPECT_NEAR(one, 4.0, 1e-3);
            // The integral of w^2 from -1 to 3 is (27 + 1) / 3; the tolerance is 2 percent of it.
            EXPECT_NEAR(square, 28.0 / 3.0, 0.02 * 28.0 / 3.0);
        }
        EXPECT_EQ(m.ifrq0, half);
    }
}

TEST(FrequencyMesh, SimpsonWeightsEndWithATrapezoidForAnOddNodeCount) {
    const double h = 0.3;
    // The first argument is the last index, so 4 gives five weights.
    const auto even = simpson_weights(4, h);
    const std::vector<double> even_expected{h / 3, 4 * h / 3, 2 * h / 3, 4 * h / 3, h / 3};
    for (std::size_t i = 0; i < even.size(); ++i) EXPECT_NEAR(even[i], even_expected[i], 1e-15);
    const auto odd = simpson_weights(3, h);
    // With three intervals Simpson covers the first two and a trapezoid the third; the shared node
    // gets both parts, 0.1 + 0.15 = 0.25 for h = 0.3.
    const std::vector<double> odd_expected{h / 3, 4 * h / 3, h / 3 + h / 2, h / 2};
    for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_NEAR(odd[i], odd_expected[i], 1e-15);
    EXPECT_EQ(simpson_weights(0, h), std::vector<double>{0.0});
}

TEST(FrequencyMesh, LogarithmicMatsubaraWeightsSumToTheLinearPointCount) {
    MeshSettings s;
    s.dist = DIST_LOG;
    s.temp = 0.002;
    s.nmsb = 30;
    s.nmsl = 400;
    s.obnd = 0.3;
    FrequencyMeshes m;
    HUB_MSBMESH(s, m);
    EXPECT_EQ(m.wmsb.front(), m.wmsl.front());
    EXPECT_EQ(m.wmsb.back(), m.wmsl.back());
    double sum = 0.0;
    for (double w : m.smsb) sum += w;
    // The linear mesh 0..nmsl has 401 points of weight 1, which the 31 logarithmic points must
    // stand for.
    EXPECT_NEAR(sum, 401.0, 1e-8);  // the spline of a constant is that constant
}

// A logarithmic Matsubara mesh that cannot be spaced is refused naming the
// key, instead of holding NaN or zeros that the k-sums would integrate.
TEST(FrequencyMesh, UnspaceableMatsubaraMeshesAreRefused) {
    struct Case {
        int nmsb;
        double obnd, temp;
        const char* text;
    } cases[] = {
        {0, 1.0, 0.01, "<HUB_MSBMESH>:: Wrong nmsb"},
        {10, 0.0, 0.01, "<HUB_MSBMESH>:: Wrong obnd"},
        {10, -1.0, 0.01, "<HUB_MSBMESH>:: Wrong obnd"},
    };
    for (const auto& c : cases) {
        MeshSettings s;
        s.dist = DIST_LOG;
        s.grid = GRID_IMAG;
        s.nomg = 0;
        s.nmsb = c.nmsb;
        s.obnd = c.obnd;
        // The temperature must not be zero here, since at T = 0 the logarithmic Matsubara mesh is
        // skipped with a note.
        s.temp = c.temp;
        FrequencyMeshes m;
        auto r = engine::testing::run_until_stop([&] { HUB_MSBMESH(s, m); });
        EXPECT_TRUE(r.stopped) << c.text;
        EXPECT_EQ(r.message, c.text);
    }
}

// Equality already counts as a failure: Wmax = Obnd = 2 stops the second case, and Wmin = -1 with
// Obnd = 1 the third.
TEST(FrequencyMesh, FaultsStopWithTheirTexts) {
    struct Case {
        int nomg;
        double obnd, wmin, wmax;
        const char* text;
    } cases[] = {
        {51, 0.5, -2.0, 2.0, "<MSBMESH>:: NOMG MUST BE EVEN"},
        {50, 2.0, -3.0, 2.0, "<HUB_MSBMESH>:: Grid failure: Wmax<Obnd"},
        {50, 1.0, -1.0, 2.0, "<HUB_MSBMESH>:: Grid failure: Wmin<Obnd"},
    };
    for (const auto& c : cases) {
        MeshSettings s;
        s.dist = DIST_LOG;
        s.temp = 0.01;
        s.nomg = c.nomg;
        s.obnd = c.obnd;
        s.wmin = c.wmin;
        s.wmax = c.wmax;
        FrequencyMeshes m;
        auto r = engine::testing::run_until_stop([&] { HUB_MSBMESH(s, m); });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.message, c.text);
    }
}

TEST(FrequencyMesh, ZeroTemperatureWithLogMeshesOnlyNotes) {
    MeshSettings s;
    s.dist = DIST_LOG;
    s.grid = GRID_REAL;
    s.nomg = 0;
    FrequencyMeshes m;
    auto r = engine::testing::run_until_stop([&] { HUB_MSBMESH(s, m); });
    EXPECT_FALSE(r.stopped);
    EXPECT_NE(r.printed.find("T=0, no Matsubara grid generated"), std::string::npos);
    for (double w : m.wmsb) EXPECT_EQ(w, 0.0);
    // With nomg = 0 the real axis shrinks to the single point 0.
    ASSERT_EQ(m.womg.size(), 1u);
    EXPECT_EQ(m.womg[0], 0.0);
}

}  // namespace
