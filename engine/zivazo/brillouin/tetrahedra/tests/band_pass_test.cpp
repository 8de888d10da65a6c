// Band-pass integration on small cubic meshes: limits of the count, the
// particle-hole symmetry of the simple-cubic s band, the free-electron
// E^(3/2) law, the two-mesh scheme, the weight checks and their lines.
#include "cubic_mesh.h"

#include "tetrahedra/occupation_weights.h"

#include "engine/memory_book.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tetrahedra {
namespace {

using testing::BandPassCase;

double sc_band(const std::array<double, 3>& k, int band, int) { return testing::sc_s_band(k) + 0.5 * (band - 1); }

TEST(BandPass, LevelsOutsideTheBandsCountNothingOrEverything) {
    for (int bzint : {0, 1, 2})
        for (int nspin : {1, 2}) {
            BandPassCase c(2, 4, 2, nspin, sc_band);
            c.settings.bzint = bzint;
            auto r = c.at(-10.0);
            EXPECT_NEAR(r.tos, 0.0, 1e-14);
            EXPECT_NEAR(r.dos, 0.0, 1e-14);
            for (double w : c.weights.wtos) EXPECT_NEAR(w, 0.0, 1e-14);
            r = c.at(10.0);
            EXPECT_NEAR(r.tos, 4.0, 1e-12) << "bzint " << bzint << " nspin " << nspin;
            EXPECT_NEAR(r.dos, 0.0, 1e-12);
            for (int st = 1; st <= 2 * nspin; ++st) EXPECT_NEAR(c.state_sum(st), 2.0 / nspin, 1e-12);
            EXPECT_FALSE(r.tos_mismatch || r.dos_mismatch);
            EXPECT_EQ(c.weights.wtos2, c.weights.wtos);
        }
}

TEST(BandPass, SimpleCubicBandIsHalfFilledAtZero) {
    // E(k + (1/2,1/2,1/2)) = -E(k) maps the even meshes onto themselves, so
    // N(E) + N(-E) = 2, with and without Bloechl's correction, up to the
    // 1e-7 shifts that keep levels off coinciding corner energies.
    struct Mesh {
        int ndiv, ndiw;
    };
    for (const Mesh m : {Mesh{4, 4}, Mesh{2, 6}, Mesh{6, 6}})
        for (int bzint : {0, 1}) {
            BandPassCase c(m.ndiv, m.ndiw, 1, 1, sc_band);
            c.settings.bzint = bzint;
            EXPECT_NEAR(c.at(0.0).tos, 1.0, 1e-7) << m.ndiv << "/" << m.ndiw;
            const auto up = c.at(0.7), down = c.at(-0.7);
            EXPECT_NEAR(up.tos + down.tos, 2.0, 1e-7);
            EXPECT_NEAR(up.dos, down.dos, 1e-7);
            EXPECT_FALSE(up.tos_mismatch || up.dos_mismatch);
        }
}

TEST(BandPass, TotalsDependOnlyOnTheWeightsMesh) {
    BandPassCase two(2, 4, 1, 1, sc_band), one(4, 4, 1, 1, sc_band);
    for (double ef : {-2.1, -0.4, 0.9}) {
        const auto a = two.at(ef), b = one.at(ef);
        EXPECT_NEAR(a.tos, b.tos, 1e-12);
        EXPECT_NEAR(a.dos, b.dos, 1e-12);
        EXPECT_FALSE(a.tos_mismatch || a.dos_mismatch);
    }
}

TEST(BandPass, EqualMeshesGiveThePlainCornerWeights) {
    // Each grid point of a 2-mesh: the sum over the tetrahedra that touch it
    // of its own corner weight.
    BandPassCase c(2, 2, 1, 1, sc_band);
    c.settings.bzint = 1;
    const double ef = -0.3;
    c.at(ef);
    std::vector<double> expected(8, 0.0);
    const auto& g = c.meshes.coarse;
    for (int i3 = 0; i3 < 2; ++i3)
        for (int i2 = 0; i2 < 2; ++i2)
            for (int i1 = 0; i1 < 2; ++i1)
                for (const auto& tet : c.meshes.corners) {
                    Corner4 e{};
                    std::array<int, 4> p{};
                    for (int m = 0; m < 4; ++m) {
                        p[m] = g.at(i1 + tet[m][0], i2 + tet[m][1], i3 + tet[m][2]);
                        e[m] = c.ew[p[m] - 1];
                    }
                    const auto w = TTR_INTSEL(e, ef, 1.0 / 48, 'B');
                    for (int m = 0; m < 4; ++m) expected[p[m] - 1] += 2 * w.w[m];
                }
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(c.weights.tos(1, j), expected[j - 1], 1e-14) << j;
}

TEST(BandPass, FreeElectronCountGrowsLikeEToTheThreeHalves) {
    // E = |k|^2 with k folded into the unit cell around 0: below E = 1/4 the
    // occupied region is a sphere, N(E) = 2 (4 pi / 3) E^(3/2).
    auto free = [](const std::array<double, 3>& k, int, int) {
        double e = 0;
        for (double x : k) {
            const double f = x - std::round(x);
            e += f * f;
        }
        return e;
    };
    double last_error = 1.0;
    for (int n : {6, 12, 24}) {
        BandPassCase c(n, n, 1, 1, free);
        const double e = 0.1;
        const double exact = 2 * 4 * std::numbers::pi / 3 * std::pow(e, 1.5);
        const double error = std::fabs(c.at(e).tos - exact) / exact;
        EXPECT_LT(error, last_error / 2.5) << n;  // linear interpolation: error ~ 1/n^2
        last_error = error;
    }
    EXPECT_LT(last_error, 2e-2);
}

TEST(BandPass, GaussianSchemeSamplesEveryPointOnce) {
    // Every grid point is a corner of 24 tetrahedra of share 1/(6 N) each
    // carrying a quarter: the plain sampling sum with weight 1/N per point.
    BandPassCase c(2, 4, 2, 1, sc_band);
    c.settings.bzint = 2;
    c.settings.gausbr = 0.2;
    const double ef = -0.3;
    const auto r = c.at(ef);
    double tos = 0, dos = 0;
    for (double e : c.ew) {
        const double x = (e - ef) / 0.2;
        tos += 2.0 / 64 * 0.5 * (1 - std::erf(x));
        dos += 2.0 / 64 * std::exp(-x * x) / (std::sqrt(std::numbers::pi) * 0.2);
    }
    EXPECT_NEAR(r.tos, tos, 1e-13);
    EXPECT_NEAR(r.dos, dos, 1e-12);
    EXPECT_FALSE(r.tos_mismatch || r.dos_mismatch);
}

TEST(BandPass, SpinChannelsShareTheSpinFactor) {
    BandPassCase one(2, 4, 1, 1, sc_band), two(2, 4, 1, 2, sc_band);
    const auto a = one.at(-0.4), b = two.at(-0.4);
    EXPECT_NEAR(a.tos, b.tos, 1e-13);
    EXPECT_NEAR(a.dos, b.dos, 1e-13);
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(two.weights.tos(1, j) + two.weights.tos(2, j), one.weights.tos(1, j), 1e-14);
}

TEST(BandPass, DegenerateBandsShareWeightsOnlyUnderSttr) {
    auto pair = [](const std::array<double, 3>& k, int band, int) { return testing::sc_s_band(k) + 5e-6 * (band - 1); };
    for (int bzint : {0, 1}) {
        BandPassCase c(2, 4, 2, 1, pair);
        c.settings.bzint = bzint;
        const auto r = c.at(-0.2);
        EXPECT_FALSE(r.tos_mismatch || r.dos_mismatch);
        double largest = 0;
        for (int j = 1; j <= 8; ++j) largest = std::max(largest, std::fabs(c.weights.tos(1, j) - c.weights.tos(2, j)));
        if (bzint == 0)
            EXPECT_EQ(largest, 0.0);
        else
            EXPECT_GT(largest, 1e-9);
    }
}

TEST(BandPass, SpinOrbitGroupsSpanBothSpinChannels) {
    // Spin 2 lies 5e-6 above spin 1: one group across the channels with
    // spin-orbit coupling, two groups without.
    auto split = [](const std::array<double, 3>& k, int, int spin) { return testing::sc_s_band(k) + 5e-6 * (spin - 1); };
    for (int norbs : {1, 2}) {
        BandPassCase c(2, 4, 1, 2, split);
        c.settings.bzint = 0;
        c.settings.norbs = norbs;
        const auto r = c.at(-0.2);
        EXPECT_FALSE(r.tos_mismatch || r.dos_mismatch);
        double largest = 0;
        for (int j = 1; j <= 8; ++j) largest = std::max(largest, std::fabs(c.weights.tos(1, j) - c.weights.tos(2, j)));
        if (norbs == 2)
            EXPECT_EQ(largest, 0.0);
        else
            EXPECT_GT(largest, 1e-9);
    }
}

TEST(BandPass, FiniteTemperatureKeepsTheSymmetryAndApproachesTheStep) {
    BandPassCase c(2, 4, 1, 1, sc_band);
    c.settings.temp = 0.05;
    const auto warm = c.at(0.0);
    EXPECT_NEAR(warm.tos, 1.0, 1e-7);
    EXPECT_FALSE(warm.tos_mismatch || warm.dos_mismatch);
    c.settings.temp = 0.0;
    const auto cold = c.at(-0.6);
    c.settings.temp = 1e-4;
    const auto cool = c.at(-0.6);
    EXPECT_NEAR(cool.tos, cold.tos, 1e-6);
    EXPECT_NEAR(cool.dos, cold.dos, 1e-3);
}

TEST(BandPass, MomentTableIsBookedForTheCallOnly) {
    BandPassCase c(2, 4, 1, 1, sc_band);
    c.settings.temp = 0.01;
    engine::MemoryBook book;
    c.at(0.1, 1, &book);
    EXPECT_EQ(book.current(), 0.0);
    EXPECT_DOUBLE_EQ(book.peak(), engine::MemoryBook::megabytes(5.0 * 64 * 8));
    EXPECT_EQ(book.peak_routine(), "<BND_TTRINT> Subroutine");
}

TEST(BandPass, LinesOfTheCall) {
    BandPassCase c(2, 2, 1, 1, sc_band);
    {
        engine::testing::CapturedOutput out;
        c.at(-0.25, 0);
        c.at(-0.25, 1);
        ASSERT_EQ(out.lines().size(), 1u);
        EXPECT_EQ(out.lines()[0].substr(0, 14), " EF,TOS,DOS== ");
        EXPECT_EQ(out.lines()[0].size(), 14u + 14 + 1 + 14 + 1 + 14);
        EXPECT_EQ(out.lines()[0].substr(14, 14), "    -0.2500000");
    }
    // A corner without a point number receives nothing while the totals
    // count its tetrahedron: the check reports it before the level line.
    c.meshes.coarse.map[0] = 0;
    engine::testing::CapturedOutput out;
    const auto r = c.at(0.0, 0);
    EXPECT_TRUE(r.tos_mismatch);
    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 23), " TOS-WEIGHTS MISMATCH :");
    EXPECT_EQ(lines[0].size(), 23u + 14 + 2 + 14);
    EXPECT_EQ(lines[0].substr(23, 14), "     1.0000000");
    EXPECT_EQ(lines[1].substr(0, 23), " DOS-WEIGHTS MISMATCH :");
    EXPECT_EQ(lines[2].substr(0, 14), " EF,TOS,DOS== ");
    // The run's summary keeps count.
    WeightCheckTally tally;
    tally.record(LevelCount{});
    EXPECT_TRUE(tally.summary_line().empty());
    tally.record(r);
    EXPECT_EQ(tally.summary_line(), " Tetrahedron weight checks failed: TOS in 1, DOS in 1 of 2 integrations");
}

