// The band mode's Response step with recording work: the order of its work
// and its lines, what it puts back, and when it switches itself off.

#include "bandmode/response_step.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;
using engine::testing::Stopped;

// Settings for one perturbation with one component. The 99 in niter is a marker: a run of the step
// replaces it by niter1, so a test that still finds 99 knows the step left the settings alone. The
// mixing values here are the ones PutsBackWhatItChanged expects to find again after the run.
supercond::LinearResponseSettings lrtscf_settings(int niter1) {
    supercond::LinearResponseSettings lrt;
    lrt.scheme = supercond::LRT_LRTSCF;
    lrt.niter1 = niter1;
    auto& t = lrt.iter;
    t.mymin = 2;
    t.ncomp = 1;
    t.nptb = 1;
    t.niter = {99};
    t.admix = {{0.3, 0.3, 0.3, 0.3}};
    t.adspin = {{0.2, 0.2, 0.2, 0.2}};
    t.admixb = {0.7};
    t.admixh = {0.9};
    return lrt;
}

// Work that records its calls, with what the run-wide values were when it
// ran, and changes the mixing values as a real iteration would.
struct Recorder {
    std::vector<std::string> calls;
    // The set-up's update(0) also compares equal to this 0 and so returns true. The limit-reached
    // case still expects three iterations after it, so the result of that first call must not
    // count as convergence.
    int converges_at = 0;  // 0: never
    // The recording functions read through this pointer, so it has to be set again after each `rec
    // = Recorder{}` before a step that does work.
    ResponseValues* values = nullptr;
    std::vector<std::vector<zivazo::Vec3>> q_seen;
    std::vector<int> nq_seen;
    // Filled only by the functions made with note; the q mesh, update, mix and potential calls
    // leave no entry here.
    std::vector<int> stage_seen;
    std::vector<int> window_seen;

    // Binds all the work of a step to this recorder. The functions hold `this`, so the recorder
    // must stay in place while they are in use; assigning a fresh Recorder to the same object
    // keeps them valid but empties what they recorded.
    ResponseSteps steps() {
        auto note = [this](std::string name) {
            return [this, name] {
                calls.push_back(name);
                stage_seen.push_back(values->stage);
            };
        };
        ResponseSteps s;
        s.storage = note("storage");
        s.q_mesh = [this] {
            calls.push_back("delstr");
            q_seen.push_back(values->qpoints->qpnt);
            nq_seen.push_back(values->qpoints->nqpnt);
            // Overwritten at each call, while q_seen and nq_seen grow, so the size of q_seen also
            // tells how often the mesh was built.
            window_seen = {values->window->nbfirst, values->window->nblast, values->window->nbcross};
        };
        s.weights = note("chitet");
        s.open_densities = note("open-dro");
        s.set_densities = note("set");
        s.fermi_density = note("lrtfrm");
        s.polarizability = note("polarz");
        s.open_potentials = note("open-dsv");
        s.update = [this](int i) {
            calls.push_back("new" + std::to_string(i));
            return i == converges_at;
        };
        s.mix = [this](int i, int mode) {
            calls.push_back("mix" + std::to_string(i) + "." + std::to_string(mode));
            auto& t = values->lrt->iter;
            // The new values differ from those of lrtscf_settings in each of the four arrays, so a
            // step that forgot to restore one of them would be noticed. In adspin a single element
            // is enough for that.
            t.admix[0] = {0.01, 0.02, 0.03, 0.04};
            t.adspin[0][2] = 0.05;
            t.admixb[0] = 0.06;
            t.admixh[0] = 0.07;
        };
        s.read_ground_density = note("rho");
        s.potential = [this](int i) { calls.push_back("delpot" + std::to_string(i)); };
        s.band_pass = note("lrtbnd");
        s.core = note("lrtcor");
        s.fermi_correction = note("frmcoul");
        s.screening = note("scrpot");
        s.get_densities = note("get");
        s.remove_files = note("remove");
        return s;
    }
};

