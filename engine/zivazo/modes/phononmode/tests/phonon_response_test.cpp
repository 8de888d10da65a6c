// The phonon mode's response run with recording steps: what a build that
// lacks steps says, which steps each run level reaches, the iteration
// banners and step lines, how each end is reported, and the reading of the
// q-point label and the upper frequency.

#include "phononmode/phonon_response.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace phononmode {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

// Drives PHN_RESPONSE with steps that do no physics but log their names, so that the order of the
// stages, the printed text and the kind of stop can be compared with fixed expectations. A
// recorder hands out the full set of steps, a test removes some or sets the run level and mode,
// and the fixture runs the pass until it stops and returns what was caught. The log and the
// frequencies are shared by the steps of one recorder, so it is cleared before each case of a
// table. The last two tests call the field readers directly.
struct Recorder {
    std::vector<std::string> calls;
    // Compared with the iteration number given to update; iterations count from 1, so 0 matches
    // none of them.
    int converges_at = 0;  // 0: never
    // Filled by both the weights and the band pass, in call order. A run of two iterations leaves
    // three entries: one from the weights and two from the band pass.
    std::vector<double> omegas;

    // The steps hold a pointer to this recorder, so it must outlive them and stay where it is. A
    // copied recorder would not receive the calls of steps made from the first one.
    PhononResponseSteps steps() {
        // The inner lambda keeps its own copy of the name, since the parameter is gone by the time
        // the step runs.
        auto note = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        PhononResponseSteps s;
        s.structure_constants = note("strmsh");
        s.screening_constants = note("scrcon");
        s.q_mesh = [this](int iq) { calls.push_back("qmesh" + std::to_string(iq)); };
        s.displacements = [this](int iq) { calls.push_back("symnuc" + std::to_string(iq)); };
        s.ground_density = note("rho");
        s.full_potential = note("fulpot");
        s.release_density = note("release");
        s.bands = note("bands");
        s.dmft = note("dmft");
        s.full_rho = note("fullrho");
        s.ren_cor = note("rencor");
        s.chemical_potential = note("mu");
        s.band_counts = note("counts");
        s.weights = [this](double w) {
            calls.push_back("chitet");
            omegas.push_back(w);
        };
        s.polarizability = note("polarz");
        s.response_start = note("start");
        s.starting_gradients = note("inidro");
        // Called twice in an iteration, so the log entry carries both arguments: "mix2.1" opens
        // iteration 2 and "mix2.2" comes just before "update2".
        s.mix = [this](int i, int mode) { calls.push_back("mix" + std::to_string(i) + "." + std::to_string(mode)); };
        s.iteration_ground_state = note("ground");
        s.potential = [this](int i) { calls.push_back("delpot" + std::to_string(i)); };
        s.band_pass = [this](double w) {
            calls.push_back("delbnd");
            omegas.push_back(w);
        };
        s.core = note("lrtcor");
        s.screening = note("scrpot");
        s.dynamical_matrix = note("dynmat");
        s.result_files = note("files");
        // The return value ends the loop when true. The call is logged first, so the converging
        // iteration still shows its update.
        s.update = [this](int i) {
            calls.push_back("update" + std::to_string(i));
            return i == converges_at;
        };
        // Leaves no entry in the log, so the expected call lists cannot show it; its effect is
        // seen in the iteration banner, which prints (0, 0, 1).
        s.qpoint = [] { return std::array<double, 3>{0.0, 0.0, 1.0}; };
        return s;
    }
};

class PhononResponse : public ::testing::Test {
protected:
    // The test framework runs this once per test, so the tests that loop over a table call it
    // again themselves before each case.
    void SetUp() override { zivazo::SET_DEFAULTS(run.files); }
    Stopped response(const PhononResponseValues& v, const PhononResponseSteps& s) {
        return run_until_stop([&] { PHN_RESPONSE(run, v, s); });
    }
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    zivazo::RunState run;
    Recorder rec;
};

