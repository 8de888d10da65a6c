// The flex mode's tight-binding and LMTO passes with recording steps: where
// each run code and run level ends them, and what a full pass prints.

#include "bandmode/flex_pass.h"

#include "engine/testing/run_until_stop.h"
#include "runcontrol/print_heading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

// Supplies every step of the tight-binding pass with a function that only logs its name, so a test
// can compare the order of calls. The functions hold a pointer to this object, which must stay in
// place and outlive the steps.
struct Recorder {
    std::vector<std::string> calls;
    bool flex_ends_run = false;  // the FLEX step's own end after a task at run level 2
    // Read only when flex_ends_run is set, and must then point to the run state of the case.
    zivazo::RunState* run = nullptr;

    FtbFlexPassSteps steps() {
        // The name is copied into the returned function, because the argument no longer exists
        // when the pass calls it.
        auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        FtbFlexPassSteps s;
        s.vecg_alloc = note("alloc");
        s.setchi = note("setchi");
        s.setloc = note("setloc");
        s.vecgen = note("vecgen");
        s.hubpot = note("hubpot");
        s.mixden = note("mixden");
        s.ftbands = note("ftbands");
        s.dmft = note("dmft");
        s.ftbchi = note("ftbchi");
        // The name is logged before the run may end, so "flex" is in the list even when
        // PRINT_HEADING does not return.
        s.flex = [this] {
            calls.push_back("flex");
            if (flex_ends_run) zivazo::PRINT_HEADING(*run, "No SCF loop");
        };
        s.vecg_free = note("free");
        return s;
    }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(FtbFlexPass, EndsAsTheRunCodeAndTheRunLevelSay) {
    const std::vector<std::string> full = {"alloc",   "setchi", "setloc", "vecgen", "hubpot", "mixden",
                                           "ftbands", "dmft",   "ftbchi", "flex",   "free"};
    struct Case {
        const char* what;
        int task, lift;
        bool flex_ends;
        const char* heading;
        std::vector<std::string> calls;
    };
    // Run codes 2 and 3 end the pass after setchi and setloc whatever the level, and level 1 ends
    // it after vecgen. The other cases reach flex. In the last one the run ends inside that step,
    // so "free" is missing from its list.
    const Case cases[] = {
        {"file set-up run", 2, 3, false, "Stopped", {"alloc", "setchi"}},
        {"local run", 3, 3, false, "Stopped", {"alloc", "setchi", "setloc"}},
        {"structure only", 1, 1, false, "No band structure calculation", {"alloc", "setchi", "setloc", "vecgen"}},
        {"susceptibility run", 1, 2, false, "Stopped", full},
        {"self-energy run at level 3", 4, 3, false, "Stopped", full},
        {"self-energy run ended by its step", 4, 2, true, "No SCF loop",
         {"alloc", "setchi", "setloc", "vecgen", "hubpot", "mixden", "ftbands", "dmft", "ftbchi", "flex"}},
    };
    // Run state and recorder are new for each case, so neither calls nor files settings carry
    // over.
    for (const Case& c : cases) {
        zivazo::RunState run;
        zivazo::SET_DEFAULTS(run.files);
        run.lift = c.lift;
        Recorder rec;
        rec.run = &run;
        rec.flex_ends_run = c.flex_ends;
        const FtbFlexPassSteps steps = rec.steps();
        const Stopped o = run_until_stop([&] { FLX_FTBSCF(run, c.task, steps); });
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::normal) << c.what;
        // The heading is matched together with the rule of 64 equals signs above it, so the same
        // words elsewhere in the output would not do.
        EXPECT_NE(o.printed.find(" " + std::string(64, '=') + "\n " + c.heading + "\n"), std::string::npos)
            << c.what << "\n" << o.printed;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        // The memory lines belong to the pass's own end alone.
        EXPECT_EQ(count(o.printed, " Maximum memory allocated (Mbyte) =="), c.calls == full ? 1 : 0) << c.what;
    }
}

TEST(FtbFlexPass, EveryStepHasItsLinesInOrder) {
    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    // Level 3 with run code 4 takes the pass through all its steps, as in the table above, so
    // every name below gets its two lines.
    run.lift = 3;
    Recorder rec;
    rec.run = &run;
    const FtbFlexPassSteps steps = rec.steps();
    const Stopped o = run_until_stop([&] { FLX_FTBSCF(run, 4, steps); });
    // Position from which the next step is searched. It moves to the finished line of the step
    // just found, so a step that starts before its predecessor has finished is not found and the
    // test fails.
    std::size_t at = 0;
    for (const char* step : {"SetChi  ", "SetLoc  ", "Vecgen  ", "HubPOT  ", "FTBands ", "DMFT    ", "FtbChi  ", "FLEX    "}) {
        const auto started = o.printed.find("***** " + std::string(step) + " started ", at);
        const auto finished = o.printed.find("***** " + std::string(step) + " finished", at);
        ASSERT_NE(started, std::string::npos) << step << "\n" << o.printed;
        ASSERT_NE(finished, std::string::npos) << step;
        // Both searches begin at the same position, so finding the two lines does not yet prove
        // their order.
        EXPECT_LT(started, finished) << step;
        at = finished;
    }
}

// The LMTO pass: the band mode's steps of one iteration between the file
// and local steps and the chi and FLEX steps; the band mode's later steps
// (optics, density, energy, mixing) are never called.
struct LmtRecorder {
    std::vector<std::string> calls;
    bool flex_ends_run = false;
    zivazo::RunState* run = nullptr;

