/*
 * Checks how a magnon run's control line becomes settings, in two steps that are tested apart.
 * MAG_CTRLINF splits a '+'-separated run mode into the text fields of a MagnonControl; MAG_RUNTASK
 * turns its RunTask and PTBtask into component flags, a polarization basis and labels, and edits
 * the iteration limits of the response settings in place. The MAG_RUNTASK tests fill the two
 * fields by hand, so they do not depend on the parser. Refusals are seen through run_until_stop,
 * which hands back whether the call stopped and what it said.
 */
#include <gtest/gtest.h>

#include "engine/testing/run_until_stop.h"
#include "supercond/magnon_control.h"

#include <string>
#include <vector>

namespace {

using engine::testing::run_until_stop;
using supercond::MagnonControl;

// Pads with blanks to a fixed width of 130. A longer string would be cut; the longest one used
// here has 76 characters.
std::string line130(std::string s) {
    s.resize(130, ' ');
    return s;
}

TEST(MagnonControl, RunModeFields) {
    struct Case {
        const char* runmode;
        int mode;
        const char *q, *omega, *ptb, *task;
    };
    // The first field gives the mode number and the other four are kept as text. Case does not
    // matter, and blanks around a field, the padding included, are dropped.
    const Case cases[] = {
        {"fstart+1+0+all+mn", 1, "1", "0", "all", "mn"},
        {"magnons: RSTART + 2 + 10 + 1 + xyv", 2, "2", "10", "1", "xyv"},
        {"rstarteeimat+3+0+all+", 5, "3", "0", "all", ""},  // the later mode word wins; an empty task
        {"fstartjunk+1+0+2+<q7>", 1, "1", "0", "2", "<q7>"},  // what stands before the first '+' is ignored
    };
    for (const Case& c : cases) {
        std::string inpinfo = line130("ini+str+scs+hub+lrt+pnt"), runmode = line130(c.runmode);
        MagnonControl m;
        const auto s = run_until_stop([&] { supercond::MAG_CTRLINF(inpinfo, runmode, m); });
        // A stop ends the whole test here, because the fields would mean nothing after it.
        ASSERT_FALSE(s.stopped) << c.runmode << ": " << s.message;
        EXPECT_EQ(m.MODE, c.mode) << c.runmode;
        EXPECT_EQ(m.Qvector, c.q) << c.runmode;
        EXPECT_EQ(m.OmegaHi, c.omega) << c.runmode;
        EXPECT_EQ(m.PTBtask, c.ptb) << c.runmode;
        EXPECT_EQ(m.RunTask, c.task) << c.runmode;
    }
}

TEST(MagnonControl, RefusedControlStrings) {
    struct Case {
        std::string inpinfo, runmode;
        const char* says;
    };
    // A missing closing '+' counts as too large, not as missing: fstart+1 stops on Qvector. Two
    // '+' in a row give an empty field, which is not found. RunTask comes last and needs no
    // closing '+'. The last two cases, with a slash in the field, look only for the field's name.
    const Case cases[] = {
        {"ini+str+hop", "fstart+1+0+all+mn", "INPINFO string contains errors."},
        {"ini", "prelim+fstart+1+0+all+mn", "<CTRLINF> : PRELIM MODE NO LONGER SUPPORTED"},
        {"ini", "start+1+0+all+mn", "RUNMODE string not recognized!"},
        {"ini", "fstart", "String Qvector not found!"},
        {"ini", "fstart+1", "Too large string Qvector!"},
        {"ini", "fstart++0+all+mn", "String Qvector not found!"},
        {"ini", "fstart+1++all+mn", "String OmegaHi not found!"},
        {"ini", "fstart+1+12345678901+all+mn", "Too large string OmegaHi!"},
        {"ini", "fstart+1+0++mn", "String PTBtask not found!"},
        {"ini", "fstart+1+0+all", "Too large string PTBtask!"},
        {"ini", "fstart+1+0+all+" + std::string(61, 'x'), "Too large string RunTask!"},
        {"ini", "fstart+../q+0+all+mn", "Qvector"},
        {"ini", "fstart+1+0/2+all+mn", "OmegaHi"},
    };
    for (const Case& c : cases) {
        std::string inpinfo = line130(c.inpinfo), runmode = line130(c.runmode);
        MagnonControl m;
        const auto s = run_until_stop([&] { supercond::MAG_CTRLINF(inpinfo, runmode, m); });
        EXPECT_TRUE(s.stopped) << c.runmode;
        // The expected text may arrive as printed output or as the stop message, so both are
        // searched.
        EXPECT_NE((s.printed + s.message).find(c.says), std::string::npos) << c.runmode << ": " << s.printed << s.message;
    }
}

// Two perturbations, iteration limits 5 everywhere before the call; the
// eight basis matrices carry their number in their first element.
supercond::LinearResponseSettings magnon_settings() {
    supercond::LinearResponseSettings lrt;
    lrt.scheme = supercond::LRT_MAGNONS;
    lrt.nptb = 2;
    lrt.mymin = -1;
    lrt.mymax = 2;
    lrt.iter.mymin = -1;
    lrt.iter.ncomp = 4;
    lrt.iter.nptb = 2;
    // Four components (-1 to 2) times two perturbations.
    lrt.iter.niter.assign(8, 5);
    // Slots 0 and 4 stay unset because MAG_RUNTASK fills them from the chosen basis.
    for (std::size_t b = 1; b < 8; ++b)
        if (b != 4) lrt.basis[b][0] = static_cast<double>(b + 1);
    return lrt;
}

TEST(MagnonControl, TaskSelectsPairsBasisAndLetters) {
    struct Case {
        const char *task, *ptb;
        std::array<bool, 4> flags;
        int basis;
        const char *label, *letters;
        int only;  // the one perturbation kept, 0 for both
    };
    // Flags stand for components -1, 0, 1, 2 in label order, so xyv sets the first, second and
    // fourth. A task in angle brackets turns everything on and only supplies the letters. A single
    // perturbation k adds p and its number: mn with 2 gives mnp2.
    const Case cases[] = {
        {"mn", "all", {true, true, false, false}, 1, "mnpv", "mn", 0},
        {"xyv", "all", {true, true, false, true}, 2, "xyzv", "xyv", 0},
        {"mnpv", "all", {true, true, true, true}, 1, "mnpv", "mnpv", 0},
        {"", "all", {true, true, true, true}, 0, "mnpv", "", 0},
        {"all", "all", {true, true, true, true}, 0, "mnpv", "", 0},
        {"<q7>", "all", {true, true, true, true}, 0, "mnpv", "q7", 0},
        {"ab", "all", {true, true, false, false}, 3, "abcv", "ab", 0},
        {"mn", "2", {true, true, false, false}, 1, "mnpv", "mnp2", 2},
        {"", "1", {true, true, true, true}, 0, "mnpv", " p1", 1},
    };
    for (const Case& c : cases) {
        MagnonControl m;
        m.RunTask = c.task;
        m.PTBtask = c.ptb;
        // Built anew for each case, since the call overwrites limits and matrices.
        auto lrt = magnon_settings();
        const auto s = run_until_stop([&] { supercond::MAG_RUNTASK(m, 2, 2, lrt); });
        ASSERT_FALSE(s.stopped) << c.task << ": " << s.message;
        EXPECT_EQ(m.flags, c.flags) << c.task;
        EXPECT_EQ(m.pol_basis, c.basis) << c.task;
        EXPECT_EQ(std::string(lrt.mylabel.begin(), lrt.mylabel.end()), c.label) << c.task;
        EXPECT_EQ(m.task_letters, c.letters) << c.task;
        // Basis b is copied from slots b and b + 4: for xyv, b = 2, slot 0 receives 3 and slot 4
        // receives 7. With basis 0 nothing is copied.
        EXPECT_EQ(lrt.basis[0][0].real(), c.basis == 0 ? 0.0 : c.basis + 1.0) << c.task;
        EXPECT_EQ(lrt.basis[4][0].real(), c.basis == 0 ? 0.0 : c.basis + 5.0) << c.task;
        for (int k = 1; k <= 2; ++k)
            for (int i = -1; i <= 2; ++i) {
                // Dropped pairs get limit 0 and kept ones stay at 5; mn with 2 keeps two of the
                // eight, components -1 and 0 of perturbation 2.
                const bool keep = c.flags[static_cast<std::size_t>(i + 1)] && (c.only == 0 || c.only == k);
                EXPECT_EQ(lrt.iter.niter[lrt.iter.at(i, k)], keep ? 5 : 0) << c.task << " " << i << " " << k;
            }
    }
}

TEST(MagnonControl, RefusedTasks) {
    struct Case {
        const char *task, *ptb;
        int nspin, norbs;
        const char* says;
    };
    // An empty task asks for all components, so it is refused with one spin just as n is. PTBtask
    // must be a number from 1 to the two perturbations of the settings.
    const Case cases[] = {
        {"mnpvm", "all", 2, 2, "<MAG_RUNTASK> :: # OF TASKS>4"},
        {"<abcdefghijk>", "all", 2, 2, "<MAG_RUNTASK>:: TOO MANY CHARACTERS"},
        {"", "all", 1, 2, "<MAG_RUNTASK> :: CANNOT DO CHI_SPIN IF NSPIN=1"},
        {"n", "all", 1, 2, "<MAG_RUNTASK> :: CANNOT DO CHI_SPIN IF NSPIN=1"},
        {"mp", "all", 2, 1, "<MAG_RUNTASK> :: CANNOT DO CHI_TRAN IF NORBS=1"},
        {"xz", "all", 2, 1, "<MAG_RUNTASK> :: CANNOT DO CHI_TRAN IF NORBS=1"},
        {"c", "all", 2, 1, "<MAG_RUNTASK> :: CANNOT DO CHI_TRAN IF NORBS=1"},
        {"mn", "3", 2, 2, "PTBtask 3"},
        {"mn", "0", 2, 2, "PTBtask 0"},
        {"mn", "x1", 2, 2, "PTBtask x1"},
        {"<../x>", "all", 2, 2, "task letters"},
    };
    for (const Case& c : cases) {
        MagnonControl m;
        m.RunTask = c.task;
        m.PTBtask = c.ptb;
        auto lrt = magnon_settings();
        const auto s = run_until_stop([&] { supercond::MAG_RUNTASK(m, c.nspin, c.norbs, lrt); });
        EXPECT_TRUE(s.stopped) << c.task;
        EXPECT_NE(s.message.find(c.says), std::string::npos) << c.task << ": " << s.message;
    }
    // v alone and the longitudinal n/z components need no spinors
    for (const char* task : {"v", "n", "z"}) {
        MagnonControl m;
        m.RunTask = task;
        m.PTBtask = "all";
        auto lrt = magnon_settings();
        EXPECT_FALSE(run_until_stop([&] { supercond::MAG_RUNTASK(m, 2, 1, lrt); }).stopped) << task;
    }
}

}  // namespace
