// The polarizability step's order of services and its gates, traced
// through a recording stand-in for the services.

#include "phonon_ptb/polarizability_step.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace phonon_ptb {
namespace {

// Each override appends one line of text to calls, so a test can compare the order and arguments
// of the services with a plain list. add_pair leaves its second and last arguments out of the
// text, and finish_member its second, so a change in those values does not show here.
struct Trace : PolarizabilityServices {
    std::vector<std::string> calls;
    void allocate(char action) override { calls.push_back(std::string("allocate ") + action); }
    void clear_member(int i) override { calls.push_back("clear " + std::to_string(i)); }
    void potential_parameters(int ipan) override { calls.push_back("potpar " + std::to_string(ipan)); }
    void prepare_member(int i, int ipan) override {
        calls.push_back("prepare " + std::to_string(i) + " " + std::to_string(ipan));
    }
    void add_pair(int i, int, int istar, int ik, double) override {
        calls.push_back("pair " + std::to_string(i) + " " + std::to_string(istar) + " " + std::to_string(ik));
    }
    void finish_member(int i, int) override { calls.push_back("finish " + std::to_string(i)); }
    void symmetrise() override { calls.push_back("symmetrise"); }
};

// The expected list fixes the nesting: members outermost, then star vectors, then k-points, with
// symmetrise once after the last member. The selection {0, -1, 3, 0} has the star index running
// fastest, so its second entry, -1, drops (star 2, k 1), while 0 and 3 both keep their pair.
TEST(PolarizabilityStep, RunsEveryMemberOverTheSelectedPairs) {
    // Two star vectors and two k-points; the pair (star 2, k 1) is not selected.
    PolarizabilityStepInput in{2, {0.0, 0.0, 0.0}, 2, 2, 2, {0, -1, 3, 0}, 0.0, nullptr};
    // Two shells let the step run at q = 0; the table in the next test has one shell at q = 0
    // turning it off.
    int lplz = 2, plzstat = 1;
    Trace t;
    const auto run = engine::testing::run_until_stop([&] { PLZ_POLARZ(in, lplz, plzstat, t); });
    ASSERT_FALSE(run.stopped) << run.message;
    const std::vector<std::string> expected = {
        "allocate A", "clear 1", "potpar 1",  "prepare 1 1", "pair 1 1 1", "pair 1 1 2", "pair 1 2 2",
        "finish 1",   "clear 2", "potpar 1",  "prepare 2 1", "pair 2 1 1", "pair 2 1 2", "pair 2 2 2",
        "finish 2",   "symmetrise", "allocate D"};
    EXPECT_EQ(t.calls, expected);
    EXPECT_EQ(lplz, 2);
    EXPECT_EQ(plzstat, 1);
    EXPECT_TRUE(run.printed.empty());
}

// Every case has one star vector, one k-point and the selection {0}, so a computed member has
// exactly one pair. For scheme 2 with one shell, q = 0 and the zone boundary set lplz and plzstat
// to 0 with a note; no shells clears plzstat without one, and stored records leave both as they
// were.
TEST(PolarizabilityStep, GatesByScheme) {
    struct Case {
        const char* what;
        int scheme;
        lattice::Vec3 q;
        int nplz, lplz, plzstat;
        int lplz_after, plzstat_after;
        bool computed;
        const char* note;
    };
    const Case cases[] = {
        {"phonons at q = 0", 2, {0, 0, 0}, 1, 1, 1, 0, 0, false,
         " <PLZ_POLARZ>:: Q-vector is ZERO [G-point]! LPLZ=0 MODE IS USED!"},
        {"phonons on the zone boundary", 2, {0.5, 0, 0}, 2, 1, 1, 0, 0, false,
         " <PLZ_POLARZ>:: Q-vector is ZONE BOUNDARY ! LPLZ=0 MODE IS USED!"},
        {"phonons at q = 0 with two shells", 2, {0, 0, 0}, 7, 2, 1, 2, 1, true, nullptr},
        {"the band-mode scheme at q = 0", 1, {0, 0, 0}, 1, 1, 1, 1, 1, true, nullptr},
        {"no shells", 1, {0.25, 0, 0}, 0, 0, 1, 0, 0, false, nullptr},
        {"stored records", 2, {0.25, 0, 0}, 1, 1, 2, 1, 2, false, nullptr},
        {"an empty set", 3, {0.25, 0, 0}, 0, 2, 1, 2, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream outfile;
        PolarizabilityStepInput in{c.scheme, c.q, c.nplz, 1, 1, {0}, 0.0, &outfile};
        int lplz = c.lplz, plzstat = c.plzstat;
        Trace t;
        const auto run = engine::testing::run_until_stop([&] { PLZ_POLARZ(in, lplz, plzstat, t); });
        ASSERT_FALSE(run.stopped);
        EXPECT_EQ(lplz, c.lplz_after);
        EXPECT_EQ(plzstat, c.plzstat_after);
        // A gated step must not even allocate, so its trace is empty.
        EXPECT_EQ(!t.calls.empty(), c.computed);
        if (c.computed) {
            EXPECT_EQ(t.calls.front(), "allocate A");
            EXPECT_EQ(t.calls.back(), "allocate D");
            // Three calls come once (allocate A, symmetrise, allocate D) and five per member
            // (clear, potpar, prepare, one pair, finish): 38 calls for nplz = 7, and 3 for the
            // empty set.
            EXPECT_EQ(t.calls.size(), 3u + 5u * static_cast<std::size_t>(c.nplz));
        }
        const std::string line = c.note == nullptr ? "" : std::string(c.note) + "\n";
        EXPECT_EQ(run.printed, line);   // the run output first
        EXPECT_EQ(outfile.str(), line); // then the output file
    }
}

}  // namespace
}  // namespace phonon_ptb
