#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "nalbora/band_session.h"
#include "nalbora/case_files.h"
#include "platform/prompt.h"
#include "run_fixture.h"
#include "text_setup_files.h"

namespace nalbora {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using platform::PromptAnswer;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A band window "Bands 01" with the fcc copper set-up of the examples.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        fs::create_directories(tmp());
        setup.set_text("ini", read_all(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / "cu.ini"));
        setup.set_text("str", read_all(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / "cu.str"));
        session.method = Method::lmto_asa;
        QObject::connect(&session, &TBandsSession::lineArrived,
                         [this](const QString& line) { lines.push_back(line.toStdString()); });
    }
    ~SessionTest() override { ::unsetenv("FAKE_ENGINE"); }

    fs::path tmp() const { return dir.path() / "work"; }
    BandDirs dirs(const std::string& program) const {
        return {tmp(), tmp() / "w1", SORVANE_ATOMIC_DIR, program};
    }
    bool run_to_end(Task task) {
        if (!session.OnCompute(task)) return false;
        const bool idle = session.run().wait_idle(20000);
        pump_for(50);
        return idle;
    }

    ScratchDir dir;
    TextSetupFiles setup;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped{prompt};
    TBandsSession session{dirs(FAKE_ENGINE_PATH), "Bands 01", setup};
    std::vector<std::string> lines;
};

TEST_F(SessionTest, AFinishedRunMakesItsDensityTheDefaultAndAnAbortedOneKeepsIt) {
    ::setenv("FAKE_ENGINE", "scf", 1);
    prompt.push_answer(PromptAnswer::yes);  // Make the calculated density the default?
    ASSERT_TRUE(run_to_end(Task::self_consistency));
    EXPECT_EQ(read_all(tmp() / "Bands01.ctr"), "Bands01\nini+str+scs+hop+hub\nscf+hbr\n");
    EXPECT_EQ(read_all(tmp() / "Bands01.ini"), setup.text("ini"));
    EXPECT_EQ(lines.back(), " converged");
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_NE(prompt.texts()[0].find("Make the calculated density the default?"), std::string::npos);
    EXPECT_EQ(read_all(tmp() / "Bands01.scs"), "<FILE=SCFFILE,INPUT=MODERN>\n new density\n");
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.scf"));
    EXPECT_EQ(read_all(tmp() / "Bands01.hub"), "new hubbard\n");
    ASSERT_EQ(session.properties().size(), 1u);
    EXPECT_EQ(session.properties()[0].title, "Charge Density");

    // A second run, aborted: the good density stays and nothing is asked.
    ::setenv("FAKE_ENGINE", "slow", 1);
    prompt.push_answer(PromptAnswer::yes);  // Calculated self-consistent density already exists. Recompute?
    ASSERT_TRUE(session.OnCompute(Task::self_consistency));
    pump_until([&] { return lines.size() > 8; });
    const qint64 pid = session.run().process_id();
    session.AbortEngine();
    ASSERT_TRUE(session.run().wait_idle(10000));
    pump_for(100);
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(prompt.texts().size(), 2u);
    EXPECT_EQ(read_all(tmp() / "Bands01.scs"), "<FILE=SCFFILE,INPUT=MODERN>\n new density\n");
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.abr"));
    EXPECT_TRUE(fs::is_empty(tmp() / "w1"));
}

// An engine killed from outside (not by Terminate): the message gives the
// signal, not the log's last line.
TEST_F(SessionTest, AKilledEngineIsToldByItsSignal) {
    ::setenv("FAKE_ENGINE", "slow", 1);
    ASSERT_TRUE(session.OnCompute(Task::self_consistency));
    pump_until([&] { return lines.size() > 8; });
    const qint64 pid = session.run().process_id();
    ASSERT_GT(pid, 0);
    prompt.push_answer(PromptAnswer::ok);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(session.run().wait_idle(10000));
    pump_for(100);
    ASSERT_FALSE(prompt.texts().empty());
    EXPECT_EQ(prompt.texts().back(), "Zivazo stopped on signal 9 (Killed). No result of this run is taken.");
}