// A build that lacks steps runs the stages whose steps are all there and
// stops before the first stage that lacks one, naming every missing step
// from that stage on; a run level that ends the run earlier needs none of
// them.
TEST_F(PhononResponse, StopsAtTheFirstStageThatLacksAStepNamingEveryMissingOne) {
    // The trailing 1 is the q-point number read from QVEC = "1" below, which the mesh and
    // displacement steps receive.
    const std::vector<std::string> structure{"strmsh", "scrcon", "qmesh1", "symnuc1"};
    struct Case {
        const char* what;
        // Applied in order to a fresh full set, so a case can clear single steps or, as the first
        // one does, replace the whole set with an empty one.
        std::vector<std::function<void(PhononResponseSteps&)>> drop;
        int lift;
        const char* message;  // empty: no stop for a missing step
        std::vector<std::string> calls;
    };
    // The expected calls show where the stages divide. With the starting gradients missing,
    // "start" is not logged although that step is bound, so the two share a stage; with only the
    // q-point missing, "inidro" is logged but "mix1.1" is not, so the q-point belongs to the
    // iteration stage. Missing steps of later stages, such as MIXDBRD, are still named in the
    // message.
    const Case cases[] = {
        {"nothing bound",
         {[](PhononResponseSteps& s) { s = PhononResponseSteps{}; }},
         4,
         "internal error: <PHN_RESPONSE>: the phonon response pass was bound without: StrMsh, ScrCon, DelStr "
         "(BZMESH, DELMSW), DelStr (SYMNUC, QVECTOR), the ground-state density, FulPot, the release of the "
         "ground-state density, Bands, DMFT, FullRHO, RenCOR, the chemical potential of the ground state, the band "
         "counts, ChiTet, PolarZ, the response start (first-order files, LRT_DROINIT, LRT_NEWDRO/LRT_NEWDPS), "
         "PHN_INIDRO/PHN_INIDPS/PHN_INIDSV, MIXDBRD, the ground state of each iteration, DelPot, DelBnd "
         "(PHN_DELBND), LrtCor, ScrPot, DynMat (BNDMAT, PHN_DYNEIG), WRIPHN/WRIEPI, LRT_NEWDRO/LRT_NEWDPS, the "
         "current q-point.",
         {}},
        {"the ground state and the pass lacking",
         {[](PhononResponseSteps& s) { s.ground_density = nullptr; },
          [](PhononResponseSteps& s) { s.band_pass = nullptr; },
          [](PhononResponseSteps& s) { s.dynamical_matrix = nullptr; }},
         4,
         "internal error: <PHN_RESPONSE>: the phonon response pass was bound without: the ground-state density, "
         "DelBnd (PHN_DELBND), DynMat (BNDMAT, PHN_DYNEIG).",
         structure},
        {"the polarizability lacking", {[](PhononResponseSteps& s) { s.polarizability = nullptr; }}, 4,
         "internal error: <PHN_RESPONSE>: the phonon response pass was bound without: PolarZ.",
         {"strmsh", "scrcon", "qmesh1", "symnuc1", "rho", "fulpot", "release", "bands", "dmft", "fullrho", "rencor",
          "mu", "counts", "chitet"}},
        {"the start of the response files lacking",
         {[](PhononResponseSteps& s) { s.starting_gradients = nullptr; },
          [](PhononResponseSteps& s) { s.mix = nullptr; }},
         4,
         "internal error: <PHN_RESPONSE>: the phonon response pass was bound without: "
         "PHN_INIDRO/PHN_INIDPS/PHN_INIDSV, MIXDBRD.",
         {"strmsh", "scrcon", "qmesh1", "symnuc1", "rho", "fulpot", "release", "bands", "dmft", "fullrho", "rencor",
          "mu", "counts", "chitet", "polarz"}},
        {"the last stage lacking a step", {[](PhononResponseSteps& s) { s.qpoint = nullptr; }}, 4,
         "internal error: <PHN_RESPONSE>: the phonon response pass was bound without: the current q-point.",
         {"strmsh", "scrcon", "qmesh1", "symnuc1", "rho", "fulpot", "release", "bands", "dmft", "fullrho", "rencor",
          "mu", "counts", "chitet", "polarz", "start", "inidro"}},
        {"a run level that ends before the missing step", {[](PhononResponseSteps& s) { s.band_pass = nullptr; }}, 1,
         "", structure},
    };
    for (const auto& c : cases) {
        SetUp();
        rec = Recorder{};
        run.lift = c.lift;
        // A new set is built for each case, so steps dropped by one case are back for the next.
        PhononResponseSteps s = rec.steps();
        for (const auto& drop : c.drop) drop(s);
        PhononResponseValues v;
        v.QVEC = "1";
        Stopped o = response(v, s);
        // A run that reaches its end also counts as stopped, with kind normal, so this holds for
        // complete and incomplete sets alike; the fields read below describe that stop.
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        // Tests the first character: an empty message marks the case that must end normally
        // because its run level stops after the structure stage.
        if (*c.message) {
            EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.what;
            EXPECT_EQ(o.message, c.message) << c.what;
        } else {
            EXPECT_EQ(o.kind, engine::StopKind::normal) << c.what << ": " << o.message;
        }
        // Only the steps of the stages that started show their lines.
        const auto ran = [&](const char* call) { return std::find(c.calls.begin(), c.calls.end(), call) != c.calls.end(); };
        EXPECT_EQ(o.printed.find("***** StrMsh") != std::string::npos, ran("strmsh")) << c.what << "\n" << o.printed;
        EXPECT_EQ(o.printed.find("***** FulPot") != std::string::npos, ran("fulpot")) << c.what << "\n" << o.printed;
    }
    // An empty set lacks all 27 steps, the same number as the names in the first case's message. A
    // step added to the set has to be added to the recorder as well, or the next check finds it
    // missing.
    EXPECT_EQ(missing_phonon_steps(PhononResponseSteps{}).size(), 27u);
    EXPECT_TRUE(missing_phonon_steps(rec.steps()).empty());
}

