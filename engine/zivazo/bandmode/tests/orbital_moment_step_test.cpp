// The orbital-moment step's entry: runs without spin-orbit coupling pass
// through untouched, and a semicore panel with more tail energies than the
// valence panel is refused before any work array is charged or a record
// read (the radial functions are held for the first panel's count only).

#include "bandmode/orbital_moment_step.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <sstream>

namespace bandmode {
namespace {

struct Fixture {
    density::Layout layout;
    density::ValenceInputs valence;
    engine::MemoryBook book;
    int polls = 0, reads = 0;
    std::ostringstream log;
    OrbitalMomentStep step;

    Fixture(int norbs, std::vector<int> nkap) {
        layout.NATOM = 1;
        layout.NSORT = 1;
        layout.NSPIN = 2;
        layout.NORBS = norbs;
        layout.IS = {0};
        valence.layout = &layout;
        valence.NKAP = std::move(nkap);
        valence.book = &book;
        valence.check_abort = [this] { ++polls; };
        valence.records = [this](long long) {
            ++reads;
            return density::BandRecord{};
        };
        step.valence = &valence;
        step.log = &log;
    }
};

TEST(OrbitalMomentStep, WithoutSpinOrbitCouplingNothingIsDone) {
    Fixture f(1, {2, 1});
    const auto r = engine::testing::run_until_stop([&] { ORBMAG(f.step); });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(f.polls, 1);  // the abort poll comes first, always
    EXPECT_EQ(f.reads, 0);
    EXPECT_TRUE(f.log.str().empty());
    EXPECT_EQ(f.book.peak(), 0.0);
}

TEST(OrbitalMomentStep, ALaterPanelWithMoreTailEnergiesIsRefused) {
    for (const std::vector<int>& nkap : {std::vector<int>{1, 2}, std::vector<int>{2, 1, 3}, std::vector<int>{0, 1}}) {
        Fixture f(2, nkap);
        const auto r = engine::testing::run_until_stop([&] { ORBMAG(f.step); });
        ASSERT_TRUE(r.stopped);
        EXPECT_EQ(r.kind, engine::StopKind::fatal);
        const std::string later = std::to_string(nkap.size()), count = std::to_string(nkap.back()),
                          first = std::to_string(nkap.front());
        EXPECT_NE(r.printed.find("Terminated in <ORBMAG>:"), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find("Energy panel " + later + " has " + count + " tail energies, more than the " + first +
                                 " of the first panel."),
                  std::string::npos)
            << r.printed;
        EXPECT_EQ(f.reads, 0);
        EXPECT_TRUE(f.log.str().empty());
        EXPECT_EQ(f.book.peak(), 0.0);
        EXPECT_EQ(f.book.current(), 0.0);
    }
}

}  // namespace
}  // namespace bandmode