TEST_F(SessionTest, AFailedRunNeverOffersAStaleDensity) {
    ::setenv("FAKE_ENGINE", "fail", 1);
    write(tmp() / "Bands01.scf", "stale density of an earlier run");
    write(tmp() / "Bands01.hbr", "stale");
    prompt.push_answer(PromptAnswer::ok);
    ASSERT_TRUE(run_to_end(Task::self_consistency));
    // The engine's own last words say why.
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Zivazo stopped with exit status 1. No result of this run is "
                                                       "taken.\n\nRun mode scf+hbr is not available in this build."});
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.scf"));
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.scs"));
}

TEST_F(SessionTest, AFailedCopyKeepsTheOldDensityAndIsReported) {
    ::setenv("FAKE_ENGINE", "scf", 1);
    fs::create_directories(tmp() / "Bands01.scs");  // cannot be replaced by a file
    session.method = Method::tight_binding;          // no density question before the run
    prompt.push_answer(PromptAnswer::yes);
    ASSERT_TRUE(run_to_end(Task::self_consistency));
    // With "Tight Binding" the density is not copied; with a method that
    // copies, the failure is reported and the new density stays as "scf".
    session.method = Method::lmto_asa;
    write(tmp() / "Bands01.scf", "new");
    write(tmp() / "Bands01.hbr", "hub");
    prompt.push_answer(PromptAnswer::yes);
    prompt.push_answer(PromptAnswer::ok);
    session.OnThreadEnd(35232);
    EXPECT_EQ(prompt.texts().back(), "Error during copying the file.");
    EXPECT_EQ(read_all(tmp() / "Bands01.scf"), "new");
    EXPECT_TRUE(fs::is_directory(tmp() / "Bands01.scs"));
}

TEST_F(SessionTest, TheRealEngineRunsOnCopperAndItsFailureIsTold) {
    TBandsSession real(dirs(SORVANE_STAGE_DIR "/bin/zivazo"), "Bands 01", setup);
    std::vector<std::string> got;
    QObject::connect(&real, &TBandsSession::lineArrived, [&](const QString& l) { got.push_back(l.toStdString()); });
    write(tmp() / "Bands01.scs", "last good density");
    real.method = Method::tight_binding;
    prompt.push_answer(PromptAnswer::ok);
    ASSERT_TRUE(real.OnCompute(Task::self_consistency));
    ASSERT_TRUE(real.run().wait_idle(20000));
    pump_for(50);
    // Whatever stops this run first (a missing input file, a mode this build
    // lacks), the engine ends in order and the window says the run failed.
    bool stopped = false;
    for (const auto& l : got) stopped |= l.find("ZIVAZO stopped.") != std::string::npos;
    EXPECT_TRUE(stopped);
    // The message carries the engine's reason, not its closing lines.
    ASSERT_EQ(prompt.texts().size(), 1u);
    const std::string told = prompt.texts()[0];
    EXPECT_EQ(told.rfind("Zivazo stopped with exit status 1. No result of this run is taken.\n\nTerminated in ", 0), 0u)
        << told;
    EXPECT_EQ(told.find("DELETED"), std::string::npos) << told;
    EXPECT_EQ(told.find("ZIVAZO stopped."), std::string::npos) << told;
    EXPECT_EQ(read_all(tmp() / "Bands01.scs"), "last good density");
    // The engine cleans its scratch folder when it stops.
    EXPECT_TRUE(fs::is_empty(tmp() / "w1"));
}