// The call lists are built on one another, as each higher run level repeats the stages of the one
// below and goes on. Levels 1 to 3 end after the structure, the ground state and the weights;
// level 4 goes on to the iterations.
TEST_F(PhononResponse, EndsAsTheRunLevelTheDensityAndTheModeSay) {
    const std::vector<std::string> ground{"strmsh", "scrcon", "qmesh3", "symnuc3", "rho", "fulpot", "release",
                                          "bands",  "dmft"};
    std::vector<std::string> prepared = ground;
    for (const char* c : {"fullrho", "rencor", "mu", "counts", "chitet"}) prepared.emplace_back(c);
    std::vector<std::string> started = prepared;
    for (const char* c : {"polarz", "start", "inidro"}) started.emplace_back(c);
    auto iteration = [](int i) {
        const std::string n = std::to_string(i);
        return std::vector<std::string>{"mix" + n + ".1", "ground", "delpot" + n, "delbnd", "lrtcor", "scrpot",
                                        "dynmat", "files", "mix" + n + ".2", "update" + n};
    };
    // The start takes 17 calls (9 for the ground state, 5 up to the weights, 3 to start the
    // response) and each iteration adds 10, so with(2) holds 37 entries.
    auto with = [&](int n) {
        std::vector<std::string> calls = started;
        for (int i = 1; i <= n; ++i)
            for (const std::string& c : iteration(i)) calls.push_back(c);
        return calls;
    };
    // Takes the first four entries of the ground list, so structure calls must stay at its front.
    std::vector<std::string> structure(ground.begin(), ground.begin() + 4);
    struct Case {
        const char* what;
        int lift, niter, converges_at, mode;
        const char* heading;
        engine::StopKind kind;
        std::vector<std::string> calls;
    };
    // The same heading can go with different kinds: running out of iterations is not_converged in
    // mode 1, but normal in modes 4 and 5, and also normal in mode 1 when niter is 0 and no
    // iteration was asked for. The converging case stops at iteration 2 although niter allows 5.
    const Case cases[] = {
        {"structure only", 1, 5, 0, 1, "No band structure calculation", engine::StopKind::normal, structure},
        {"ground state only", 2, 5, 0, 1, "No Phonon Spectrum Calculation", engine::StopKind::normal, ground},
        {"weights only", 3, 5, 0, 1, "No SCF-loop", engine::StopKind::normal, prepared},
        {"no iterations asked", 4, 0, 0, 1, "Number of iterations exceeded", engine::StopKind::normal, started},
        {"converges", 4, 5, 2, 1, "Density convergence reached", engine::StopKind::normal, with(2)},
        {"fstart bound reached", 4, 2, 0, 1, "Number of iterations exceeded", engine::StopKind::not_converged,
         with(2)},
        {"dynmat bound reached", 4, 1, 0, 4, "Number of iterations exceeded", engine::StopKind::normal, with(1)},
        {"epimat bound reached", 4, 1, 0, 5, "Number of iterations exceeded", engine::StopKind::normal, with(1)},
    };
    for (const auto& c : cases) {
        SetUp();
        // Clears the log and frequencies of the previous case; converges_at must be set after
        // this, since the assignment puts it back to 0.
        rec = Recorder{};
        rec.converges_at = c.converges_at;
        run.lift = c.lift;
        PhononResponseValues v;
        v.QVEC = "3";
        v.OMEGAHI = "20mev";
        v.niter = c.niter;
        v.MODE = c.mode;
        Stopped o = response(v, rec.steps());
        ASSERT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, c.kind) << c.what;
        // The line break after the heading is part of the match, so a longer heading that begins
        // with the same words would fail.
        EXPECT_NE(o.printed.find(" " + std::string(64, '=') + "\n " + c.heading + "\n"), std::string::npos)
            << c.what << "\n" << o.printed;
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        // The weights and the band pass get the upper frequency in Ry.
        for (double w : rec.omegas) EXPECT_DOUBLE_EQ(w, 20.0 / 13605.8) << c.what;
    }
}