TEST(BandPass, MeshesThatCannotBeIntegratedStop) {
    struct Case {
        int ndiv, ndiw;
        const char* text;
    };
    for (const Case k : {Case{2, 3, "is not a multiple of"}, Case{4, 6, "part of the zone would not be integrated"}}) {
        BandPassCase c(k.ndiv, k.ndiw, 1, 1, sc_band);
        const auto s = engine::testing::run_until_stop([&] { c.at(0.0); });
        EXPECT_TRUE(s.stopped);
        EXPECT_NE(s.printed.find(k.text), std::string::npos) << s.printed;
    }
    BandPassCase flat(2, 2, 1, 1, sc_band);
    flat.meshes.coarse.step[2] = flat.meshes.coarse.step[0];
    const auto s = engine::testing::run_until_stop([&] { flat.at(0.0); });
    EXPECT_EQ(s.message, "<TTRINT>:: INTERNAL ERROR: W=0");
    BandPassCase unknown(2, 2, 1, 1, sc_band);
    unknown.settings.bzint = -1;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { unknown.at(0.0); }).stopped);
}

// The chain band e = -cos(2 pi k1) on meshes of N cells along k1: every
// tetrahedron interpolates it linearly along k1 alone, so the count is twice
// the length where the chord line lies below the level and the DOS twice
// the sum of 1 / (N |chord rise|) over the cells it crosses; on a mesh
// energy the mean of the two one-sided values (half a cell's share from
// each cell that ends there).
double chain_band(const std::array<double, 3>& k, int, int) { return -std::cos(2 * std::numbers::pi * k[0]); }

