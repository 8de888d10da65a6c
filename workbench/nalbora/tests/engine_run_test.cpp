#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "wbshared/engine_run.h"
#include "wbshared/run_questions.h"
#include "platform/prompt.h"
#include "run_fixture.h"

namespace nalbora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// True when no process of that id exists any more, not even as a zombie:
// the child was killed and reaped.
bool process_gone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class EngineRunTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("FAKE_ENGINE", "slow", 1); }
    void TearDown() override { ::unsetenv("FAKE_ENGINE"); }

    std::uint64_t start(const std::string& mode, const std::string& case_name = "Bands01") {
        ::setenv("FAKE_ENGINE", mode.c_str(), 1);
        record.attach(run);
        return run.start(launch_for(dir.path(), case_name, FAKE_ENGINE_PATH));
    }

    ScratchDir dir;
    wbshared::EngineRun run;
    RunRecord record;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped{prompt};
};

// Terminate stops a short run at once and asks about a long one, naming
// how long it ran; closing a window says when an engine runs in it and,
// for a DMFT window, that the project does not keep its set-up.
TEST(RunQuestions, TerminateAsksAfterAMinuteAndClosingSaysWhatIsLost) {
    const struct {
        std::int64_t ms;
        std::vector<platform::PromptAnswer> answers;
        bool stops;
        const char* duration;  // in the question, "" for none asked
    } cases[] = {
        {0, {}, true, ""},
        {59'999, {}, true, ""},
        {90'000, {platform::PromptAnswer::yes}, true, "1 min 30 s"},
        {7'500'000, {platform::PromptAnswer::no}, false, "2 h 5 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        platform::ScriptedPrompt prompt(c.answers);
        platform::ScopedPrompt scoped(prompt);
        EXPECT_EQ(wbshared::ConfirmTerminate("Bands 01", c.ms), c.stops);
        ASSERT_EQ(prompt.texts().size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(prompt.texts()[0], std::string("The engine has been running for ") + c.duration +
                                             " in the window Bands 01.\nTerminate it? What the run has computed so far is lost.");
            // No is the default: Return keeps a long run going.
            EXPECT_EQ(prompt.requests()[0].kind, platform::PromptKind::no_yes);
        }
    }
    EXPECT_EQ(wbshared::CloseWindowQuestion("Bands 01", false, false),
              "Closing this window will also remove all its content. Continue?");
    EXPECT_EQ(wbshared::CloseWindowQuestion("Bands 01", true, false),
              "The engine is still running in the window Bands 01: closing it stops the run.\n"
              "Closing this window will also remove all its content.\nContinue?");
    EXPECT_EQ(wbshared::CloseWindowQuestion("Dmft 01", true, true),
              "The engine is still running in the window Dmft 01: closing it stops the run.\n"
              "Closing this window will also remove all its content.\n"
              "The project does not keep DMFT windows: a set-up not stored with \"Database...\" is lost.\nContinue?");
}

// How a run's end is told after "stopped": an exit status, or the signal
// that ended the child (its exit code when it crashed).
TEST(EngineRunEnd, ExitStatusOrSignal) {
    struct Case {
        int code;
        bool normal;
        const char* told;
    };
    for (const Case& c : {Case{1, true, "with exit status 1"}, Case{9, false, "on signal 9 (Killed)"},
                          Case{15, false, "on signal 15 (Terminated)"}, Case{-1, false, "abnormally"}})
        EXPECT_EQ(wbshared::EngineRun::end_description(c.code, c.normal), c.told) << c.code;
}

TEST_F(EngineRunTest, LinesArriveWhileTheEngineRunsAndTheEndIsAnnouncedOnce) {
    const std::uint64_t token = start("scf");
    ASSERT_GT(token, 0u);
    std::vector<bool> busy_when_announced;
    QObject::connect(&run, &wbshared::EngineRun::runEnded, [&] { busy_when_announced.push_back(run.busy()); });
    EXPECT_EQ(run.state(), wbshared::EngineRun::State::starting);
    pump_until([&] { return record.lines.size() >= 2; });
    // The first lines are there before the engine has ended.
    EXPECT_TRUE(run.busy());
    EXPECT_TRUE(record.ended_ids.empty());
    ASSERT_TRUE(run.wait_idle(10000));
    pump_for(50);
    // The announcement is queued: it comes when the run is idle again, not
    // inside the reading.
    EXPECT_EQ(busy_when_announced, std::vector<bool>{false});
    EXPECT_EQ(record.ended_ids, std::vector<int>{35232});
    EXPECT_EQ(record.ended_tokens, std::vector<quint64>{token});
    EXPECT_EQ(record.exit_codes, std::vector<int>{0});
    EXPECT_EQ(record.controls, (std::vector<bool>{false, true}));
    EXPECT_EQ(record.lines.front().rfind(" fake engine for Bands01 scf+hbr pid ", 0), 0u);
    EXPECT_EQ(record.lines[1], " cwd " + dir.path().string());
    EXPECT_EQ(record.lines.back(), " converged");
}

TEST_F(EngineRunTest, LineEnds) {
    struct Case {
        const char* mode;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        // The last line without a line end is shown all the same.
        {"partial", {" first", " last words"}},
        // CR LF split over writes ends one line; a lone CR is dropped.
        {"crlf", {" one", " two", " ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        record = RunRecord();
        ASSERT_GT(start(c.mode), 0u);
        ASSERT_TRUE(run.wait_idle(10000));
        ASSERT_GE(record.lines.size(), c.tail.size() + 2);
        EXPECT_EQ(std::vector<std::string>(record.lines.begin() + 2, record.lines.end()), c.tail);
        QObject::disconnect(&run, nullptr, nullptr, nullptr);
    }
}

TEST_F(EngineRunTest, AbortHonouredKeepsDrainingAndIsNeverAnnounced) {
    const fs::path abort_file = dir.path() / "Bands01.abr";
    ASSERT_GT(start("slow"), 0u);
    pump_until([&] { return record.lines.size() >= 5; });
    ASSERT_EQ(run.state(), wbshared::EngineRun::State::running);
    const qint64 pid = run.process_id();
    run.abort();
    EXPECT_TRUE(fs::exists(abort_file));
    ASSERT_TRUE(run.wait_idle(10000));
    pump_for(50);
    EXPECT_TRUE(process_gone(pid));
    // The engine's closing line came through the pipe during the abort.
    EXPECT_EQ(record.lines.back(), " Aborted.");
    EXPECT_TRUE(record.ended_ids.empty());
    EXPECT_EQ(record.aborted_tokens.size(), 1u);
    EXPECT_EQ(record.controls, (std::vector<bool>{false, true}));
    EXPECT_FALSE(fs::exists(abort_file));
    EXPECT_TRUE(prompt.texts().empty());
}

TEST_F(EngineRunTest, AnEngineThatIgnoresTheAbortIsKilledByItsIdAndReaped) {
    run.set_abort_timing({5, 20, 5, 20});
    const std::string question =
        "Zivazo is not responding. You may wait another 10 seconds for safetermination or abort the process now. "
        "Wait another 10 seconds?";
    prompt.push_answer(platform::PromptAnswer::yes);
    prompt.push_answer(platform::PromptAnswer::no);
    ASSERT_GT(start("deaf"), 0u);
    pump_until([&] { return record.lines.size() >= 3; });
    const qint64 pid = run.process_id();
    run.abort();
    ASSERT_TRUE(run.wait_idle(10000));
    pump_for(50);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{question, question}));
    EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(record.ended_ids.empty());
    EXPECT_EQ(record.controls.back(), true);
    EXPECT_FALSE(fs::exists(dir.path() / "Bands01.abr"));
}

TEST_F(EngineRunTest, AbortWhileStartingCancelsTheLaunch) {
    ASSERT_GT(start("slow"), 0u);
    ASSERT_EQ(run.state(), wbshared::EngineRun::State::starting);
    run.abort();
    ASSERT_TRUE(run.wait_idle(10000));
    pump_for(100);
    EXPECT_TRUE(record.ended_ids.empty());
    EXPECT_EQ(record.aborted_tokens.size(), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / "Bands01.abr"));
}

TEST_F(EngineRunTest, AbortWithoutARunOnlyGivesTheControlsBack) {
    record.attach(run);
    run.abort();
    EXPECT_EQ(record.controls, std::vector<bool>{true});
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(EngineRunTest, AMissingProgramIsReportedAndNothingIsAnnounced) {
    prompt.push_answer(platform::PromptAnswer::ok);
    record.attach(run);
    wbshared::EngineLaunch launch = launch_for(dir.path(), "Fe", (dir.path() / "no-such-engine").string());
    // The failure may come at once or from the event loop.
    run.start(launch);
    pump_until([&] { return !run.busy(); });
    pump_for(50);
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Failed to start Zivazo!"});
    EXPECT_FALSE(run.busy());
    EXPECT_TRUE(record.ended_ids.empty());
    EXPECT_EQ(record.controls.back(), true);
    EXPECT_TRUE(fs::exists(dir.path() / "Fe.ctr"));
}

TEST_F(EngineRunTest, TheOutputFileIsReplacedOnlyWhenTheUserAgrees) {
    ::setenv("FAKE_ENGINE", "scf", 1);
    const fs::path out = dir.path() / "run.out";
    std::ofstream(out) << "old\n";
    wbshared::EngineLaunch launch = launch_for(dir.path(), "Cu", FAKE_ENGINE_PATH);
    launch.output_file = QString::fromStdString(out.string());
    record.attach(run);
    prompt.push_answer(platform::PromptAnswer::cancel);
    EXPECT_EQ(run.start(launch), 0u);
    EXPECT_FALSE(run.busy());
    std::ifstream kept(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old\n");

    prompt.push_answer(platform::PromptAnswer::ok);
    ASSERT_GT(run.start(launch), 0u);
    ASSERT_TRUE(run.wait_idle(10000));
    std::ifstream copy(out);
    std::stringstream expected;
    for (const std::string& line : record.lines) expected << line << "\n";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), expected.str());
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Output file exists and will be overwritten?",
                                                        "Output file exists and will be overwritten?"}));
}