TEST_F(SessionTest, JobStartAnswersAndPrerequisites) {
    std::vector<std::string> shown;
    JobAnswer answer = JobAnswer::cancel;
    session.job_start = [&](const std::string& c, const std::string& inpinfo, const std::string& runmode) {
        shown = {c, inpinfo, runmode};
        return answer;
    };
    // Cancel Job writes nothing.
    EXPECT_FALSE(session.OnCompute(Task::dos));
    EXPECT_EQ(shown, (std::vector<std::string>{"Bands01", "INI+SCS+STR+HOP+HUB", "DOS"}));
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.ini"));

    // Without a stored density the DOS is refused, unless the method is
    // tight binding.
    answer = JobAnswer::prepare_only;
    prompt.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session.OnCompute(Task::dos));
    EXPECT_EQ(prompt.texts().back(),
              "Charge density was not calculated self-consistenlty.\nIn order to calculate the DOS you must first "
              "perform\nself-consistent calculation of the charge density.");

    // Prepare Input Only writes the task, input and control files, removes
    // the old log and abort files and starts nothing.
    session.method = Method::tight_binding;
    write(tmp() / "Bands01.log", "old log");
    write(tmp() / "Bands01.abr", "Abort Zivazo");
    EXPECT_FALSE(session.OnCompute(Task::dos));
    EXPECT_FALSE(session.run().busy());
    EXPECT_EQ(read_all(tmp() / "Bands01.ctr"), "Bands01\nini+str+scs+hop+hub\ndos\n");
    EXPECT_EQ(read_all(tmp() / "Bands01.dos").substr(0, 39), "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n");
    EXPECT_TRUE(fs::exists(tmp() / "Bands01.str"));
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.log"));
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.abr"));

    // "... already exists. Recompute?" is about results of a finished run:
    // the task file that Prepare left is none.
    const std::size_t asked = prompt.texts().size();
    EXPECT_FALSE(session.OnCompute(Task::dos));
    EXPECT_EQ(prompt.texts().size(), asked);
    // A listed result is kept when the user does not want to recompute.
    write(tmp() / "Bands01.dos", "old result");
    session.AddProperty("Density of States", tmp() / "Bands01.dos");
    prompt.push_answer(PromptAnswer::no);
    EXPECT_FALSE(session.OnCompute(Task::dos));
    EXPECT_EQ(prompt.texts().back(), "Calculated DOS already exists. Recompute?");
    EXPECT_EQ(read_all(tmp() / "Bands01.dos"), "old result");
}

