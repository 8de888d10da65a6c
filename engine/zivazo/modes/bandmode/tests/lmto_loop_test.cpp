// The band mode's SCF loop with recording steps: where it stops, which
// steps each run level reaches, and how each end is reported.

#include "bandmode/lmto_loop.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

// Stands in for the real steps: each one set here logs its name in calls, so a test can compare
// the exact order. The callables hold a pointer to this object, which must therefore outlive them
// and stay in place.
struct Recorder {
    std::vector<std::string> calls;
    int energy_converges_at = 0;   // 0: never
    int density_converges_at = 0;
    // Iteration last passed to read_density. The energy step gets no argument and so relies on the
    // density having been read first in the same iteration.
    int it = 0;

    // Steps not set here, such as lmt_opt and dmft, stay as LmtLoopSteps leaves them; a test that
    // needs one sets it on the returned object.
    LmtLoopSteps steps() {
        // The inner lambda keeps its own copy of the name, because the parameter is gone once note
        // returns.
        auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        LmtLoopSteps s;
        s.strmsh = note("strmsh");
        s.scrcon = note("scrcon");
        s.ldiagavg_setup = note("ldiagavg0");
        s.read_density = [this](int i) {
            it = i;
            calls.push_back("read" + std::to_string(i));
        };
        s.full_pot = note("fullpot");
        s.bands = note("bands");
        s.full_rho = note("fullrho");
        s.write_potential = note("writepot");
        s.energy = [this] {
            calls.push_back("energy");
            return it == energy_converges_at;
        };
        // The flag is logged as T or F behind the iteration number, so a first mix with a false
        // flag reads "mix1F". Returning true reports that the density has converged.
        s.mix = [this](int i, bool flag) {
            calls.push_back("mix" + std::to_string(i) + (flag ? "T" : "F"));
            return i == density_converges_at;
        };
        s.write_density = note("writerho");
        return s;
    }
};

class LmtLoop : public ::testing::Test {
protected:
    void SetUp() override { zivazo::SET_DEFAULTS(run.files); }
    // BND_LMTSCF leaves by a stop, also when it converges; run_until_stop turns that into a result
    // holding the kind of stop and the printed text.
    Stopped loop(int niter) {
        auto steps = rec.steps();
        return run_until_stop([&] { BND_LMTSCF(run, niter, steps); });
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    zivazo::RunState run;
    Recorder rec;
};

TEST_F(LmtLoop, EndsAsTheRunLevelAndTheFlagsSay) {
    struct Case {
        const char* what;
        int lift, niter, energy_at, density_at;
        const char* heading;
        engine::StopKind kind;
        std::vector<std::string> calls;
    };
    // The two convergences end at different places. Converged energy in iteration 2 stops right
    // after "energy", with no mix or write. Converged density in iteration 1 still passes through
    // "writerho", so the mixed density is written before the stop.
    const Case cases[] = {
        {"structure only", 1, 5, 0, 0, "No band structure calculation", engine::StopKind::normal, {"strmsh", "scrcon"}},
        {"bands only", 2, 5, 0, 0, "No SCF loop", engine::StopKind::normal,
         {"strmsh", "scrcon", "ldiagavg0", "read1", "fullpot", "bands"}},
        {"no iterations", 3, 0, 0, 0, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged,
         {"strmsh", "scrcon", "ldiagavg0"}},
        {"energy converges", 3, 5, 2, 0, "Total energy convergence reached", engine::StopKind::normal,
         {"strmsh", "scrcon", "ldiagavg0", "read1", "fullpot", "bands", "fullrho", "writepot", "energy", "mix1F",
          "writerho", "read2", "fullpot", "bands", "fullrho", "writepot", "energy"}},
        {"density converges", 3, 5, 0, 1, "Charge density convergence reached", engine::StopKind::normal,
         {"strmsh", "scrcon", "ldiagavg0", "read1", "fullpot", "bands", "fullrho", "writepot", "energy", "mix1F",
          "writerho"}},
        {"bound reached", 3, 2, 0, 0, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged,
         {"strmsh", "scrcon", "ldiagavg0", "read1", "fullpot", "bands", "fullrho", "writepot", "energy", "mix1F",
          "writerho", "read2", "fullpot", "bands", "fullrho", "writepot", "energy", "mix2F", "writerho"}},
    };
    for (const auto& c : cases) {
        // The fixture object is shared by all cases, so the file defaults and the recorder are put
        // back by hand. The convergence points must be set after the recorder is replaced, or they
        // would return to 0.
        SetUp();
        rec = Recorder{};
        rec.energy_converges_at = c.energy_at;
        rec.density_converges_at = c.density_at;
        run.lift = c.lift;
        Stopped o = loop(c.niter);
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, c.kind) << c.what;
        // The heading must stand on a line of its own directly below a rule of 64 equals signs.
        EXPECT_NE(o.printed.find(" " + std::string(64, '=') + "\n " + c.heading + "\n"), std::string::npos)
            << c.what << "\n" << o.printed;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
    }
}