    // As with the other recorder, the functions point back to this object, not to the returned
    // steps, so returning those by value is harmless while the recorder lives.
    LmtFlexPassSteps steps() {
        auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        LmtFlexPassSteps s;
        s.setchi = note("setchi");
        s.setloc = note("setloc");
        // A reference, so that the assignments below land in s.loop and not in a copy.
        LmtLoopSteps& l = s.loop;
        l.strmsh = note("strmsh");
        l.scrcon = note("scrcon");
        l.ldiagavg_setup = note("ldiagavg");
        // The iteration number goes into the log: "read1" in the expected list shows that the
        // density is read for iteration 1, and a second iteration would add "read2".
        l.read_density = [this](int it) { calls.push_back("read" + std::to_string(it)); };
        l.full_pot = note("fullpot");
        l.release_density = note("release");
        l.bands = note("bands");
        l.dmft = note("dmft");
        // The list holds addresses because a list of the members themselves would hold copies, and
        // the assignment has to reach the originals. No expected list contains "later", so a call
        // to any of these steps fails the comparison.
        for (auto* later : {&l.lmt_hiq, &l.lmt_top, &l.full_rho, &l.ren_cor, &l.write_potential, &l.energy_history,
                            &l.write_density})
            *later = note("later");
        // This step and energy return a bool, so they cannot share the plain logging function;
        // they log the same "later".
        l.lmt_opt = [this] {
            calls.push_back("later");
            return false;
        };
        l.energy = [this] {
            calls.push_back("later");
            return true;
        };
        s.lmtchi = note("lmtchi");
        s.flex = [this] {
            calls.push_back("flex");
            if (flex_ends_run) zivazo::PRINT_HEADING(*run, "No SCF loop");
        };
        return s;
    }
};

TEST(LmtFlexPass, EndsAsTheRunCodeAndTheRunLevelSay) {
    const std::vector<std::string> full = {"setchi",  "setloc",  "strmsh", "scrcon", "ldiagavg", "read1",
                                           "fullpot", "release", "bands",  "dmft",   "lmtchi",   "flex"};
    struct Case {
        const char* what;
        int task, lift;
        bool flex_ends;
        const char* heading;
        std::vector<std::string> calls;
    };
    // The stops follow the tight-binding pass, except that level 1 ends after scrcon. No release
    // step follows flex here, so a run ended by flex logs the same calls as a complete one.
    const Case cases[] = {
        {"file set-up run", 2, 3, false, "Stopped", {"setchi"}},
        {"local run", 3, 3, false, "Stopped", {"setchi", "setloc"}},
        {"structure only", 1, 1, false, "No band structure calculation", {"setchi", "setloc", "strmsh", "scrcon"}},
        {"susceptibility run", 1, 2, false, "Stopped", full},
        {"self-energy run at level 3", 4, 3, false, "Stopped", full},
        {"self-energy run ended by its step", 4, 2, true, "No SCF loop", full},
    };
    for (const Case& c : cases) {
        zivazo::RunState run;
        zivazo::SET_DEFAULTS(run.files);
        run.lift = c.lift;
        LmtRecorder rec;
        rec.run = &run;
        rec.flex_ends_run = c.flex_ends;
        const LmtFlexPassSteps steps = rec.steps();
        const Stopped o = run_until_stop([&] { FLX_LMTSCF(run, c.task, steps); });
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::normal) << c.what;
        EXPECT_NE(o.printed.find(" " + std::string(64, '=') + "\n " + c.heading + "\n"), std::string::npos)
            << c.what << "\n" << o.printed;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        // The call list alone cannot tell the two endings apart, so flex_ends decides: when flex
        // ends the run, the pass does not reach the point where it prints the memory lines.
        const bool own_end = c.calls == full && !c.flex_ends;
        EXPECT_EQ(count(o.printed, " Maximum memory allocated (Mbyte) =="), own_end ? 1 : 0) << c.what;
        // One pass: no iteration heading.
        EXPECT_EQ(o.printed.find("ITERATION"), std::string::npos) << c.what;
    }
}

TEST(LmtFlexPass, EveryStepHasItsLinesInOrder) {
    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    // Run code 1 would end after scrcon at level 1; level 3 lets it go on to flex.
    run.lift = 3;
    LmtRecorder rec;
    rec.run = &run;
    const LmtFlexPassSteps steps = rec.steps();
    const Stopped o = run_until_stop([&] { FLX_LMTSCF(run, 1, steps); });
    std::size_t at = 0;
    for (const char* step : {"SetChi  ", "SetLoc  ", "Strmsh  ", "Scrcon  ", "FullPOT ", "Bands   ", "DMFT    ",
                             "LmtChi  ", "FLEX    "}) {
        const auto started = o.printed.find("***** " + std::string(step) + " started ", at);
        const auto finished = o.printed.find("***** " + std::string(step) + " finished", at);
        ASSERT_NE(started, std::string::npos) << step << "\n" << o.printed;
        ASSERT_NE(finished, std::string::npos) << step;
        EXPECT_LT(started, finished) << step;
        // Carrying the position forward makes the list an ordered check: with Bands ahead of
        // FullPOT, for example, the search for Bands would begin after its start line and fail.
        at = finished;
    }
}

}  // namespace
}  // namespace bandmode
