// The older engine's two loops with recording steps: which steps each run
// level reaches, how each end is reported and with which status, the one
// convergence flag shared by the energy and the charge tests, and a step
// the trace gate skips.

#include "scf/scf_loops.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

struct Recorder {
    std::vector<std::string> calls;
    int energy_converges_at = 0;  // 0: never
    int charge_converges_at = 0;
    bool dmft_bound = false;  // the DMFT steps end on their iteration bound
    // Iteration last announced by hub_pot or read_density, the numbered steps that come before the
    // energy in an iteration. It starts at 0, which equals the "never" value, so one of the two
    // has to run before energy() is asked.
    int it = 0;

    // The closure owns a copy of the name, since the parameter is gone by the time the loop calls
    // the step.
    auto note(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
    // Records the call before answering, so the converging iteration also shows "energy" in the
    // list. With energy_converges_at = 2 it answers false in iteration 1 and true in iteration 2.
    bool energy() {
        calls.push_back("energy");
        return it == energy_converges_at;
    }

    FtbLoopSteps ftb() {
        FtbLoopSteps s;
        s.vecgen = note("vecgen");
        s.hub_pot = [this](int i) {
            it = i;
            calls.push_back("hubpot" + std::to_string(i));
        };
        s.bands = note("bands");
        s.optics = note("opt");
        s.chi = note("chi");
        s.dmft = note("dmft");
        s.print_density = note("printden");
        s.energy = [this] { return energy(); };
        // The tight-binding mix returns nothing: in this loop only the energy can signal
        // convergence, whereas the LMTO mix below returns the result of the charge test.
        s.mix = [this](int i) { calls.push_back("mix" + std::to_string(i)); };
        s.dmft_limit_reached = [this] { return dmft_bound; };
        return s;
    }

    LmtLoopSteps lmt() {
        LmtLoopSteps s;
        s.strmsh = note("strmsh");
        s.scrcon = note("scrcon");
        s.ldiagavg_setup = note("ldiag0");
        s.read_density = [this](int i) {
            it = i;
            calls.push_back("read" + std::to_string(i));
        };
        s.full_pot = note("fullpot");
        s.release_density = note("release");
        s.bands = note("bands");
        s.optics = note("opt");
        s.chi = note("chi");
        s.dmft = note("dmft");
        s.full_rho = note("fullrho");
        s.ren_cor = [this](int i) { calls.push_back("rencor" + std::to_string(i)); };
        s.write_potential = note("writepot");
        s.energy = [this] { return energy(); };
        s.charge_transfer = note("chgtrans");
        // The suffix records the flag the loop passes in, and the return value is the charge
        // test's answer. "mix2F" therefore means that the second mixing was entered with the flag
        // false, even when the mixing itself then reports convergence.
        s.mix = [this](int i, bool flag) {
            calls.push_back("mix" + std::to_string(i) + (flag ? "T" : "F"));
            return i == charge_converges_at;
        };
        s.dmft_limit_reached = [this] { return dmft_bound; };
        return s;
    }
};

// One row of a table test, filled by position: run level, iteration bound, then the iterations at
// which energy and charge converge (0 for never). dmft_bound stands last with a default, so that
// only the rows that need it spell it out.
struct Case {
    const char* what;
    int lift, niter, energy_at, charge_at;
    const char* heading;
    engine::StopKind kind;
    std::vector<std::string> calls;
    bool dmft_bound = false;
};

class OlderLoops : public ::testing::Test {
protected:
    void SetUp() override { zivazo::SET_DEFAULTS(run.files); }
    // Runs one row from a fresh Recorder and default files, then compares stop kind, heading and
    // the whole call list. Other members of `run` carry over from row to row, which is why lift is
    // set each time. A failed ASSERT leaves only this function, so the caller's remaining rows
    // still run.
    void check(const Case& c, const std::function<void(Recorder&)>& loop) {
        SetUp();
        rec = Recorder{};
        rec.energy_converges_at = c.energy_at;
        rec.charge_converges_at = c.charge_at;
        rec.dmft_bound = c.dmft_bound;
        run.lift = c.lift;
        Stopped o = run_until_stop([&] { loop(rec); });
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, c.kind) << c.what;
        // The rule of 64 signs and the closing line break are part of the search, so the heading
        // must be a full line directly under the rule; the same words elsewhere in the output do
        // not count.
        EXPECT_NE(o.printed.find(" " + std::string(64, '=') + "\n " + c.heading + "\n"), std::string::npos)
            << c.what << "\n" << o.printed;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        printed = o.printed;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    zivazo::RunState run;
    Recorder rec;
    std::string printed;
};

// One tight-binding iteration up to the energy test. The mixing is left out because a converged
// energy ends the run before it; rows that go on append "mix1" themselves.
const std::vector<std::string> kFtbIteration1{"hubpot1", "bands", "opt", "chi", "dmft", "printden", "energy"};

TEST_F(OlderLoops, TightBindingEndsAsTheRunLevelAndTheEnergySay) {
    // Takes the first list by value and extends the copy, so it1 can be reused by several rows.
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> it1 = then({"vecgen"}, kFtbIteration1);
    const Case cases[] = {
        {"structure only", 1, 5, 0, 0, "No band structure calculation", engine::StopKind::normal, {"vecgen"}},
        {"bands only", 2, 5, 0, 0, "No SCF loop", engine::StopKind::normal,
         {"vecgen", "hubpot1", "bands", "opt", "chi", "dmft"}},
        {"no iterations", 3, 0, 0, 0, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged,
         {"vecgen"}},
        {"energy converges", 3, 5, 2, 0, "Total energy convergence reached", engine::StopKind::normal,
         then(then(it1, {"mix1"}), {"hubpot2", "bands", "opt", "chi", "dmft", "printden", "energy"})},
        {"bound reached", 3, 1, 0, 0, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged,
         then(it1, {"mix1"})},
        // A DMFT step that ran out of iterations leaves the run unconverged
        // although the energy test passes.
        {"energy converges, DMFT bound reached", 3, 5, 1, 0, "Total energy convergence reached",
         engine::StopKind::not_converged, it1, true},
    };
    // The steps are built inside the lambda, after check() has replaced the Recorder and set its
    // convergence points.
    for (const auto& c : cases) check(c, [&](Recorder& r) { SCF_FTBLOOP(run, c.niter, r.ftb()); });
}

TEST_F(OlderLoops, LmtoEndsAsTheRunLevelAndTheFlagSay) {
    const std::vector<std::string> before{"strmsh", "scrcon", "ldiag0"};
    // The calls of LMTO iteration i. Without the mix the list ends at "chgtrans": the charge
    // transfer still runs after an energy that has converged, and only the mixing is dropped.
    auto iteration = [](int i, bool with_mix, const char* mix = "") {
        const std::string n = std::to_string(i);
        std::vector<std::string> v{"read" + n, "fullpot", "release", "bands", "opt", "chi", "dmft", "fullrho",
                                   "rencor" + n, "writepot", "energy", "chgtrans"};
        if (with_mix) v.push_back(mix);
        return v;
    };
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Run level 1 stops before "ldiag0", so its row does not use `before`. Level 2 leaves the
    // first iteration after "dmft", ahead of the new density. With a bound of 2 and no
    // convergence, both iterations mix before the run is reported as not converged.
    const Case cases[] = {
        {"structure only", 1, 5, 0, 0, "No band structure calculation", engine::StopKind::normal, {"strmsh", "scrcon"}},
        {"bands only", 2, 5, 0, 0, "No SCF loop", engine::StopKind::normal,
         join({before, {"read1", "fullpot", "release", "bands", "opt", "chi", "dmft"}})},
        {"no iterations", 3, 0, 0, 0, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged,
         before},
        // The energy test ends the run before the second mixing.
        {"energy converges", 3, 5, 2, 0, "Total energy convergence reached", engine::StopKind::normal,
         join({before, iteration(1, true, "mix1F"), iteration(2, false)})},
        // The charge test ends it after the density file is written.
        {"charge converges", 3, 5, 0, 2, "Charge density convergence reached", engine::StopKind::normal,
         join({before, iteration(1, true, "mix1F"), iteration(2, true, "mix2F")})},
        {"bound reached", 3, 2, 0, 0, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged,
         join({before, iteration(1, true, "mix1F"), iteration(2, true, "mix2F")})},
        {"energy converges, DMFT bound reached", 3, 5, 1, 0, "Total energy convergence reached",
         engine::StopKind::not_converged, join({before, iteration(1, false)}), true},
        {"charge converges, DMFT bound reached", 3, 5, 0, 1, "Charge density convergence reached",
         engine::StopKind::not_converged, join({before, iteration(1, true, "mix1F")}), true},
    };
    for (const auto& c : cases) check(c, [&](Recorder& r) { SCF_LMTLOOP(run, c.niter, r.lmt()); });
}

TEST_F(OlderLoops, StepLinesHeadingsAndMemoryLines) {
    run.lift = 3;
    // Empty step sets are enough here, since the loop prints the start and finish lines itself. An
    // unset energy or mix must not count as converged, or the second iteration, and with it the
    // counts of 2, would be missing.
    Stopped lmt = run_until_stop([&] { SCF_LMTLOOP(run, 2, LmtLoopSteps{}); });
    for (const char* step : {"FullPOT ", "Bands   ", "LmtOpt  ", "LmtChi  ", "DMFT    ", "FullRHO ", "RenCOR  ", "Energy  "}) {
        EXPECT_EQ(count(lmt.printed, "***** " + std::string(step) + " started "), 2) << step;
        EXPECT_EQ(count(lmt.printed, "***** " + std::string(step) + " finished"), 2) << step;
    }
    // The structure steps stand ahead of the iterations, so they appear once although the loop
    // runs twice.
    for (const char* step : {"Strmsh  ", "Scrcon  "}) EXPECT_EQ(count(lmt.printed, "***** " + std::string(step) + " started "), 1);
    EXPECT_NE(lmt.printed.find("\n\n                ITERATION   2\n\n"), std::string::npos) << lmt.printed;
    // The peak in exponent form, 14 wide with 7 digits.
    EXPECT_EQ(count(lmt.printed, "\n Maximum memory allocated (Mbyte) == 0.0000000E+00\n Peak memory reached in "), 2)
        << lmt.printed;

    // Puts the default files back for the second loop; run.lift keeps the 3 set above.
    SetUp();
    Stopped ftb = run_until_stop([&] { SCF_FTBLOOP(run, 1, FtbLoopSteps{}); });
    for (const char* step : {"Vecgen  ", "HubPOT  ", "FTBands ", "FtbOpt  ", "FtbChi  ", "DMFT    ", "Energy  "})
        EXPECT_EQ(count(ftb.printed, "***** " + std::string(step) + " started "), 1) << step;
    EXPECT_EQ(ftb.kind, engine::StopKind::not_converged);
}

// With trace on, "n" at the Energy step leaves the flag as it was (false):
// the energy test passes and the charge test decides.  The skipped step
// prints nothing; the steps after it run.
TEST_F(OlderLoops, ASkippedEnergyStepLeavesTheChargeTestToDecide) {
    // One answer per gated step, in calling order: nine "y" for Strmsh, Scrcon, FullPOT, Bands,
    // LmtOpt, LmtChi, DMFT, FullRHO and RenCOR, then "n" for Energy. A gated step added or removed
    // ahead of Energy shifts the "n" to another step, so this string must change with it.
    std::istringstream answers("y\ny\ny\ny\ny\ny\ny\ny\ny\nn\n");
    // Only the address is kept, so `answers` has to live until the loop has stopped.
    run.terminal = &answers;
    run.trace = true;
    run.lift = 3;
    rec.charge_converges_at = 1;
    rec.energy_converges_at = 1;  // would end the run if the step ran
    Stopped o = run_until_stop([&] { SCF_LMTLOOP(run, 3, rec.lmt()); });
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find(" Charge density convergence reached\n"), std::string::npos) << o.printed;
    // Three blanks: two pad the name to eight characters and one belongs to " started".
    EXPECT_EQ(o.printed.find("***** Energy   started"), std::string::npos) << o.printed;
    // Both tests are set to pass in iteration 1, so the final call shows which decided: an energy
    // stop would have left no mix at all, and "F" shows that the skipped step did not raise the
    // flag.
    EXPECT_EQ(rec.calls.back(), "mix1F");
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "energy"), 0);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "chgtrans"), 1);
}

}  // namespace
}  // namespace devuzu6