// A line's handler that runs the event loop, as the status bar does to show
// its text at once: the engine writes on and ends meanwhile.  Every line still
// comes once and in order, the output file holds them all, and the end is
// announced after the last of them.
TEST_F(EngineRunTest, AHandlerThatRunsTheEventLoopLosesNoOutputAndTheEndComesLast) {
    ::setenv("FAKE_ENGINE", "scf", 1);
    const fs::path out = dir.path() / "run.out";
    wbshared::EngineLaunch launch = launch_for(dir.path(), "Cu", FAKE_ENGINE_PATH);
    launch.output_file = QString::fromStdString(out.string());
    std::vector<std::string> events;
    QObject::connect(&run, &wbshared::EngineRun::lineArrived, [&](const QString& line) {
        events.push_back(line.toStdString());
        if (line.startsWith(QStringLiteral(" iteration"))) pump_for(150);
    });
    QObject::connect(&run, &wbshared::EngineRun::runEnded, [&] { events.emplace_back("<end>"); });
    ASSERT_GT(run.start(launch), 0u);
    pump_until([&] { return !events.empty() && events.back() == "<end>"; });
    ASSERT_GE(events.size(), 2u);
    const std::vector<std::string> tail(events.begin() + 2, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{" iteration 1", " iteration 2", " iteration 3", " converged", "<end>"}));
    std::ifstream copy(out);
    std::stringstream expected;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) expected << events[i] << "\n";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), expected.str());
}

