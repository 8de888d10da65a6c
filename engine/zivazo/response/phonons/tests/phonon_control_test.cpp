/*
 * Checks how the phonon control line is split into mode, q-point, frequency and task, and how the
 * task then picks perturbations. Each test walks a table of input strings and runs the call
 * through run_until_stop, so that a refusal comes back as a stopped flag with its message and
 * printed text. PHN_CTRLINF fills a PhononControl from two blank-padded strings. RunTask needs
 * only TASKSTR, so its tests set that field directly; it writes TASKLBL and zeroes the table
 * entries that are not selected.
 */
#include <gtest/gtest.h>

#include "engine/testing/run_until_stop.h"
#include "phonons/phonon_control.h"

#include <string>

namespace {

using engine::testing::run_until_stop;
using phonons::PhononControl;

// Brings a string to exactly 130 characters, padding with blanks or cutting the tail, so expected
// values must go through it too before a comparison.
std::string line130(std::string s) {
    s.resize(130, ' ');
    return s;
}

TEST(PhononControl, InputCodes) {
    struct Case {
        const char* inpinfo;
        bool refused;
    };
    // Blanks and capitals are accepted; an unknown code ("hop"), a repeated one ("ini+ini") and an
    // all-blank string are refused.
    const Case cases[] = {{"ini+str+lrt", false}, {"INI + STR", false}, {"ini+str+scs+hub+lrt+pnt", false},
                          {"ini+str+hop", true},  {"ini+ini", true},    {"", true}};
    for (const Case& c : cases) {
        // The run mode is a valid one throughout, so a stop can only come from the INPINFO codes.
        std::string inpinfo = line130(c.inpinfo), runmode = line130("fstart+1+all");
        PhononControl pc;
        const auto s = run_until_stop([&] { phonons::PHN_CTRLINF(inpinfo, runmode, pc); });
        EXPECT_EQ(s.stopped, c.refused) << c.inpinfo;
        if (c.refused) {
            // This explanation is looked for in the printed text, whereas the run-mode refusals
            // below are matched against the stop message.
            EXPECT_NE(s.printed.find("INPINFO string contains errors."), std::string::npos);
        }
    }
    // The call also rewrites its argument in place: "INI + STR" comes back lower-case, without
    // inner blanks and still 130 long.
    std::string inpinfo = line130("INI + STR"), runmode = line130("fstart+1+all");
    PhononControl pc;
    phonons::PHN_CTRLINF(inpinfo, runmode, pc);
    EXPECT_EQ(inpinfo, line130("ini+str"));
}

TEST(PhononControl, RunModeFields) {
    struct Case {
        const char* runmode;
        int mode, rmt;
        const char *qvec, *omegahi, *task;
    };
    // With no frequency between q-point and task, OMEGAHI becomes "0.0thz". "rmtmat" and "epimat"
    // share mode 5 and differ only in RMTFLAG. In the "fstart+dynmat" row the six blanks are as
    // long as the word "dynmat", which pushes "1" on into the frequency field.
    const Case cases[] = {
        {"fstart+1+all", 1, 0, "1", "0.0thz", "all"},
        {"phonons:fstart+1+all", 1, 0, "1", "0.0thz", "all"},
        {"rstart+2+10thz+<lbl>a1m", 2, 0, "2", "10thz", "<lbl>a1m"},
        {"Update + 3 + all", 3, 0, "3", "0.0thz", "all"},
        {"fstartdynmat+1+all", 4, 0, "1", "0.0thz", "all"},   // the later word wins
        {"fstart+dynmat+1+all", 4, 0, "      ", "1", "all"},  // its blanks form the q field
        {"rmtmat+7+all", 5, 1, "7", "0.0thz", "all"},
        {"epimat+12+<x>", 5, 0, "12", "0.0thz", "<x>"},
    };
    for (const Case& c : cases) {
        std::string inpinfo = line130("ini"), runmode = line130(c.runmode);
        PhononControl pc;
        const auto s = run_until_stop([&] { phonons::PHN_CTRLINF(inpinfo, runmode, pc); });
        ASSERT_FALSE(s.stopped) << c.runmode << s.message;
        EXPECT_EQ(pc.MODE, c.mode) << c.runmode;
        EXPECT_EQ(pc.RMTFLAG, c.rmt) << c.runmode;
        EXPECT_EQ(pc.QVEC, c.qvec) << c.runmode;
        EXPECT_EQ(pc.OMEGAHI, c.omegahi) << c.runmode;
        EXPECT_EQ(pc.TASKSTR, c.task) << c.runmode;
    }
}

TEST(PhononControl, RefusedRunModes) {
    struct Case {
        std::string runmode;
        const char* says;
    };
    // Straight after the q-point only "all" or a task opening with "<" passes, so a bare "a1m"
    // there is taken for a frequency and refused as too long.
    const Case cases[] = {
        {"prelim+1+all", "<CTRLINF> : PRELIM MODE NO LONGER SUPPORTED"},
        {"fstart+prelim+1+all", "<CTRLINF> : PRELIM MODE NO LONGER SUPPORTED"},
        {"start+1+all", "RUNMODE string not recognized!"},
        {"fstart+1", "Too large string Qvector!"},
        {"fstart++all", "String Qvector not found!"},
        {"fstart+12345678901+all", "Too large string Qvector!"},
        {"fstart+1+a1m", "Too large string OmegaHi!"},
        {"fstart+1++all", "String OmegaHi not found!"},
        {"fstart+1+10thz+" + std::string(61, 'a'), "Too large string RunTask!"},
        // fields that become parts of file names
        {"fstart+../1+all", "QVEC"},
        {"fstart+q/1+all", "QVEC"},
        {"fstart+1+1*+all", "OMEGAHI"},
    };
    for (const Case& c : cases) {
        std::string inpinfo = line130("ini"), runmode = line130(c.runmode);
        PhononControl pc;
        const auto s = run_until_stop([&] { phonons::PHN_CTRLINF(inpinfo, runmode, pc); });
        EXPECT_TRUE(s.stopped) << c.runmode;
        EXPECT_NE(s.message.find(c.says), std::string::npos) << c.runmode << ": " << s.message;
    }
    {
        // The refusal of a word that is neither a task nor a frequency says what came where.
        std::string inpinfo = line130("ini"), runmode = line130("fstart+3+bogus");
        PhononControl pc;
        const auto s = run_until_stop([&] { phonons::PHN_CTRLINF(inpinfo, runmode, pc); });
        // The stop message is the same as for any overlong frequency; only the printed line quotes
        // the offending word.
        EXPECT_EQ(s.message, "Too large string OmegaHi!");
        EXPECT_NE(s.printed.find(" Phonon control line: after the q-point 3 comes \"bogus\", which is no task"),
                  std::string::npos)
            << s.printed;
    }
    // Upper edge of the task length: 60 characters pass, while the table above has 61 refused.
    std::string inpinfo = line130("ini"), runmode = line130("fstart+1+10thz+" + std::string(60, 'a'));
    PhononControl pc;
    EXPECT_FALSE(run_until_stop([&] { phonons::PHN_CTRLINF(inpinfo, runmode, pc); }).stopped);
}

// Which perturbations a task keeps: entries are (ipol -1..1) x (atom 1..13),
// all 5 before the call; the expected list names the kept ones.
TEST(PhononControl, TaskSelectsPerturbations) {
    struct Kept {
        int ipol, atom;
    };
    struct Case {
        const char* task;
        std::vector<Kept> kept;  // empty: all kept
        const char* label;
    };
    // The letters m, z and p stand for ipol -1, 0 and 1, so "A12Z" keeps (0, 12), its two-digit
    // atom number read whole. A single unlabelled term becomes its own label in lower case;
    // several terms need a "<label>", and a label alone keeps everything.
    const Case cases[] = {
        {"all", {}, ""},
        {"", {}, ""},
        {"<run1>", {}, "run1"},
        {"a1m", {{-1, 1}}, "a1m"},
        {"A12Z", {{0, 12}}, "a12z"},
        {"<x>a1ma2p", {{-1, 1}, {1, 2}}, "x"},
        {"<mzp>a2z", {{0, 2}}, "mzp"},
        {"<abcdefghij>a3p", {{1, 3}}, "abcdefghij"},
    };
    for (const Case& c : cases) {
        PhononControl pc;
        pc.TASKSTR = c.task;
        // Three ipol values times 13 atoms give 39 entries. The table is rebuilt for each case
        // because RunTask zeroes entries in place.
        phonons::PerturbationTable t{13, std::vector<int>(39, 5)};
        const auto s = run_until_stop([&] { phonons::RunTask(pc, t); });
        ASSERT_FALSE(s.stopped) << c.task << ": " << s.message;
        EXPECT_EQ(pc.TASKLBL, c.label) << c.task;
        for (int atom = 1; atom <= 13; ++atom)
            for (int ipol = -1; ipol <= 1; ++ipol) {
                // Starts true for an empty list, so all 39 entries must stay 5; for "<x>a1ma2p"
                // two stay 5 and the other 37 must be 0.
                bool keep = c.kept.empty();
                for (const Kept& k : c.kept) keep = keep || (k.ipol == ipol && k.atom == atom);
                EXPECT_EQ(t.at(ipol, atom), keep ? 5 : 0) << c.task << " " << ipol << " " << atom;
            }
    }
}

TEST(PhononControl, RefusedTasks) {
    struct Case {
        const char* task;
        const char* says;
    };
    // Atom 14 is the first beyond the 13-atom table and 0 lies below it. A label of eleven
    // characters is refused where ten pass above, and so are labels holding "/" or "*".
    const Case cases[] = {
        {"a1ma2p", "<RunTask>:: task not specified!"},
        {"ma1", "<RunTask>:: task not specified!"},  // selects nothing
        {"a1", "<RunTask>:: wrong control string!"},
        {"m", "<RunTask>:: wrong control string!"},
        {"a0m", "<RunTask>:: wrong control string!"},
        {"a14m", "<RunTask>:: wrong control string!"},
        {"<x>all", "<RunTask>:: wrong control string!"},
        {"<abcdefghijk>a1m", "<RunTask>:: too many characters!"},
        {"<x>axm", "is not an integer"},
        {"<x>am", "is not an integer"},
        {"<../x>a1m", "TASKLBL"},
        {"<q*>a1m", "TASKLBL"},
    };
    for (const Case& c : cases) {
        PhononControl pc;
        pc.TASKSTR = c.task;
        phonons::PerturbationTable t{13, std::vector<int>(39, 5)};
        const auto s = run_until_stop([&] { phonons::RunTask(pc, t); });
        EXPECT_TRUE(s.stopped) << c.task;
        EXPECT_NE(s.message.find(c.says), std::string::npos) << c.task << ": " << s.message;
    }
}

}  // namespace