// The step works on the fixture's own settings, q-points and window through pointers in values, so
// a test sees its changes directly in these members.
class Response : public ::testing::Test {
protected:
    // Runs before each test and is called again by hand inside loops over cases. It only renews
    // the defaults and the wiring: lrt, qpoints, window and the step's history keep what the
    // previous case left, so a case that needs them fresh has to reset them itself.
    void SetUp() override {
        zivazo::SET_DEFAULTS(run.files);
        values.lrt = &lrt;
        values.qpoints = &qpoints;
        values.window = &window;
        values.band_window = [] { return bands::BandWindow{7, 4, 4}; };
        rec.values = &values;
    }
    // Binds the recorder anew for the SCF iteration `it`, counted from 1, and catches a stop
    // together with the printed text, so that tests can examine both.
    Stopped step(int it) {
        const ResponseSteps s = rec.steps();
        return run_until_stop([&] { response.run(run, it, values, s); });
    }
    // Advances by one character after a match, so overlapping matches count too: "aa" occurs twice
    // in "aaa".
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    zivazo::RunState run;
    supercond::LinearResponseSettings lrt = lrtscf_settings(3);
    zivazo::QPointRecord qpoints;
    FermiWindow window{2, 5, 4, 10};
    ResponseValues values;
    Recorder rec;
    ResponseStep response;
};

// The calls made once, before the first iteration; new0 closes them, and mix1.1 must follow
// directly.
const std::vector<std::string> kSetUp = {"storage", "delstr", "chitet", "open-dro", "set",
                                         "lrtfrm",  "polarz", "open-dsv", "new0"};

// The calls of iteration i. Mixing happens twice, in mode 1 before the potential is built and in
// mode 2 after the screening, and the update that decides on convergence comes last. For i = 2 the
// list runs from mix2.1 to new2.
std::vector<std::string> iteration(int i) {
    const std::string n = std::to_string(i);
    return {"mix" + n + ".1", "rho",    "delpot" + n, "lrtbnd", "lrtcor",
            "frmcoul",        "scrpot", "mix" + n + ".2", "new" + n};
}

TEST_F(Response, RunsItsWorkInOrderAndRecordsTheIterations) {
    struct Case {
        const char* what;
        int niter1, converges_at;
        int iterations;  // banners printed
        // Convergence in iteration n records n; running out of iterations records niter1 + 1, so a
        // limit of 3 gives 4 and a limit of 0 gives 1. An unconverged run thus never looks like
        // one that converged at the limit.
        int recorded;    // the count the history keeps
    };
    const Case cases[] = {
        {"no iterations", 0, 0, 0, 1},
        {"converged in the first", 3, 1, 1, 1},
        {"converged in the second", 3, 2, 2, 2},
        {"limit reached", 3, 0, 3, 4},
    };
    for (const auto& c : cases) {
        SetUp();
        rec = Recorder{};
        rec.values = &values;
        rec.converges_at = c.converges_at;
        lrt = lrtscf_settings(c.niter1);
        // The history lives in the step, so a new one keeps the entries of the previous case out
        // of this one.
        response = ResponseStep{};
        const Stopped o = step(1);
        ASSERT_FALSE(o.stopped) << c.what << ": " << o.message;
        std::vector<std::string> expected = kSetUp;
        for (int i = 1; i <= c.iterations; ++i) {
            const auto more = iteration(i);
            expected.insert(expected.end(), more.begin(), more.end());
        }
        expected.insert(expected.end(), {"get", "remove"});
        EXPECT_EQ(rec.calls, expected) << c.what;
        EXPECT_EQ(count(o.printed, "ITERATION "), c.iterations) << c.what;
        // Memory lines end every iteration that did not converge.
        const int unconverged = c.converges_at ? c.iterations - 1 : c.iterations;
        // Converging in the second iteration leaves one set of memory lines, after the first;
        // reaching the limit of 3 leaves three.
        EXPECT_EQ(count(o.printed, " Maximum memory allocated (Mbyte) =="), unconverged) << c.what;
        EXPECT_EQ(count(o.printed, " Peak memory reached in "), unconverged) << c.what;
        ASSERT_FALSE(response.history().empty()) << c.what;
        EXPECT_EQ(response.history()[0], c.recorded) << c.what;
        // Unlike the mixing values, niter is not put back: the 99 stays replaced by the limit.
        EXPECT_EQ(lrt.iter.niter[0], c.niter1) << c.what;
    }
}