// A listed result stays byte for byte until a run has written the next
// one: a recompute refused at its values (before any question), an engine
// killed mid-run, a Terminate and a run that ends without a result each
// keep it, listed and stored with the set-up; a run that writes one
// replaces it.
TEST_F(SessionTest, ARecomputeKeepsTheListedResultUntilTheEngineHasWrittenTheNext) {
    session.method = Method::tight_binding;  // no stored density needed
    struct Case {
        Task task;
        const char* extension;
        const char* entry;
        std::function<void(bool bad)> values;
        const char* refusal;
    };
    const Case cases[] = {
        {Task::dos, "dos", "Density of States",
         [&](bool bad) { session.energy_task(Task::dos)->lower = bad ? "abc" : ""; },
         "Emin: \"abc\" is not a number"},
        {Task::fermi_surface, "frs", "Fermi Surface",
         [&](bool bad) { session.frs_task.divisions = bad ? "24,24,x" : "8,8,8"; },
         "Cube divisions to compute Fermi Surface: \"24,24,x\" is not three whole numbers"},
        {Task::bands, "fat", "Fat Bands",
         [&](bool bad) { session.fat_task.points = {{"G", "0,0,0"}, {"X", bad ? "abc" : "1,0,0"}}; },
         "Coordinates of the point X (row 2): \"abc\" is not three numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const fs::path result = tmp() / (std::string("Bands01.") + c.extension);
        const std::string stored = std::string("<FILE=") + c.extension + "FILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=DATA>\n 1 2 3\n";
        write(result, stored);
        session.AddProperty(c.entry, result);
        const auto kept_whole = [&] {
            EXPECT_EQ(read_all(result), stored);
            EXPECT_EQ(session.PropertyFile(c.entry), result);
            EXPECT_FALSE(fs::exists(result.string() + ".kept"));
        };
        // Refused at its values: no question, nothing touched.
        c.values(true);
        prompt.push_answer(PromptAnswer::ok);
        std::size_t asked = prompt.texts().size();
        EXPECT_FALSE(session.OnCompute(c.task));
        ASSERT_EQ(prompt.texts().size(), asked + 1);
        EXPECT_EQ(prompt.texts().back().rfind(c.refusal, 0), 0u) << prompt.texts().back();
        kept_whole();

        // Killed mid-run; stored meanwhile, the set-up item holds the result.
        c.values(false);
        ::setenv("FAKE_ENGINE", "slow", 1);
        prompt.push_answer(PromptAnswer::yes);  // Recompute?
        ASSERT_TRUE(session.OnCompute(c.task));
        pump_until([&] { return lines.size() > 4; });
        const fs::path item = dir.path() / "db" / c.extension;
        fs::create_directories(item.parent_path());
        ASSERT_TRUE(session.StoreSetup(item, "kept"));
        EXPECT_EQ(read_all(item / (std::string("kept.") + c.extension)), stored);
        prompt.push_answer(PromptAnswer::ok);  // Zivazo stopped on signal 9
        ASSERT_EQ(::kill(static_cast<pid_t>(session.run().process_id()), SIGKILL), 0);
        ASSERT_TRUE(session.run().wait_idle(10000));
        pump_for(50);
        EXPECT_NE(prompt.texts().back().find("The result computed before stays listed."), std::string::npos)
            << prompt.texts().back();
        kept_whole();

        // Terminate.
        prompt.push_answer(PromptAnswer::yes);
        ASSERT_TRUE(session.OnCompute(c.task));
        pump_until([&] { return lines.size() > 4; });
        session.AbortEngine();
        ASSERT_TRUE(session.run().wait_idle(10000));
        pump_for(50);
        kept_whole();

        // A normal end that wrote nothing into the task file.
        ::setenv("FAKE_ENGINE", "partial", 1);
        prompt.push_answer(PromptAnswer::yes);
        prompt.push_answer(PromptAnswer::ok);
        ASSERT_TRUE(run_to_end(c.task));
        EXPECT_NE(prompt.texts().back().find("without writing its result"), std::string::npos) << prompt.texts().back();
        kept_whole();

        // A run that writes its result replaces the old one.
        ::setenv("FAKE_ENGINE", "result", 1);
        prompt.push_answer(PromptAnswer::yes);
        prompt.push_answer(PromptAnswer::no);  // Start visualizing ... now?
        ASSERT_TRUE(run_to_end(c.task));
        EXPECT_NE(read_all(result), stored);
        EXPECT_NE(read_all(result).find(" new result\n"), std::string::npos);
        EXPECT_EQ(session.PropertyFile(c.entry), result);
        EXPECT_FALSE(fs::exists(result.string() + ".kept"));
        EXPECT_EQ(prompt.answers_left(), 0u);
    }
}

// A self-consistency that reached its iteration bound (exit status 3) says
// that it did not converge and what to do; its density becomes the default
// only when the user chooses so (No is the default answer).  A starting
// density that no finished run made is no result to recompute.
TEST_F(SessionTest, AnUnconvergedRunIsToldAndItsDensityKeptOnlyOnRequest) {
    ::setenv("FAKE_ENGINE", "unconverged", 1);
    write(tmp() / "Bands01.scs", "starting density");
    struct Case {
        PromptAnswer answer;
        const char* density;
        bool listed;
    };
    const Case cases[] = {{PromptAnswer::no, "starting density", false},
                          {PromptAnswer::yes, "<FILE=SCFFILE,INPUT=MODERN>\n new density\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        const std::size_t asked = prompt.texts().size();
        prompt.push_answer(c.answer);
        ASSERT_TRUE(run_to_end(Task::self_consistency));
        ASSERT_EQ(prompt.texts().size(), asked + 1) << "no Recompute? question before the run";
        const platform::ScriptedPrompt::Request& request = prompt.requests().back();
        EXPECT_EQ(request.kind, platform::PromptKind::no_yes);
        EXPECT_EQ(request.severity, platform::PromptSeverity::warning);
        EXPECT_NE(request.text.find("without converging"), std::string::npos) << request.text;
        // The field as the self-consistency options label it; lines break
        // only between paragraphs.
        EXPECT_NE(request.text.find("\"Limit self-consistent loop by N iterations\""), std::string::npos) << request.text;
        for (const std::string& paragraph : {std::string("without converging: its density"), std::string("options and compute")})
            EXPECT_NE(request.text.find(paragraph), std::string::npos) << request.text;
        EXPECT_EQ(request.text.find("Make the calculated density the default?"), std::string::npos);
        EXPECT_EQ(read_all(tmp() / "Bands01.scs"), c.density);
        EXPECT_EQ(session.HasProperty("Charge Density"), c.listed);
    }
}

// Every end-of-run question whose Yes replaces a file or the window's data
// has No for its default: a Return meant for another window keeps them.
// The converged density's question says that it converged.
TEST_F(SessionTest, EndQuestionsThatReplaceDataDefaultToNo) {
    ::setenv("FAKE_ENGINE", "scf", 1);
    prompt.push_answer(PromptAnswer::no);
    ASSERT_TRUE(run_to_end(Task::self_consistency));
    ASSERT_EQ(prompt.requests().size(), 1u);
    EXPECT_EQ(prompt.requests().back().kind, platform::PromptKind::no_yes);
    EXPECT_NE(prompt.texts().back().find("\nThe self-consistent calculation converged.\n"), std::string::npos)
        << prompt.texts().back();
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.scs")) << "No keeps the old density (here: none)";

    struct Case {
        Task task;
        const char* file;  // the result the end handler takes
        const char* question_end;
    };
    const Case cases[] = {
        {Task::hoppings_property, "Bands01.hpp", "Update Hoppings table?"},
        {Task::hoppings, "Bands01.hop", "Update Hoppings table?"},
        {Task::hubbards, "Bands01.hub", "Update Occupancies data?"},
        {Task::q_points, "Bands01.pnt", "Update table of q-points now?"},
        {Task::initial, "Bands01.ini", "Update data now?"},
    };
    for (const Case& c : cases) {
        write(tmp() / c.file, "result of the run\n");
        const std::string ini = setup.text("ini");
        prompt.push_answer(PromptAnswer::no);
        session.OnThreadEnd(task_info(c.task).end_command_id);
        EXPECT_EQ(prompt.requests().back().kind, platform::PromptKind::no_yes) << c.question_end;
        EXPECT_TRUE(prompt.texts().back().ends_with(c.question_end)) << prompt.texts().back();
        EXPECT_EQ(setup.text("ini"), ini) << c.question_end;
        EXPECT_EQ(read_all(tmp() / c.file), "result of the run\n") << c.question_end;
    }
    EXPECT_EQ(prompt.answers_left(), 0u);
}

TEST_F(SessionTest, HoppingsAskForTheTightBindingRepresentation) {
    session.job_start = [](const std::string&, const std::string&, const std::string&) {
        return JobAnswer::prepare_only;
    };
    write(tmp() / "Bands01.scs", "density");
    ASSERT_FALSE(session.method_settings.tight_binding_lmto);
    // "No" starts nothing and changes no setting; "Yes" selects the
    // representation and goes on.
    prompt.push_answer(PromptAnswer::no);
    EXPECT_FALSE(session.OnCompute(Task::hoppings_property));
    EXPECT_EQ(prompt.texts().back(),
              "Tight-Binding LMTO representation must be selected\nin order to compute this property. Select it now?");
    EXPECT_FALSE(session.method_settings.tight_binding_lmto);
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.ctr"));
    prompt.push_answer(PromptAnswer::yes);
    session.OnCompute(Task::hoppings_property);
    EXPECT_TRUE(session.method_settings.tight_binding_lmto);
    const std::string control = read_all(tmp() / "Bands01.ctr");
    EXPECT_TRUE(control.ends_with("hpp\n")) << control;
    // Selected once, it is not asked for again.
    const std::size_t asked = prompt.texts().size();
    session.OnCompute(Task::hoppings_property);
    EXPECT_EQ(prompt.texts().size(), asked);
}

TEST_F(SessionTest, ABadTitleOrAnOverlongScratchFolderStartsNothing) {
    prompt.push_answer(PromptAnswer::ok);
    session.set_title("../Cu");
    EXPECT_FALSE(session.OnCompute(Task::atoms));
    EXPECT_TRUE(fs::is_empty(tmp()));
    TBandsSession deep({tmp(), tmp() / std::string(120, 'w'), SORVANE_ATOMIC_DIR, FAKE_ENGINE_PATH}, "Cu", setup);
    prompt.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(deep.OnCompute(Task::atoms));
    EXPECT_NE(prompt.texts().back().find("longer than 100 characters"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp() / "Cu.ctr"));
}

// The chi(q,w) result file is a result of its own: a store keeps it and a
// load lists it again under its entry.
TEST_F(SessionTest, AChiHarmonicsResultIsStoredAndLoadedBack) {
    const std::string hiq = "<FILE=HIQFILE,INPUT=MODERN>\n<SECTION=CTRL>\n L-wave =s\n";
    write(tmp() / "Bands01.hiq", hiq);
    session.AddProperty("Chi(q,w) Harmonics", tmp() / "Bands01.hiq");
    const fs::path item = dir.path() / "db" / "Metals" / "Cu chi";
    fs::create_directories(item.parent_path());
    ASSERT_TRUE(session.StoreSetup(item, "Cu chi"));
    EXPECT_EQ(read_all(item / "Cu chi.hiq"), hiq);
    TextSetupFiles other_setup;
    TBandsSession other(dirs(FAKE_ENGINE_PATH), "Copper 3", other_setup);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(item)) files.push_back(e.path());
    ASSERT_TRUE(other.LoadSetup(files));
    EXPECT_EQ(read_all(tmp() / "Copper3.hiq"), hiq);
    EXPECT_TRUE(other.HasProperty("Chi(q,w) Harmonics"));
}

TEST_F(SessionTest, StoredSetUpsLoadBackWithIdenticalFiles) {
    write(tmp() / "Bands01.scs", "density");
    const std::string dos = "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n nEnrDos = 77\n";
    write(tmp() / "Bands01.dos", dos);
    write(tmp() / "Bands01.opt", "optics not listed");
    session.AddProperty("Density of States", tmp() / "Bands01.dos");
    const fs::path item = dir.path() / "db" / "Metals" / "Cu fcc";
    fs::create_directories(item.parent_path());
    ASSERT_TRUE(session.StoreSetup(item, "Cu fcc"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(item)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Cu fcc.dos", "Cu fcc.ini", "Cu fcc.scs", "Cu fcc.str"}));
    write(item / "Cu fcc.inf", "comment");

    // Loading into another window: the files come back under its case name.
    TextSetupFiles other_setup;
    TBandsSession other(dirs(FAKE_ENGINE_PATH), "Copper 2", other_setup);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(item)) files.push_back(e.path());
    ASSERT_TRUE(other.LoadSetup(files));
    EXPECT_EQ(other_setup.text("ini"), setup.text("ini"));
    EXPECT_EQ(other_setup.text("str"), setup.text("str"));
    EXPECT_EQ(read_all(tmp() / "Copper2.scs"), "density");
    EXPECT_EQ(read_all(tmp() / "Copper2.dos"), dos);
    // The task's options come back from the stored file's control part.
    EXPECT_EQ(other.energy_task(Task::dos)->points, "77");
    EXPECT_TRUE(other.HasProperty("Charge Density"));
    EXPECT_TRUE(other.HasProperty("Density of States"));

    // A store that fails (no structure to write) leaves the old item whole
    // and says so.
    setup.set_text("str", "");
    TextSetupFiles empty;
    empty.set_text("ini", "x");
    TBandsSession broken(dirs(FAKE_ENGINE_PATH), "Bands 01", empty);
    prompt.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(broken.StoreSetup(item, "Cu fcc"));
    EXPECT_EQ(read_all(item / "Cu fcc.scs"), "density");
    EXPECT_EQ(read_all(item / "Cu fcc.inf"), "comment");
    EXPECT_FALSE(fs::exists(item.parent_path() / ".Cu fcc.new"));
}

TEST_F(SessionTest, ALoadWithoutItsSettingsOrStructureChangesNothing) {
    write(tmp() / "Bands01.scs", "density");
    write(dir.path() / "Fe.INI", "upper case is not the settings file");
    write(dir.path() / "Fe.str", "structure");
    write(dir.path() / "Fe.ini", "settings");
    struct Case {
        std::vector<std::string> files;
        const char* message;
    };
    const Case cases[] = {
        {{"Fe.INI", "Fe.str"}, "IniFile not found!"},
        // A DMFT window's item is named for what it is.
        {{"Bethe.inf", "Bethe.mdl"},
         "IniFile not found!\nThe item holds the model set-up Bethe.mdl of a DMFT window: load it in a DMFT window "
         "of the Kestiva workbench."},
        {{"Fe.ini"}, "StrFile not found!"},
        {{"Fe.ini", "missing.str"}, "Error while loading StrFile."},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> files;
        for (const auto& f : c.files) files.push_back(dir.path() / f);
        prompt.push_answer(PromptAnswer::ok);
        EXPECT_FALSE(session.LoadSetup(files));
        EXPECT_EQ(prompt.texts().back(), c.message);
        EXPECT_EQ(read_all(tmp() / "Bands01.scs"), "density");
        EXPECT_EQ(setup.text("ini"), read_all(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / "cu.ini"));
    }
    // "Go Native" on Fe.ini takes fe.str too, not Fe2.str.
    write(dir.path() / "fe.str", "structure");
    write(dir.path() / "Fe2.str", "other");
    std::vector<std::string> native;
    for (const auto& f : TBandsSession::native_files(dir.path() / "Fe.ini")) native.push_back(f.filename().string());
    std::sort(native.begin(), native.end());
    EXPECT_EQ(native, (std::vector<std::string>{"Fe.INI", "Fe.ini", "Fe.str", "fe.str"}));
    // The structure first and the settings second: the settings are read first.
    ASSERT_TRUE(session.LoadSetup({dir.path() / "Fe.str", dir.path() / "Fe.ini"}));
    EXPECT_EQ(setup.text("ini"), "settings");
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.scs"));

    // A FATFILE the user wrote as the task's input (a path, no bands) is no
    // computed result; one with its data section is.
    write(dir.path() / "Fe.fat", "<FILE=FATFILE,INPUT=MODERN>\n<SECTION=CTRL>\n k-grid = dirs\n<SECTION=DIRS>\n 1\n");
    ASSERT_TRUE(session.LoadSetup({dir.path() / "Fe.ini", dir.path() / "Fe.str", dir.path() / "Fe.fat"}));
    EXPECT_FALSE(session.HasProperty("Fat Bands"));
    EXPECT_FALSE(fs::exists(tmp() / "Bands01.fat"));

    // A response run's PNTFILE (a q-point mesh without the <FILE=PNTFILE>
    // line) stops the load with one message naming it, before anything of
    // the window changes.
    write(dir.path() / "Fe.pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 2 2 2\n");
    const std::size_t asked = prompt.texts().size();
    prompt.push_answer(PromptAnswer::ok);
    EXPECT_FALSE(session.LoadSetup({dir.path() / "Fe.ini", dir.path() / "Fe.str", dir.path() / "Fe.pnt"}));
    ASSERT_EQ(prompt.texts().size(), asked + 1);
    EXPECT_EQ(prompt.texts().back(),
              "PNTFILE " + (dir.path() / "Fe.pnt").string() +
                  " has no <FILE=PNTFILE> line, which the band window's q-point table needs. It holds the q-point "
                  "mesh nqdiv(:) of a response run, for which the band window has no table. The set-up was not "
                  "loaded; run it from its folder with the engine as it stands.");
    EXPECT_EQ(setup.text("ini"), "settings");
}

}  // namespace
}  // namespace nalbora