LevelCount chain_reference(int n, double ef) {
    LevelCount r;
    for (int i = 0; i < n; ++i) {
        const double a = chain_band({static_cast<double>(i) / n, 0, 0}, 1, 1);
        const double b = chain_band({static_cast<double>(i + 1) / n, 0, 0}, 1, 1);
        const double lo = std::min(a, b), hi = std::max(a, b);
        if (ef >= hi) r.tos += 2.0 / n;
        else if (ef > lo) r.tos += 2.0 * (ef - lo) / (hi - lo) / n;
        const bool on = std::fabs(ef - lo) < 1e-12 || std::fabs(ef - hi) < 1e-12;  // cos(2 pi k) rounds apart
        if (on) r.dos += 1.0 / (n * (hi - lo));
        else if (ef > lo && ef < hi) r.dos += 2.0 / (n * (hi - lo));
    }
    return r;
}

// Weights meshes refined alike and unlike along the axes: the whole zone is
// integrated (the count and DOS of the chain's chords, and a state filled
// everywhere gives every point the same share), the Fermi level off and on
// a mesh energy (k1 = 1/8 between chords of different slope, 1/4 between
// equal ones, and a level 3e-8 above the latter, where the shifts that part
// coinciding corners lie).
TEST(BandPass, ChainMeshesCountTheWholeZoneOffAndOnMeshEnergies) {
    struct Mesh {
        std::array<int, 3> ndiv, ndiw;
    };
    const Mesh meshes[] = {{{8, 1, 1}, {8, 1, 1}}, {{4, 1, 1}, {8, 2, 2}}, {{4, 1, 1}, {8, 1, 1}},
                           {{4, 2, 1}, {8, 2, 3}}, {{2, 1, 1}, {8, 3, 1}}};
    const double on_eighth = chain_band({1.0 / 8, 0, 0}, 1, 1), on_quarter = chain_band({2.0 / 8, 0, 0}, 1, 1);
    for (const Mesh& m : meshes)
        for (int bzint : {0, 1})
            for (const double ef : {-0.3, on_eighth, on_quarter, on_quarter + 3e-8}) {
                BandPassCase c(m.ndiv, m.ndiw, 1, 1, chain_band);
                c.settings.bzint = bzint;
                const LevelCount r = c.at(ef);
                const LevelCount ref = chain_reference(m.ndiw[0], ef == on_quarter + 3e-8 ? on_quarter : ef);
                const std::string what = std::to_string(m.ndiv[0]) + " " + std::to_string(m.ndiv[1]) + " " +
                                         std::to_string(m.ndiv[2]) + " / " + std::to_string(m.ndiw[0]) + " " +
                                         std::to_string(m.ndiw[1]) + " " + std::to_string(m.ndiw[2]) + " at " +
                                         std::to_string(ef) + " bzint " + std::to_string(bzint);
                EXPECT_NEAR(r.tos, ref.tos, 1e-6) << what;
                EXPECT_NEAR(r.dos, ref.dos, 1e-5 * ref.dos) << what;
                EXPECT_NEAR(c.state_sum(1), r.tos, 1e-9) << what;
                EXPECT_FALSE(r.tos_mismatch || r.dos_mismatch) << what;
                c.at(2.0);
                for (int j = 1; j <= c.weights.points; ++j)
                    EXPECT_NEAR(c.weights.tos(1, j), 2.0 / c.weights.points, 1e-12) << what << " point " << j;
            }
}

// On the simple-cubic band the level -1 is the energy of mesh points where
// several bands of tetrahedra meet: the DOS there is the mean of its values
// just below and just above.
TEST(BandPass, DosOnAMeshEnergyIsTheMeanOfBothSides) {
    for (int n : {4, 8}) {
        BandPassCase c(n, n, 1, 1, sc_band);
        const double ef = testing::sc_s_band({0.25, 0.25, 0.0});
        const double h = 1e-5;
        const double below = c.at(ef - h).dos, above = c.at(ef + h).dos;
        EXPECT_NEAR(c.at(ef).dos, 0.5 * (below + above), 1e-3 * above) << n;
    }
}

TEST(BandPass, PointsAlongLinesReturnTheWeightSums) {
    BandPassCase c(2, 2, 1, 1, sc_band);
    c.meshes.coarse.map[0] = 0;
    c.settings.zone_mode = 2;
    engine::testing::CapturedOutput quiet;
    const auto r = c.at(0.0);
    double sum = 0;
    for (int j = 1; j <= 8; ++j) sum += c.weights.tos(1, j);
    EXPECT_DOUBLE_EQ(r.tos, sum);
    EXPECT_TRUE(r.tos_mismatch);
}

}  // namespace
}  // namespace tetrahedra