TEST_F(Response, PrintsItsBannersAndSubStepLines) {
    // Below the limit of 3, so the run ends by convergence after two iterations and the
    // per-iteration lines must appear exactly twice.
    rec.converges_at = 2;
    const Stopped o = step(1);
    ASSERT_FALSE(o.stopped) << o.message;
    const std::string rule(63, '=');
    EXPECT_NE(o.printed.find("\n" + rule + "\nITERATION   2\n" + rule + "\n\n"), std::string::npos) << o.printed;
    // The set-up sub-steps once, the iteration's each time, each framed.
    const std::pair<const char*, int> lines[] = {{"DelStr  ", 1}, {"ChiTet  ", 1}, {"PolarZ  ", 1}, {"DelPot  ", 2},
                                                 {"LrtBnd  ", 2}, {"LrtCor  ", 2}, {"LrtFrm  ", 2}, {"ScrPot  ", 2}};
    std::size_t last = 0;
    for (const auto& [name, n] : lines) {
        // LrtFrm is expected twice, once per iteration, between LrtCor and ScrPot. The set-up's
        // own lrtfrm call must therefore print no such pair, or the count would be 3.
        EXPECT_EQ(count(o.printed, std::string(name) + " started "), n) << name;
        EXPECT_EQ(count(o.printed, std::string(name) + " finished"), n) << name;
        const std::size_t first = o.printed.find(std::string(name) + " started ");
        // A name that was not printed gives npos, which passes this comparison; the counts above
        // are what catch it.
        EXPECT_GT(first, last) << name;  // first lines in the order of the work
        last = first;
    }
}

TEST_F(Response, PutsBackWhatItChanged) {
    struct Case {
        const char* what;
        std::vector<zivazo::Vec3> before;
    };
    const Case cases[] = {
        {"three vectors", {{0.5, 0.0, 0.0}, {0.0, 0.25, 0.0}, {0.1, 0.2, 0.3}}},
        {"no list", {}},
    };
    using QList = std::vector<zivazo::Vec3>;
    for (const auto& c : cases) {
        SetUp();
        rec = Recorder{};
        rec.values = &values;
        // With converges_at left at 0 both iterations run, so the mixing values have really been
        // changed before the step puts them back.
        lrt = lrtscf_settings(2);
        qpoints = {};
        qpoints.qpnt = c.before;
        qpoints.nqpnt = static_cast<int>(c.before.size());
        const Stopped o = step(1);
        ASSERT_FALSE(o.stopped) << c.what << ": " << o.message;
        // During the step: the one vector q = 0 and the window of the Fermi level.
        ASSERT_EQ(rec.q_seen.size(), 1u) << c.what;
        EXPECT_EQ(rec.q_seen[0], (QList{{0.0, 0.0, 0.0}})) << c.what;
        EXPECT_EQ(rec.nq_seen, std::vector<int>{1}) << c.what;
        EXPECT_EQ(rec.window_seen, (std::vector<int>{4, 7, 4})) << c.what;
        // After it: the list, the window and the mixing values as before.
        EXPECT_EQ(qpoints.qpnt, c.before) << c.what;
        EXPECT_EQ(qpoints.nqpnt, static_cast<int>(c.before.size())) << c.what;
        // The window is not reset between the cases, so the second case also starts from what the
        // first one restored.
        EXPECT_EQ(window.nbfirst, 2) << c.what;
        EXPECT_EQ(window.nblast, 5) << c.what;
        EXPECT_EQ(window.nbcross, 4) << c.what;
        EXPECT_EQ(window.nband, 10) << c.what;
        EXPECT_EQ(lrt.iter.admix[0], (std::array<double, 4>{0.3, 0.3, 0.3, 0.3})) << c.what;
        EXPECT_EQ(lrt.iter.adspin[0], (std::array<double, 4>{0.2, 0.2, 0.2, 0.2})) << c.what;
        EXPECT_EQ(lrt.iter.admixb[0], 0.7) << c.what;
        EXPECT_EQ(lrt.iter.admixh[0], 0.9) << c.what;
    }
}

TEST_F(Response, SetsTheStageForTheResponseRoutines) {
    rec.converges_at = 1;
    ASSERT_FALSE(step(1).stopped);
    // storage .. open-dsv see stage 1; the iteration's steps and after see 2.
    const std::vector<int> expected = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    // Seven entries at stage 1 from the set-up, then five from the single iteration (rho, lrtbnd,
    // lrtcor, frmcoul, scrpot) and two from get and remove at stage 2.
    EXPECT_EQ(rec.stage_seen, expected);
    EXPECT_EQ(values.stage, 2);
}

TEST_F(Response, OtherSchemesPassThroughUntouched) {
    for (int scheme : {supercond::LRT_NO_SCHEME, supercond::LRT_PHONONS, supercond::LRT_MAGNONS}) {
        SetUp();
        rec = Recorder{};
        lrt = lrtscf_settings(2);
        lrt.scheme = scheme;
        qpoints.qpnt = {{0.5, 0.5, 0.5}};
        qpoints.nqpnt = 1;
        // The work is left unbound on purpose: the scheme has to be looked at before the check for
        // missing work, or this run would stop with an error.
        const Stopped o = run_until_stop([&] { response.run(run, 1, values, ResponseSteps{}); });
        EXPECT_FALSE(o.stopped) << scheme;
        EXPECT_EQ(o.printed, "") << scheme;
        EXPECT_EQ(qpoints.qpnt, (std::vector<zivazo::Vec3>{{0.5, 0.5, 0.5}})) << scheme;
        EXPECT_EQ(lrt.iter.niter[0], 99) << scheme;
        EXPECT_TRUE(response.history().empty()) << scheme;
    }
}