TEST_F(LmtLoop, AnOpticsTaskEndsABandsRunAfterItsStepLines) {
    struct Case {
        const char* what;
        int lift;
        bool task;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"bands run with the task", 2, true, {"bands", "optics"}},
        {"bands run without it", 2, false, {"bands", "optics", "dmft"}},
        {"scf run with the task", 3, true, {"bands", "optics", "dmft", "fullrho"}},
    };
    for (const auto& c : cases) {
        SetUp();
        rec = Recorder{};
        // Lets the run at level 3 end normally within its single iteration; a run at level 2 stops
        // before the mix and does not use it.
        rec.density_converges_at = 1;
        run.lift = c.lift;
        LmtLoopSteps steps = rec.steps();
        // The return value tells the loop whether an optics task was done. At level 2 true ends
        // the run before dmft; at level 3 the run goes on regardless.
        steps.lmt_opt = [&] {
            rec.calls.push_back("optics");
            return c.task;
        };
        steps.dmft = [&] { rec.calls.push_back("dmft"); };
        const Stopped o = run_until_stop([&] { BND_LMTSCF(run, 1, steps); });
        ASSERT_TRUE(o.stopped) << c.what;
        // Keeps the four steps around the optics call, so the case lists need not repeat the
        // others.
        std::vector<std::string> reached;
        for (const std::string& call : rec.calls)
            if (call == "bands" || call == "optics" || call == "dmft" || call == "fullrho") reached.push_back(call);
        EXPECT_EQ(reached, c.calls) << c.what;
        // The step's finished line comes before the run's end.
        const auto finished = o.printed.find("***** LmtOpt   finished");
        // Both positions must be found before they are compared, since npos would make the order
        // test meaningless.
        ASSERT_NE(finished, std::string::npos) << c.what << "\n" << o.printed;
        const auto end = o.printed.find(c.lift <= 2 ? " No SCF loop\n" : " Charge density convergence reached\n");
        ASSERT_NE(end, std::string::npos) << c.what << "\n" << o.printed;
        EXPECT_LT(finished, end) << c.what;
        // A bands run ended by the optics task must give the heading once, not a second time from
        // the usual end.
        EXPECT_EQ(count(o.printed, " No SCF loop\n"), c.lift <= 2 ? 1 : 0) << c.what;
    }
}

TEST_F(LmtLoop, EveryStepHasItsLinesAndEveryIterationItsHeadingAndMemory) {
    run.lift = 3;
    // Neither convergence point is set, so both iterations run in full and the lines of a step
    // inside the loop appear twice.
    Stopped o = loop(2);
    // Names are padded to eight characters, the width of the printed column; "Response" fills it.
    // Several of these steps have no callable from the recorder, yet their lines are still
    // expected.
    const char* steps[] = {"FullPOT ", "Bands   ", "LmtOpt  ", "DMFT    ", "LmtHiQ  ", "LmtTop  ",
                           "FullRHO ", "RenCOR  ", "Response", "Energy  "};
    for (const char* step : steps) {
        EXPECT_EQ(count(o.printed, "***** " + std::string(step) + " started "), 2) << step;
        EXPECT_EQ(count(o.printed, "***** " + std::string(step) + " finished"), 2) << step;
    }
    // Strmsh runs before the iterations, hence one line for the whole run.
    EXPECT_EQ(count(o.printed, "***** Strmsh   started "), 1);
    EXPECT_NE(o.printed.find("\n\n                ITERATION   2\n\n"), std::string::npos) << o.printed;
    EXPECT_EQ(count(o.printed, " Maximum memory allocated (Mbyte) =="), 2);
}

}  // namespace
}  // namespace bandmode
