// Runs that meet each other, a leftover or their environment: a second run
// of a case in use is refused with status 2 and touches nothing; the lock of
// a killed run is no lock; the orderly stop removes the run's abort file,
// whatever the reason; a file that cannot be written is named with the
// system's reason, as a fault of the environment, not of the program.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>

namespace {

using namespace zivazo_testing;

// The copper example as a self-consistent run that takes some seconds.
void long_copper_run(const Folder& run) { copy_example(run, "cu", {}); }

// The second run is refused while the first holds the case, in the working
// folder and, with another working folder, in the shared scratch folder;
// once the first has ended the case is free again.
TEST(RunLock, ASecondRunOfTheCaseIsRefusedNamingTheFirst) {
    Folder run("lock");
    long_copper_run(run);
    EngineRun first(run, "cu", "cu.ctr");
    ASSERT_TRUE(first.wait_for_output("<<<--- INIFILE READ --->>>", std::chrono::seconds(60))) << first.out();

    const std::string ini = read_file(run.path("cu.ini"));
    run.write("second.ctr", "cu\nini+str+scs\ncon+scf\n");
    EngineRun second(run, "cu", "second.ctr");
    EXPECT_EQ(second.wait(), 2) << second.out();
    EXPECT_NE(second.out().find("The case cu in the working folder " + run.dir.string() +
                                " is in use by another run (process " + std::to_string(first.pid()) + ")."),
              std::string::npos)
        << second.out();

    Folder elsewhere("lock_other");
    long_copper_run(elsewhere);
    const std::string line = elsewhere.dir.string() + "|" + run.dir.string() + "/|" + SORVANE_STAGE_DIR +
                             "/share/sorvane/Nuvrel/|cu.ctr|cu.log|cu.abr";
    EngineRun shared({line}, elsewhere.dir);
    EXPECT_EQ(shared.wait(), 2) << shared.out();
    EXPECT_NE(shared.out().find("in the scratch folder " + run.dir.string() + "/ is in use by another run (process " +
                                std::to_string(first.pid()) + ")."),
              std::string::npos)
        << shared.out();

    run.write("cu.abr", "abort");
    EXPECT_EQ(first.wait(), 0);
    EXPECT_NE(first.out().find("Aborted."), std::string::npos);
    EXPECT_FALSE(fs::exists(run.path("cu.lock")));
    EXPECT_EQ(second.out().find("Aborted."), std::string::npos) << "the refused run left the abort file alone";

    run.write("struc.ctr", "cu\nini+str+scs\ncon+scf\n");
    run.write("cu.ini", edited(read_file(run.path("cu.ini")), {{"lift = SCF", "lift = Struc"}}));
    EngineRun third(run, "cu", "struc.ctr");
    EXPECT_EQ(third.wait(), 0) << third.out();
}

// A run killed while it holds the case leaves its lock file behind; the
// next run takes it and runs.
TEST(RunLock, TheLockOfAKilledRunIsNoLock) {
    Folder run("killed");
    long_copper_run(run);
    EngineRun killed(run, "cu", "cu.ctr");
    ASSERT_TRUE(killed.wait_for_output("<<<--- INIFILE READ --->>>", std::chrono::seconds(60))) << killed.out();
    ::kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(run.path("cu.lock")));
    run.write("cu.ini", edited(read_file(run.path("cu.ini")), {{"lift = SCF", "lift = Struc"}}));
    EngineRun next(run, "cu", "cu.ctr");
    EXPECT_EQ(next.wait(), 0) << next.out();
    EXPECT_FALSE(fs::exists(run.path("cu.lock")));
}