TEST(EngineRuns, TwoRunsAtOnceKeepTheirOwnPipesAndAnnouncements) {
    ::setenv("FAKE_ENGINE", "scf", 1);
    ScratchDir dir;
    wbshared::EngineRun first, second;
    RunRecord a, b;
    a.attach(first);
    b.attach(second);
    const auto ta = first.start(launch_for(dir.path(), "Alpha", FAKE_ENGINE_PATH));
    const auto tb = second.start(launch_for(dir.path(), "Beta", FAKE_ENGINE_PATH, Task::dos));
    ASSERT_TRUE(first.wait_idle(10000));
    ASSERT_TRUE(second.wait_idle(10000));
    pump_for(50);
    ::unsetenv("FAKE_ENGINE");
    EXPECT_NE(ta, tb);
    EXPECT_EQ(a.ended_tokens, std::vector<quint64>{ta});
    EXPECT_EQ(b.ended_tokens, std::vector<quint64>{tb});
    EXPECT_EQ(b.ended_ids, std::vector<int>{35233});
    EXPECT_EQ(a.lines.front().rfind(" fake engine for Alpha scf+hbr", 0), 0u);
    EXPECT_EQ(b.lines.front().rfind(" fake engine for Beta dos", 0), 0u);
    for (const std::string& line : a.lines) EXPECT_EQ(line.find("Beta"), std::string::npos);
}

// The real engine on the copper example: it starts, reads the control file
// written for it, and says that the self-consistency mode is not there yet.
TEST(EngineRuns, TheRealEngineRunsOnTheCopperSetUp) {
    ScratchDir dir;
    for (const char* ext : {"ini", "str"})
        fs::copy_file(fs::path(SORVANE_EXAMPLES_DIR) / "cu" / (std::string("cu.") + ext),
                      dir.path() / (std::string("Bands01.") + ext));
    wbshared::EngineRun run;
    RunRecord record;
    record.attach(run);
    ASSERT_GT(run.start(launch_for(dir.path(), "Bands01", SORVANE_STAGE_DIR "/bin/zivazo")), 0u);
    ASSERT_TRUE(run.wait_idle(20000));
    pump_for(50);
    ASSERT_EQ(record.ended_ids, std::vector<int>{35232});
    EXPECT_TRUE(contains(record.lines, " *                          Z I V A Z O                         *"));
    bool stopped = false;
    for (const std::string& line : record.lines) stopped |= line.find("ZIVAZO stopped.") != std::string::npos;
    EXPECT_TRUE(stopped);
    EXPECT_EQ(record.exit_codes, std::vector<int>{1});
}

}  // namespace
}  // namespace nalbora
