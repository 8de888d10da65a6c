#include "flex/ftb_frame.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace flex {
namespace {

// One band of constant DOS 1 per Ry on -1..1 holding two electrons: the count
// below mu is mu + 1, so the level of a count n is n - 1 exactly.
tetrahedra::TrialCount flat_band(double mu) { return {std::clamp(mu + 1.0, 0.0, 2.0), 1.0}; }

struct Seen {
    std::vector<int> frequencies;  // the frequency argument of every count
    std::string velocities;        // "BND" or "VUR"
    double velocity_chem = 0.0;
    BandWindow in_step;
};

FtbFrame frame(int scheme, int kfrm, Seen& seen) {
    FtbFrame f;
    f.hub_scheme = scheme;
    f.kfrm = kfrm;
    f.electrons = 1.2;
    f.fill = 0.6;
    f.frequency = 5;
    f.count = [&seen](double mu, int w) {
        seen.frequencies.push_back(w);
        return flat_band(mu);
    };
    f.lattice_velocities = [&seen](double chem) { seen.velocities = "BND", seen.velocity_chem = chem; };
    f.dmft_velocities = [&seen](double chem) { seen.velocities = "VUR", seen.velocity_chem = chem; };
    f.joined_window = [](double) { return BandWindow{3, 9, 7}; };
    return f;
}

// The chemical potential of every scheme and Fermi option against the exact
// level of the flat band.  "Keep" evaluates the given chem once and leaves
// it, in every search: for the interval search too, although its first
// interval [chem, chem + 0.8] brackets the level here.
TEST(FtbFrame, ChemicalPotentialBySchemeAndFermiOption) {
    const double start = 0.05;
    struct Case {
        int scheme, kfrm;
        double chem;      // the exact result
        double tol;
        int evaluations;  // -1: any number above 1
        int frequency;    // the frequency argument of the counts
        const char* velocities;
    };
    const Case cases[] = {
        {0, 0, 0.2, 1e-9, -1, 0, "BND"},   {1, 1, 0.2, 1e-9, -1, 0, "BND"},    // the lattice count ignores fill
        {2, 2, start, 0.0, 1, 0, "BND"},   {3, 0, 0.2, 1e-5, -1, 0, "VUR"},
        {5, 1, -0.4, 1e-5, -1, 0, "VUR"},  {3, 2, start, 0.0, 1, 0, "VUR"},
        {4, 0, 0.2, 1e-5, -1, 5, "VUR"},   {4, 1, -0.4, 1e-5, -1, 5, "VUR"},
        {4, 2, start, 0.0, 1, 5, "VUR"},   {6, 0, start, 0.0, 0, 0, "VUR"},   // no search at all
        {0, 7, start, 0.0, 0, 0, "BND"},   {5, -1, start, 0.0, 0, 0, "VUR"},  // an unknown option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " kfrm " + std::to_string(c.kfrm));
        Seen seen;
        double chem = start;
        BandWindow lattice{1, 12, 12};
        const auto out = engine::testing::run_until_stop(
            [&] { run_in_ftb_frame(frame(c.scheme, c.kfrm, seen), "TEST", chem, lattice, [] {}); });
        EXPECT_FALSE(out.stopped) << out.message;
        EXPECT_NEAR(chem, c.chem, c.tol);
        if (c.evaluations >= 0)
            EXPECT_EQ(static_cast<int>(seen.frequencies.size()), c.evaluations);
        else
            EXPECT_GT(seen.frequencies.size(), 1u);
        for (int w : seen.frequencies) EXPECT_EQ(w, c.frequency);
        EXPECT_EQ(seen.velocities, c.velocities);
        EXPECT_EQ(seen.velocity_chem, chem);
    }
}

// The step sees the joined-set window at the searched level; the lattice
// window is back afterwards.
TEST(FtbFrame, StepSeesTheJoinedWindowAndTheLatticeWindowComesBack) {
    Seen seen;
    FtbFrame f = frame(0, 0, seen);
    double asked = 0.0;
    f.joined_window = [&asked](double chem) {
        asked = chem;
        return BandWindow{3, 9, 7};
    };
    double chem = 0.0;
    BandWindow lattice{1, 12, 12};
    BandWindow during;
    run_in_ftb_frame(f, "TEST", chem, lattice, [&] { during = lattice; });
    EXPECT_NEAR(asked, 0.2, 1e-9);
    EXPECT_EQ(during.first, 3);
    EXPECT_EQ(during.last, 9);
    EXPECT_EQ(during.count, 7);
    EXPECT_EQ(lattice.first, 1);
    EXPECT_EQ(lattice.last, 12);
    EXPECT_EQ(lattice.count, 12);
}

TEST(FtbFrame, NonFiniteChemicalPotentialStopsNamingTheStep) {
    Seen seen;
    FtbFrame f = frame(0, 2, seen);
    double chem = std::numeric_limits<double>::quiet_NaN();
    BandWindow lattice;
    bool ran = false;
    const auto out = engine::testing::run_until_stop([&] { run_in_ftb_frame(f, "FLX_FTBFLX", chem, lattice, [&] { ran = true; }); });
    ASSERT_TRUE(out.stopped);
    const std::string all = out.printed + out.message;
    EXPECT_NE(all.find("FLX_FTBFLX"), std::string::npos) << all;
    EXPECT_NE(all.find("not finite"), std::string::npos) << all;
    EXPECT_FALSE(ran);
}

// A search that finds no level stops naming the step: a count that never
// reaches the target (the flat band's two electrons against five), in
// each searching scheme; and a count that jumps across the target (0.5
// below mu = 0.2, 1.5 above) closes its bracket on the jump, which is the
// level for the lattice count, but not for the Matsubara and real-axis
// counts (ima, rea), which have no jump of their own.
TEST(FtbFrame, ASearchThatFindsNoLevelStops) {
    struct Case {
        int scheme;
        double electrons;
        bool jump;
        bool stops;
    };
    for (const Case& c : {Case{0, 5.0, false, true}, Case{3, 5.0, false, true}, Case{5, 5.0, false, true},
                          Case{0, 1.2, true, false}, Case{3, 1.2, true, true}, Case{5, 1.2, true, true}}) {
        SCOPED_TRACE(std::to_string(c.scheme) + (c.jump ? " jump" : " unreachable"));
        Seen seen;
        FtbFrame f = frame(c.scheme, 0, seen);
        f.electrons = c.electrons;
        if (c.jump) f.count = [](double mu, int) { return tetrahedra::TrialCount{mu < 0.2 ? 0.5 : 1.5, 0.0}; };
        double chem = 0.05;
        BandWindow lattice;
        bool ran = false;
        const auto out =
            engine::testing::run_until_stop([&] { run_in_ftb_frame(f, "CHI_FTBCHI", chem, lattice, [&] { ran = true; }); });
        EXPECT_EQ(out.stopped, c.stops) << out.message << "\n" << out.printed;
        EXPECT_EQ(ran, !c.stops);
        if (c.stops)
            EXPECT_NE(out.printed.find("Terminated in <CHI_FTBCHI>:\nThe chemical-potential search for "), std::string::npos)
                << out.printed;
        else
            EXPECT_NEAR(chem, 0.2, 1e-9);
    }
}

}  // namespace
}  // namespace flex