// An abort file that no poll saw (here one there before a run that stops
// at its control file, ahead of the first poll) is removed by the orderly
// stop, so the next run in the folder does not stop at once as aborted.
TEST(RunLock, TheOrderlyStopRemovesTheAbortFileNoPollSaw) {
    Folder run("abortleft");
    copy_example(run, "cu", {{"lift = SCF", "lift = Struc"}});
    run.write("cu.abr", "abort");
    run.write("nomode.ctr", "cu\nstr+hop\nscf\n");
    EngineRun stopped(run, "cu", "nomode.ctr");
    EXPECT_EQ(stopped.wait(), 1);
    EXPECT_NE(stopped.out().find("Input stream not recognized"), std::string::npos) << stopped.out();
    EXPECT_FALSE(fs::exists(run.path("cu.abr")));
    EngineRun next(run, "cu", "cu.ctr");
    EXPECT_EQ(next.wait(), 0);
    EXPECT_EQ(next.out().find("Aborted."), std::string::npos) << next.out();
}

// SIGTERM and SIGINT end a run as the abort file does: the signal named,
// "Aborted.", status 0, the scratch files it lists deleted and the lock
// gone, so the next run of the case starts.
TEST(RunLock, AStopSignalEndsTheRunAsTheAbortFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        Folder run("signal");
        long_copper_run(run);
        EngineRun stopped(run, "cu", "cu.ctr");
        ASSERT_TRUE(stopped.wait_for_output(" ITERATION   2", std::chrono::seconds(60))) << stopped.out();
        ::kill(stopped.pid(), signal);
        EXPECT_EQ(stopped.wait(), 0) << name;
        const std::string out = stopped.out();
        const auto said = out.find(" " + name + " received: the run stops as for the abort file.\n");
        EXPECT_NE(said, std::string::npos) << out;
        EXPECT_NE(out.find("\n Aborted.\n", said), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(run.path("cu.lock"))) << name;
        std::istringstream lines(out);
        int deleted = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.rfind(" DELETED !");
            if (at == std::string::npos || at + 10 != line.size()) continue;
            ++deleted;
            EXPECT_FALSE(fs::exists(line.substr(1, at - 1))) << line;
        }
        EXPECT_GT(deleted, 0) << out;
    }
}

// The QMC sweeps poll the abort file: a run of eight million sweeps stops
// within its measurements, leaves no scratch or temporary file and keeps
// its input as it was.
TEST(RunLock, TheAbortFileStopsTheQmcSweeps) {
    Folder run("qmcabort");
    copy_example_files(run, "qmc-semicircle", {"semicircle.ctr", "semicircle.grf"});
    const std::string qmc = edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "qmc-semicircle" / "semicircle.qmc"),
                                   {{"nswp   = 20000 ", "nswp   = 8000000"}});
    run.write("semicircle.qmc", qmc);
    const auto before = run.entries();
    EngineRun stopped(run, "semicircle", "semicircle.ctr");
    ASSERT_TRUE(stopped.wait_for_output("Beginning measurement sweeps", std::chrono::seconds(60))) << stopped.out();
    run.write("semicircle.abr", "");
    EXPECT_EQ(stopped.wait(), 0);
    const std::string out = stopped.out();
    EXPECT_NE(out.find("\n Aborted.\n"), std::string::npos) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    auto after = run.entries();
    for (const char* listing : {"listing_of_semicircle.ctr", "listing_of_semicircle.ctr.err"})
        after.erase(std::remove(after.begin(), after.end(), listing), after.end());
    auto expected = before;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(read_file(run.path("semicircle.qmc")), qmc);
}

// The density file's name taken by a folder: the set-up, which clears the
// results an earlier run left, finds it before any iteration, leaves the
// folder as it is and says which file and why.
TEST(RunFaults, AFileThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    Folder run("unwritable");
    copy_example(run, "cu", {{"niter1 = 30", "niter1 = 1"}});
    fs::create_directory(run.path("cu.scf"));
    EngineRun child(run, "cu", "cu.ctr");
    EXPECT_EQ(child.wait(), 1);
    const std::string out = child.out();
    EXPECT_NE(out.find("\nCannot write cu.scf: it is a folder\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ITERATION"), std::string::npos) << out;
    EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_directory(run.path("cu.scf")));
}

}  // namespace