TEST_F(Response, MissingWorkStopsNamingItBeforeAnythingChanges) {
    ResponseSteps s = rec.steps();
    s.fermi_density = {};
    s.band_pass = {};
    qpoints.qpnt = {{0.5, 0.5, 0.5}};
    qpoints.nqpnt = 1;
    const Stopped o = run_until_stop([&] { response.run(run, 1, values, s); });
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.kind, engine::StopKind::fatal);
    // The message lists all the missing work at once, in the order in which it would run, and uses
    // the printed labels rather than the field names.
    EXPECT_EQ(o.message, "internal error: <BND_RESPONSE>: the response step was bound without: LRTFRM, LrtBnd.");
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(qpoints.qpnt, (std::vector<zivazo::Vec3>{{0.5, 0.5, 0.5}}));
    EXPECT_EQ(qpoints.nqpnt, 1);
    EXPECT_EQ(lrt.iter.niter[0], 99);
    EXPECT_EQ(missing_response_steps(rec.steps()), std::vector<std::string>{});
    // One name for each of the 18 functions that Recorder::steps binds; work added to the step
    // changes this number and needs a binding there.
    EXPECT_EQ(missing_response_steps(ResponseSteps{}).size(), 18u);
}

TEST(ResponseSwitchOff, LastItIterationsEachWithinNitoff) {
    struct Case {
        std::vector<int> history;
        // `it` counts from 1, so the entries that decide are history[it - lastit] to history[it -
        // 1]. For it 4 and lastit 3 these are entries 1 to 3, and each must lie between 1 and
        // nitoff.
        int it, nitoff, lastit;
        bool off;
    };
    const Case cases[] = {
        {{1, 2, 0}, 2, 2, 2, true},     // both recent iterations within 2
        {{3, 2, 0}, 2, 2, 2, false},    // the older one needed 3
        {{3, 2, 1}, 3, 2, 2, true},     // the last two decide
        {{1, 0, 0}, 1, 2, 2, false},    // fewer SCF iterations than lastit
        {{1, 1, 1, 1}, 4, 2, 3, true},  // any lastit reads as labelled
        {{3, 1, 1, 1}, 4, 2, 3, true},  // the first no longer counts
        {{1, 1, 3, 1}, 4, 2, 3, false},
        {{2, 2}, 2, 1, 2, false},       // nitoff 1
        {{1, 1}, 2, 1, 1, true},        // lastit 1: the last iteration alone
        {{1, 0}, 2, 2, 1, false},       // an entry without a response run never counts
        {{1, 1}, 2, 2, 0, false},       // lastit 0 never switches off
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResponseStep::switches_off(c.history, c.it, c.nitoff, c.lastit), c.off)
            << "it " << c.it << " nitoff " << c.nitoff << " lastit " << c.lastit;
    }
}

TEST_F(Response, SwitchesItselfOffForTheRestOfTheRun) {
    values.scf_niter = 6;
    // Response iterations needed in SCF iterations 1, 2, 3: 3, 2, 1 with
    // the default nitoff 2, lastit 2: off after the third.
    const int needed[] = {3, 2, 1};
    // Neither the settings nor the step are renewed here, because the decision rests on the
    // history gathered over the iterations. After the second it holds 3, 2 and the 3 exceeds
    // nitoff; after the third the last two are 2, 1 and the scheme is cleared.
    for (int it = 1; it <= 3; ++it) {
        rec = Recorder{};
        rec.values = &values;
        rec.converges_at = needed[it - 1];
        ASSERT_FALSE(step(it).stopped) << it;
        EXPECT_EQ(lrt.scheme, it < 3 ? supercond::LRT_LRTSCF : supercond::LRT_NO_SCHEME) << it;
    }
    // The history has one entry per SCF iteration, six from scf_niter; those without a response
    // run stay 0.
    EXPECT_EQ(response.history(), (std::vector<int>{3, 2, 1, 0, 0, 0}));
    rec = Recorder{};
    rec.values = &values;
    // The cleared scheme stays in lrt, so this call passes through without work or output.
    const Stopped later = step(4);
    EXPECT_FALSE(later.stopped);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(later.printed, "");
}

}  // namespace
}  // namespace bandmode
