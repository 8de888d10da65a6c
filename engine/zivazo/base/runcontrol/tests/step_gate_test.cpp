/*
 * Drives the abort poll and the gate in front of each program step. The poll ends the run by
 * throwing a RunStop when it finds an abort file or a noted stop signal. The gate polls first and
 * then, when trace is on, reads an answer from the control file or the terminal: true runs the
 * step, false skips it, and a stop answer throws. The last tests cover the timing lines printed
 * around a step.
 */
#include "runcontrol/step_gate.h"

#include "runcontrol/abort_file.h"
#include "engine/stop_signals.h"

#include "run_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include <csignal>

namespace {

using zivazo::STEP_GATE;
using zivazo::testing::RunFixture;
using zivazo::testing::stop_of;

TEST(AbortPoll, AnExistingAbortFileIsDeletedAndEndsTheRun) {
    RunFixture f("abort");
    // Without an abort file the poll returns and the run goes on.
    EXPECT_FALSE(stop_of([&] { zivazo::CHECK_ABORT(f.run); }));
    f.write("case.abr", "Abort Zivazo");
    auto stop = stop_of([&] { zivazo::CHECK_ABORT(f.run); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message(), "Aborted.");
    EXPECT_EQ(stop->kind(), engine::StopKind::aborted);
    EXPECT_FALSE(std::filesystem::exists(f.path("case.abr")));

    // The gate polls too, with or without trace.
    f.write("case.abr", "");
    stop = stop_of([&] { STEP_GATE(f.run, "MakeATM"); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message(), "Aborted.");
}

// A stop signal ends the run at the next poll as the abort file would,
// naming the signal; without one (and without the file) the run goes on.
TEST(AbortPoll, AStopSignalEndsTheRunAtThePoll) {
    for (const int signal : {SIGTERM, SIGINT}) {
        RunFixture f("signal");
        // The signal is noted through the test hook and not raised, so the test process itself
        // receives nothing.
        engine::testing::note_stop_signal(signal);
        std::ostringstream log;
        engine::set_output(&log);
        auto stop = stop_of([&] { zivazo::CHECK_ABORT(f.run); });
        // Output and signal are reset before the assertions: a failing ASSERT leaves the test at
        // once, and later output would go to a destroyed stream while the next poll would still
        // see the signal.
        engine::set_output(nullptr);
        engine::testing::note_stop_signal(0);
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->message(), "Aborted.");
        EXPECT_EQ(stop->kind(), engine::StopKind::aborted);
        EXPECT_EQ(log.str(), " " + engine::stop_signal_name(signal) + " received: the run stops as for the abort file.\n");
        EXPECT_FALSE(stop_of([&] { zivazo::CHECK_ABORT(f.run); }));
    }
}

// Only a regular file that is none of the run's own files asks for an abort;
// everything else is left alone and the run goes on.
TEST(AbortPoll, OnlyAForeignRegularFileAborts) {
    struct Case {
        std::string name;
        std::string abort;  // relative to the run's folder ("" the folder itself)
        bool aborts;
    };
    const Case cases[] = {
        {"a regular file", "case.abr", true},
        {"the project's abort kind", "case.abr", true},
        {"a folder", "folder", false},
        {"the folder itself", ".", false},
        {"the control file", "case.ctr", false},
        {"INIFILE", "case.ini", false},
        {"another input file", "sub/../case.str", false},
    };
    for (const auto& c : cases) {
        RunFixture f("abortkinds");
        f.use_control_file("case\nini\nscf\n");
        // The file groups, together with the project name set next, are what lets the poll
        // recognise case.ini and case.str as files of the run.
        zivazo::INIT_FILE_GROUPS(f.run.files);
        f.run.project = f.path("case");
        std::filesystem::create_directories(f.dir / "folder");
        // The folder must exist, or "sub/../case.str" could not be resolved on disk and the file
        // would seem to be missing.
        std::filesystem::create_directories(f.dir / "sub");
        f.write("case.abr", "");
        f.write("case.ini", "trace=false");
        f.write("case.str", "");
        f.run.files.ABORT_NAME = f.path(c.abort);
        auto stop = stop_of([&] { zivazo::CHECK_ABORT(f.run); });
        EXPECT_EQ(stop.has_value(), c.aborts) << c.name;
        if (c.aborts) {
            EXPECT_EQ(stop->kind(), engine::StopKind::aborted) << c.name;
            EXPECT_FALSE(std::filesystem::exists(f.run.files.ABORT_NAME)) << c.name;
        } else {
            EXPECT_TRUE(std::filesystem::exists(f.run.files.ABORT_NAME)) << c.name;
        }
        // Whatever the poll decides, the run's own input must survive it.
        EXPECT_TRUE(std::filesystem::exists(f.path("case.ctr"))) << c.name;
        EXPECT_TRUE(std::filesystem::exists(f.path("case.ini"))) << c.name;
    }
}

// A file the poll finds but cannot delete would abort every later run at
// once: the run stops as a fault that names it.
TEST(AbortPoll, AnAbortFileThatCannotBeRemovedIsAFault) {
    RunFixture f("unremovable");
    f.run.files.ABORT_NAME = "/proc/self/comm";  // a regular file nobody may delete
    auto stop = stop_of([&] { zivazo::CHECK_ABORT(f.run); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind(), engine::StopKind::fatal);
    auto lines = f.lines();
    // The heading, the file's name and at least one more line, whose wording is not compared.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Terminated in <CHECK_ABORT>:");
    EXPECT_EQ(lines[1], "The abort file /proc/self/comm was found but cannot be removed:");
}

TEST(AbortPoll, AnAbortNameForOneOfTheRunsFilesIsRefused) {
    RunFixture f("abortname");
    f.use_control_file("case\nini\nscf\n");
    zivazo::INIT_FILE_GROUPS(f.run.files);
    f.run.project = f.path("case");
    // Unlike the poll, which needs a file to find, this check works on names, so it can refuse
    // before the file is written.
    f.run.files.ABORT_NAME = f.path("case.ini");  // need not exist yet
    auto stop = stop_of([&] { zivazo::CHECK_ABORT_NAME(f.run); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind(), engine::StopKind::fatal);
    EXPECT_EQ(f.lines().at(1), "The abort file " + f.path("case.ini") + " is the run's file " + f.path("case.ini") + ".");

    f.run.files.ABORT_NAME = f.path("case.abr");
    EXPECT_FALSE(stop_of([&] { zivazo::CHECK_ABORT_NAME(f.run); }));
}

TEST(StepGate, WithoutTraceEveryStepRunsAndNothingIsRead) {
    RunFixture f("notrace");
    // The waiting "n" would skip the first step if it were read; the read position of 0 below
    // shows that it was not.
    f.use_terminal("n\n");
    EXPECT_TRUE(STEP_GATE(f.run, "MakeATM"));
    EXPECT_TRUE(STEP_GATE(f.run, "MakeGRP"));
    EXPECT_EQ(f.terminal.tellg(), 0);
    EXPECT_EQ(f.out.str(), "");
}

TEST(StepGate, AnswersFromTheControlFileAreReadSilently) {
    RunFixture f("control");
    // The first step takes "n", the second takes "x" and then "y", and the third takes "S".
    // Capital letters count as well.
    f.use_control_file("n\nx\ny\nS\n");
    f.run.control.open(f.run.files.CONTROL_NAME);
    f.run.trace = true;
    EXPECT_FALSE(STEP_GATE(f.run, "MakeATM"));
    EXPECT_TRUE(STEP_GATE(f.run, "MakeGRP"));  // x is not an answer: the next line is read
    auto stop = stop_of([&] { STEP_GATE(f.run, "MakeSYM"); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message(), "Program stopped.");
    EXPECT_EQ(stop->kind(), engine::StopKind::aborted);
    EXPECT_EQ(f.out.str(), "");

    // Running out of answers is a fatal stop, not a silent yes, whereas the answer "S" above ends
    // the run as aborted.
    stop = stop_of([&] { STEP_GATE(f.run, "MakeSMT"); });  // nothing left to answer
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind(), engine::StopKind::fatal);
    EXPECT_EQ(f.lines().at(0), "Terminated in <STEP_GATE>:");
}

TEST(StepGate, TerminalDialogue) {
    RunFixture f("console");
    // The empty line answers MakeATM and "N" answers FullPOT. Bands takes both "q" and "Y",
    // because an unknown answer brings the hint and the prompt again.
    f.use_terminal("\nN\nq\nY\n");
    f.run.trace = true;
    EXPECT_TRUE(STEP_GATE(f.run, "MakeATM"));  // an empty answer runs the step
    EXPECT_FALSE(STEP_GATE(f.run, "FullPOT"));
    EXPECT_TRUE(STEP_GATE(f.run, "Bands"));
    const std::string prompt = " Proceed with CALL to subroutite ";
    EXPECT_EQ(f.out.str(),
              prompt + "MakeATM  ? [y/n/s]:" + prompt + "FullPOT  ? [y/n/s]:" +
                  " Avoiding this call may throw an exception.\n" + prompt + "Bands    ? [y/n/s]:" +
                  " Input symbol q not recognized.\n Please specify either [Y]es, [N]o, or [S]top.\n" +
                  prompt + "Bands    ? [y/n/s]:");
}

TEST(StepLine, FixedLayoutWithAsterisksForOverflow) {
    EXPECT_EQ(zivazo::step_line("MakeATM", "started ", 0.03125, 1.5, 2.25),
              "***** MakeATM  started ; CPU :      0.03125; CUR/MAX mem.(Mb):      1.500/     2.250");
    // 1e9 with five decimals needs 16 characters and the field has 12; 123456789.000 needs 13 and
    // has 10. A number that does not fit is replaced by asterisks, so the columns stay in place.
    EXPECT_EQ(zivazo::step_line("FullPOT", "finished", 1e9, 123456789.0, 0.0),
              "***** FullPOT  finished; CPU : ************; CUR/MAX mem.(Mb): **********/     0.000");
    EXPECT_EQ(zivazo::step_name8("LongStepName"), "LongStep");
}

TEST(StepLine, TimedStepFramesTheWork) {
    RunFixture f("timed");
    bool ran = false;
    zivazo::timed_step(f.run, "Scrcon", [&] { ran = true; });
    EXPECT_TRUE(ran);
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The first 30 characters end at the colon after CPU; the figures behind it change from run to
    // run.
    EXPECT_EQ(lines[0].substr(0, 30), "***** Scrcon   started ; CPU :");
    EXPECT_EQ(lines[1].substr(0, 30), "***** Scrcon   finished; CPU :");
    double before = 0.0, after = 0.0;
    zivazo::LIB_CPUTIME(before);
    // volatile keeps the compiler from removing the loop, which is there to use processor time.
    volatile double sink = 0.0;
    for (int k = 0; k < 2000000; ++k) sink = sink + k * 1e-9;
    zivazo::LIB_CPUTIME(after);
    // Equality is allowed, since the clock may be too coarse to advance during the loop.
    EXPECT_GE(after, before);
}

}  // namespace