// Each iteration: its banner with the q-point, then the five timed steps;
// the memory lines close every iteration but the converged one.
TEST_F(PhononResponse, EveryIterationHasItsBannerStepLinesAndMemory) {
    run.lift = 4;
    // Converging below niter = 5 gives three banners but two memory blocks, which tells the
    // converged iteration apart from the others.
    rec.converges_at = 3;
    PhononResponseValues v;
    v.QVEC = "1";
    v.niter = 5;
    Stopped o = response(v, rec.steps());
    const std::string rule(63, '=');
    // Also fixes that nothing is printed between the banner and the DelPot line, although the
    // mixing and ground-state steps are called before DelPot in each iteration.
    EXPECT_NE(o.printed.find("\n\n" + rule + "\n ITERATION   2  FOR Q-VECTOR (     0.0000,     0.0000,     1.0000)\n" +
                             rule + "\n\n***** DelPot   started "),
              std::string::npos)
        << o.printed;
    EXPECT_EQ(count(o.printed, " ITERATION "), 3);
    // Step names are padded to eight characters in the printed lines, so the blanks here are part
    // of the match.
    for (const char* step : {"DelPot  ", "DelBnd  ", "LrtCor  ", "ScrPot  ", "DynMat  "}) {
        EXPECT_EQ(count(o.printed, "***** " + std::string(step) + " started "), 3) << step;
        EXPECT_EQ(count(o.printed, "***** " + std::string(step) + " finished"), 3) << step;
    }
    // These belong to the stages before the loop, hence one start line each for three iterations.
    // DelStr also has a single line, though it covers two steps, the q mesh and the displacements.
    for (const char* step : {"StrMsh  ", "ScrCon  ", "DelStr  ", "FulPot  ", "Bands   ", "DMFT    ", "FullRHO ",
                             "RenCOR  ", "ChiTet  ", "PolarZ  "})
        EXPECT_EQ(count(o.printed, "***** " + std::string(step) + " started "), 1) << step;
    EXPECT_EQ(count(o.printed, " Maximum memory allocated (Mbyte) =="), 2);
    // Checks the column widths with a two-digit count and a negative value: four characters for
    // the iteration and eleven with four decimals for each coordinate.
    EXPECT_EQ(phonon_iteration_line(12, {-0.5, 0.25, 10.0}),
              " ITERATION  12  FOR Q-VECTOR (    -0.5000,     0.2500,    10.0000)");
}

TEST(PhononOmegaHi, TheFirstUnitFoundTellsTheScale) {
    struct Case {
        const char* field;
        double ry;
    };
    // Results are in Ry, so each value is the number divided by the size of one Ry in that unit:
    // 10 THz gives 10 / 3289.9776806, about 0.00304. Zero is a valid frequency, and blanks before
    // the number or the unit are accepted.
    const Case cases[] = {
        {"0.0thz", 0.0},
        {"20mev", 20.0 / 13605.8},  // "mev" is looked for before "ev "
        {"1.5ev", 1.5 / 13.6058},
        {"300k", 300.0 / 157895.309},
        {"2rsm", 2.0 / 109741.66164},
        {"10thz", 10.0 / 3289.9776806},
        {"5mry", 0.005},  // "mry" before "ry "
        {"0.1ry", 0.1},
        {" 7 thz", 7.0 / 3289.9776806},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(phonon_omega_hi(c.field), c.ry) << c.field;

    // In turn: no unit, no number, a stray letter inside the number, and text after the unit. Each
    // must stop with a message naming OmegaHi instead of returning a value.
    for (const char* bad : {"20", "thz", "1x2thz", "2k3"}) {
        Stopped o = run_until_stop([&] { phonon_omega_hi(bad); });
        ASSERT_TRUE(o.stopped) << bad;
        EXPECT_NE(o.message.find("OmegaHi"), std::string::npos) << bad << ": " << o.message;
    }
}

// Blanks around the number are allowed, but the rest of the label must be digits: "1x" stops
// instead of being read as 1. Zero stops too, as q-points are numbered from 1.
TEST(PhononQpointNumber, APositiveIntegerOrAStop) {
    EXPECT_EQ(phonon_qpoint_number("1"), 1);
    EXPECT_EQ(phonon_qpoint_number(" 12 "), 12);
    for (const char* bad : {"", "0", "-1", "1x", "x"}) {
        Stopped o = run_until_stop([&] { phonon_qpoint_number(bad); });
        ASSERT_TRUE(o.stopped) << bad;
        EXPECT_NE(o.message.find("q-point label"), std::string::npos) << bad << ": " << o.message;
    }
}

}  // namespace
}  // namespace phononmode
