#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/testing/unique_temp_path.h"
#include "kestiva/dmft_session.h"
#include "kestiva/model_files.h"
#include "platform/prompt.h"

namespace kestiva {
namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

void pump_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

ModelSetup bethe() {
    ModelSetup s;
    s.model = MODEL_HUB;
    s.solver = SOLVER_HUB1;
    s.shape = 0;
    s.upar = "2.0";
    s.jpar = "0.0";
    s.nmsb = "100";
    s.nmsl = "100";
    s.temp = "0.01";
    s.nmse = "200";
    s.wmin = "-3.0";
    s.wmax = "3.0";
    s.symmetry[SOLVER_HUB1] = SYMMETRY_SUN;
    Level l;
    l.title = "s";
    l.degeneracy = "2";
    s.levels = {l};
    return s;
}

struct Results {
    std::vector<std::string> lines;
    std::vector<std::pair<int, bool>> ready;
    std::vector<bool> controls;
};

class DmftSession : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp_);
        session_.set_title("Bethe 01");
        session_.set_dirs(tmp_, FAKE_ENGINE_PATH, tmp_);
        session_.setup = bethe();
        QObject::connect(&session_, &TDmftsSession::lineArrived,
                         [this](const QString& l) { got_.lines.push_back(l.toStdString()); });
        QObject::connect(&session_, &TDmftsSession::resultReady,
                         [this](int kind, const QString&, bool show) { got_.ready.emplace_back(kind, show); });
        QObject::connect(&session_, &TDmftsSession::runControlsEnabled,
                         [this](bool e) { got_.controls.push_back(e); });
    }
    void TearDown() override {
        unsetenv("FAKE_ENGINE");
        fs::remove_all(tmp_);
    }
    // Runs a task to its end (the end call is queued after the last line).
    void run(Axis axis, const char* mode) {
        setenv("FAKE_ENGINE", mode, 1);
        ASSERT_TRUE(session_.OnCompute(axis));
        pump_until([this] { return !session_.run().busy(); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    fs::path tmp_ = engine::testing::unique_temp_path("kestiva-session");
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
    TDmftsSession session_;
    Results got_;
};

TEST_F(DmftSession, RunsListTheirResult) {
    prompt_.push_answer(PromptAnswer::yes);
    run(Axis::imaginary, "result");
    EXPECT_EQ(slurp(tmp_ / "Bethe01.ctr"), "Bethe01\nmdl\nimw\n");
    ASSERT_FALSE(got_.lines.empty());
    EXPECT_EQ(got_.lines.front().rfind(" fake engine for Bethe01 mdl imw", 0), 0u) << got_.lines.front();
    EXPECT_EQ(got_.ready, (std::vector<std::pair<int, bool>>{{1, true}}));
    ASSERT_TRUE(session_.HasProperty(IMW_PROPERTY));
    EXPECT_EQ(prompt_.texts().back(),
              "The thread calculating spectral functions is stopped.\nIf you have no error messages you can visualize "
              "them\nusing Trevik library. You can also do it at a later stage.\nStart visualizing the spectral "
              "functions now?");
    EXPECT_TRUE(session_.properties().front().converged);
    EXPECT_EQ(got_.controls, (std::vector<bool>{false, true}));

    prompt_.push_answer(PromptAnswer::no);
    run(Axis::real, "result");
    EXPECT_EQ(slurp(tmp_ / "Bethe01.ctr"), "Bethe01\nmdl\nRew\n");
    EXPECT_EQ(got_.ready.back(), (std::pair<int, bool>{2, false}));
    EXPECT_EQ(session_.properties().size(), 2u);
}

// How a run ends decides whether its file is taken: a failed run leaves the
// grid file of the result's name, which is never listed.
TEST_F(DmftSession, OnlyAFinishedRunsResultIsTaken) {
    struct Case {
        const char* mode;
        bool listed;
        bool converged;
        const char* message;  // the message, or the start of the end question
    };
    const Case cases[] = {
        {"result", true, true, "The thread calculating spectral functions is stopped.\n"},
        {"unconverged", true, false,
         "The DMFT loop on the real axis reached its number of iterations without converging:\n"
         "these spectral functions are not self-consistent.\n"},
        // The engine's own reason follows the status.
        {"fail", false, false,
         "The engine stopped with exit status 1. No spectral functions of this run are taken.\n\n"
         "<MDLFILE> format not recognized!"},
    };
    for (const Case& c : cases) {
        session_.RemoveAllProperties();
        fs::remove(tmp_ / "Bethe01.rew");
        prompt_.push_answer(c.listed ? PromptAnswer::no : PromptAnswer::ok);
        run(Axis::real, c.mode);
        EXPECT_EQ(session_.HasProperty(REW_PROPERTY), c.listed) << c.mode;
        if (c.listed) {
            EXPECT_EQ(prompt_.texts().back().rfind(c.message, 0), 0u) << prompt_.texts().back();
            EXPECT_EQ(session_.properties().front().converged, c.converged) << c.mode;
        } else {
            EXPECT_EQ(prompt_.texts().back(), c.message);
            EXPECT_TRUE(fs::exists(tmp_ / "Bethe01.rew")) << "the grid file stays";
        }
    }
    // The end handler on its own refuses the grid file too.
    session_.RemoveAllProperties();
    prompt_.push_answer(PromptAnswer::ok);
    session_.OnThreadEnd(END_REW);
    EXPECT_FALSE(session_.HasProperty(REW_PROPERTY));
    EXPECT_NE(prompt_.texts().back().find("holds no spectral functions"), std::string::npos)
        << prompt_.texts().back();
    put(tmp_ / "Bethe01.rew", "<FILE=IMWFILE>\n");
    prompt_.push_answer(PromptAnswer::ok);
    session_.OnThreadEnd(END_REW);
    EXPECT_NE(prompt_.texts().back().find("does not begin with its kind REWFILE"), std::string::npos)
        << prompt_.texts().back();
    fs::remove(tmp_ / "Bethe01.rew");
    prompt_.push_answer(PromptAnswer::ok);
    session_.OnThreadEnd(END_REW);
    EXPECT_EQ(prompt_.texts().back(), "File " + (tmp_ / "Bethe01.rew").string() + " not found.");
}

// A real-axis loop that converged on an unconverged Matsubara result is no
// self-consistent result either: it is listed with the mark, and the end
// question says why; a converged Matsubara result drops the mark again.
TEST_F(DmftSession, ARealAxisResultOnAnUnconvergedBasisIsMarked) {
    const struct {
        const char* imaginary;
        bool converged;
    } cases[] = {{"unconverged", false}, {"result", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imaginary);
        session_.RemoveAllProperties();
        prompt_.push_answer(PromptAnswer::no);
        run(Axis::imaginary, c.imaginary);
        prompt_.push_answer(PromptAnswer::no);
        run(Axis::real, "result");
        const auto& listed = session_.properties();
        const auto rew = std::find_if(listed.begin(), listed.end(), [](const auto& p) { return p.title == REW_PROPERTY; });
        ASSERT_NE(rew, listed.end());
        EXPECT_EQ(rew->converged, c.converged);
        EXPECT_EQ(prompt_.texts().back().rfind("The real-axis spectral functions were computed on the imaginary-axis "
                                               "result,\nwhich did not converge",
                                               0) == 0,
                  !c.converged)
            << prompt_.texts().back();
    }
}

TEST_F(DmftSession, RefusedStartsAndTheAbort) {
    // A set-up the writer refuses starts nothing.
    session_.setup.levels.clear();
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session_.OnCompute(Axis::imaginary));
    EXPECT_EQ(prompt_.texts().back(), "Error! Levels not Set!");
    EXPECT_FALSE(session_.run().busy());
    session_.setup = bethe();

    // A listed result is recomputed only on Yes.
    put(tmp_ / "Bethe01.imw", "old\n");
    session_.AddProperty(IMW_PROPERTY, tmp_ / "Bethe01.imw");
    prompt_.push_answer(PromptAnswer::no);
    EXPECT_FALSE(session_.OnCompute(Axis::imaginary));
    EXPECT_EQ(prompt_.texts().back(), "Calculated spectral functions already exist. Recompute?");
    EXPECT_EQ(slurp(tmp_ / "Bethe01.imw"), "old\n");

    // A second start while one runs does nothing, silently; the abort ends
    // the run without an end call.
    setenv("FAKE_ENGINE", "slow", 1);
    prompt_.push_answer(PromptAnswer::yes);
    ASSERT_TRUE(session_.OnCompute(Axis::imaginary));
    pump_until([this] { return got_.lines.size() >= 3; });
    const std::size_t asked = prompt_.requests().size();
    EXPECT_FALSE(session_.OnCompute(Axis::imaginary));
    EXPECT_FALSE(session_.OnCompute(Axis::real));
    EXPECT_EQ(prompt_.requests().size(), asked);
    EXPECT_EQ(session_.AbortEngine(), 1);
    pump_until([this] { return !session_.run().busy(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(got_.ready.empty());
    EXPECT_EQ(got_.lines.back(), " Aborted.");
    // The aborted run wrote nothing: the listed result is back.
    EXPECT_TRUE(session_.HasProperty(IMW_PROPERTY));
    EXPECT_EQ(slurp(tmp_ / "Bethe01.imw"), "old\n");
    EXPECT_FALSE(fs::exists(tmp_ / "Bethe01.imw.kept"));
}

// A run that writes no result leaves the one listed before it as it was; a
// file under the result's name that is not listed is no result of the window
// and goes without a question.
TEST_F(DmftSession, TheListedResultStaysUntilANewOneIsWritten) {
    prompt_.push_answer(PromptAnswer::no);
    run(Axis::imaginary, "result");
    const std::string good = slurp(tmp_ / "Bethe01.imw");
    ASSERT_TRUE(session_.HasProperty(IMW_PROPERTY));

    prompt_.push_answer(PromptAnswer::yes);  // Recompute?
    prompt_.push_answer(PromptAnswer::ok);
    run(Axis::imaginary, "fail");
    EXPECT_TRUE(session_.HasProperty(IMW_PROPERTY));
    EXPECT_EQ(slurp(tmp_ / "Bethe01.imw"), good);
    EXPECT_FALSE(fs::exists(tmp_ / "Bethe01.imw.kept"));
    EXPECT_NE(prompt_.texts().back().find("The spectral functions computed before stay listed."), std::string::npos)
        << prompt_.texts().back();
    EXPECT_EQ(got_.ready.size(), 1u);

    // An unconverged run replaces it, marked.
    prompt_.push_answer(PromptAnswer::yes);
    prompt_.push_answer(PromptAnswer::no);
    run(Axis::imaginary, "unconverged");
    EXPECT_FALSE(session_.properties().front().converged);
    EXPECT_FALSE(fs::exists(tmp_ / "Bethe01.imw.kept"));

    // The failed run's grid file, never listed, is replaced without asking.
    session_.RemoveAllProperties();
    put(tmp_ / "Bethe01.imw", "grid\n");
    const std::size_t asked = prompt_.requests().size();
    prompt_.push_answer(PromptAnswer::no);
    run(Axis::imaginary, "result");
    EXPECT_EQ(prompt_.requests().size(), asked + 1);
    EXPECT_EQ(prompt_.texts().back().rfind("The thread calculating spectral functions is stopped.", 0), 0u);
}

// A solver the engine does not have is refused before any file is touched.
TEST_F(DmftSession, ASolverTheEngineLacksStartsNothing) {
    for (int solver = 0; solver < 4; ++solver) EXPECT_EQ(solver_available(solver), solver != SOLVER_QMCM) << solver;
    session_.setup.solver = SOLVER_QMCM;
    put(tmp_ / "Bethe01.imw", "old\n");
    session_.AddProperty(IMW_PROPERTY, tmp_ / "Bethe01.imw");
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session_.OnCompute(Axis::imaginary));
    EXPECT_EQ(prompt_.texts(), std::vector<std::string>{"The impurity solver QMC Method (MDLFILE solver = qmcm) selects none of the engine's model solvers: choose Hubbard I, SBMF method or Rat.Interpolation."});
    EXPECT_EQ(slurp(tmp_ / "Bethe01.imw"), "old\n");
    EXPECT_FALSE(fs::exists(tmp_ / "Bethe01.mdl"));
    EXPECT_FALSE(session_.run().busy());
}

TEST_F(DmftSession, StoreAndLoadRoundTrip) {
    prompt_.push_answer(PromptAnswer::no);
    run(Axis::imaginary, "result");
    const fs::path db = tmp_ / "db" / "Catalog";
    fs::create_directories(db / "half filled");
    put(db / "half filled" / "half filled.inf", "a comment\n");
    put(db / "half filled" / "half filled.rew", "stale result\n");
    ASSERT_TRUE(session_.StoreSetup(db / "half filled", "half filled"));
    EXPECT_TRUE(fs::exists(db / "half filled" / "half filled.mdl"));
    EXPECT_EQ(slurp(db / "half filled" / "half filled.imw"), slurp(tmp_ / "Bethe01.imw"));
    EXPECT_FALSE(fs::exists(db / "half filled" / "half filled.rew")) << "only listed results are stored";
    EXPECT_EQ(slurp(db / "half filled" / "half filled.inf"), "a comment\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(db), fs::directory_iterator()), 1) << "no staging folder left";

    // Another window loads it: the results take that window's name, its own
    // files of other names or extensions stay.
    TDmftsSession other;
    other.set_title("Other");
    other.set_dirs(tmp_, FAKE_ENGINE_PATH, tmp_);
    put(tmp_ / "Other.ctr", "x\n");
    put(tmp_ / "Other.txt", "keep\n");
    put(tmp_ / "Other2.mdl", "keep\n");
    std::vector<int> kinds;
    QObject::connect(&other, &TDmftsSession::resultReady, [&](int kind, const QString&, bool) { kinds.push_back(kind); });
    ASSERT_TRUE(other.LoadSetup({db / "half filled" / "half filled.imw", db / "half filled" / "half filled.inf",
                                 db / "half filled" / "half filled.mdl"}));
    // The result's grid comes back through its control block: the last
    // point index the engine wrote there.
    ModelSetup expected = session_.setup;
    expected.nmsb = "10";
    // A Hubbard model file carries no conduction-band values.
    expected.levels[0].conduction_centre = expected.levels[0].hybridization = "";
    EXPECT_EQ(other.setup, expected) << mdl_text(other.setup);
    EXPECT_EQ(kinds, std::vector<int>{1});
    EXPECT_TRUE(other.HasProperty(IMW_PROPERTY));
    EXPECT_EQ(slurp(tmp_ / "Other.imw"), slurp(tmp_ / "Bethe01.imw"));
    EXPECT_FALSE(fs::exists(tmp_ / "Other.ctr"));
    EXPECT_TRUE(fs::exists(tmp_ / "Other.txt"));
    EXPECT_TRUE(fs::exists(tmp_ / "Other2.mdl"));
}

TEST_F(DmftSession, FailedStoresAndLoadsChangeNothing) {
    const fs::path item = tmp_ / "Catalog" / "item";
    fs::create_directories(item);
    put(item / "item.mdl", "kept\n");
    // The writer refuses: the item's files stay as they were.
    session_.setup.levels[0].energy = "deep";
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session_.StoreSetup(item, "item"));
    EXPECT_EQ(slurp(item / "item.mdl"), "kept\n");
    session_.setup = bethe();
    // Names that would address other files are refused.
    for (const char* name : {"../up", "a/b", "*", "", "x|y"}) {
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_FALSE(session_.StoreSetup(tmp_ / "Catalog" / name, name)) << name;
    }
    // A listed result whose file is gone: the model file alone is stored.
    session_.AddProperty(IMW_PROPERTY, tmp_ / "Bethe01.imw");
    EXPECT_TRUE(session_.StoreSetup(item, "item"));
    EXPECT_FALSE(fs::exists(item / "item.imw"));

    // An item without a model file: nothing of the window is deleted.
    put(tmp_ / "Bethe01.imw", "result\n");
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session_.LoadSetup({item / "item.inf"}));
    EXPECT_EQ(prompt_.texts().back(), "MdlFile not found!");
    // A band window's item is named for what it is.
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session_.LoadSetup({item / "Cu.str", item / "Cu.ini"}));
    EXPECT_EQ(prompt_.texts().back(), "MdlFile not found!\nThe item holds the band set-up Cu.ini of a band window: "
                                      "load it in a band window of the Nalbora workbench.");
    EXPECT_TRUE(fs::exists(tmp_ / "Bethe01.imw"));
    EXPECT_EQ(session_.setup, bethe());

    // A model file that cannot be read: the window keeps its set-up, its
    // files and its listed results.
    session_.AddProperty(IMW_PROPERTY, tmp_ / "Bethe01.imw");
    const std::string stored = slurp(item / "item.mdl");
    struct Bad {
        const char* what;
        std::string text;
        std::vector<std::string> messages;
    };
    const std::string head = "<FILE=MDLFILE,INPUT=MODERN>\n<SECTION=CTRL>\n Nrep = 1\n";
    // Each message begins with its own words and names the file (and the
    // section, key and value it stopped at); values the fields would refuse
    // are refused at the read, before they reach the set-up.
    const std::string file = (item / "item.mdl").string();
    const std::string level = "<SECTION=CORR>\n Tlev = d\n Edop = 0\n Tpar = 0.5\n";
    const std::string refused = "Error in input data detected!\nMDLFILE " + file + ", <SECTION=";
    const Bad bad[] = {
        {"not a model file", "<FILE=IMWFILE>\n",
         {"MdlFile is not recognized by the framework.\n" + file + " does not begin with <FILE=MDLFILE>.",
          "Error in input data detected!"}},
        {"level without a title", head + "<SECTION=CORR>\n Edop = 0\n Tpar = 0.5\n",
         {"Level title not read. (" + file + "): level 1, <SECTION=CORR> has no tlev."}},
        {"grid that is no number", head + "<SECTION=DMFT>\n Nmsb = ten\n", {refused + "DMFT>, nmsb = ten: not a whole number."}},
        {"grid of 10^9 points", head + "<SECTION=DMFT>\n Nmsb = 1000000000\n" + level,
         {refused + "DMFT>, nmsb = 1000000000: Nlog: \"1000000000\" is not a whole number from 3 to 1e+06."}},
        {"grid of -1 points", head + "<SECTION=DMFT>\n Nmsb = -1\n" + level,
         {refused + "DMFT>, nmsb = -1: Nlog: \"-1\" is not a whole number from 3 to 1e+06."}},
        {"temperature NaN", head + "<SECTION=DMFT>\n Temp = nan\n" + level, {refused + "DMFT>, temp = nan: not a number."}},
        {"three spins", head + " Nspin = 3\n" + level, {refused + "CTRL>, nspin = 3: the number of spins is 1 or 2."}},
        {"10^9 states", head + " Ndeg = 1000000000\n" + level,
         {refused + "CTRL>, ndeg = 1000000000: ndeg: \"1000000000\" is not a whole number from 1 to 1e+06."}},
        {"a level of 10^9 states", head + "<SECTION=CORR>\n Tlev = d\n Edop = 0\n lRep = 1000000000\n Tpar = 0.5\n",
         {refused + "CORR>, lrep = 1000000000: lrep: \"1000000000\" is not a whole number from 1 to 1000."}},
    };
    for (const auto& b : bad) {
        put(item / "item.mdl", b.text);
        for (std::size_t k = 0; k <= b.messages.size(); ++k) prompt_.push_answer(PromptAnswer::ok);
        EXPECT_FALSE(session_.LoadSetup({item / "item.mdl"})) << b.what;
        std::vector<std::string> expected = b.messages;
        expected.push_back("Error while loading MdlFile.");
        const auto& texts = prompt_.texts();
        ASSERT_GE(texts.size(), expected.size()) << b.what;
        EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<long>(expected.size()), texts.end()), expected)
            << b.what;
        EXPECT_EQ(session_.setup, bethe()) << b.what;
        EXPECT_EQ(slurp(tmp_ / "Bethe01.imw"), "result\n") << b.what;
        EXPECT_TRUE(session_.HasProperty(IMW_PROPERTY)) << b.what;
    }
    put(item / "item.mdl", stored);

    // A damaged result: the model part is loaded, the error named.
    put(item / "item.rew", "not a result\n");
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session_.LoadSetup({item / "item.rew", item / "item.mdl"}));
    EXPECT_EQ(prompt_.texts().back(), "Error while loading RewFile.");
    EXPECT_EQ(session_.setup.levels.size(), 1u);
    EXPECT_FALSE(session_.HasProperty(REW_PROPERTY));
}

}  // namespace
}  // namespace kestiva
