// The flex mode's set-up on the one-band chain of examples/tb-chain-chi
// (one s orbital, tight binding) with a HUBFILE and an IHIFILE of a few
// lines: what its file check leaves in the file table and how it ends a
// run whose inputs are incomplete.

#include "flexmode/chi_setup.h"

#include "chain_project.h"
#include "engine/run_stop.h"
#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/scratch_folder_test.h"
#include "runcontrol/file_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;

class ChiSetup : public flexmode_testing::ChainProject {
protected:
    ChiSetup() : ChainProject("chi_setup") {}
};

TEST_F(ChiSetup, FileCheckFillsTheTableOfTheSteps) {
    make_project();
    // A leftover scratch file of the same q range is cleared (the range
    // label takes the digit count of the q list's size).
    const fs::path stale = dir / "scr" / "chain.scr07q1to2";
    std::ofstream(stale) << "old";
    zivazo::RunState run = run_of("ini+str+hop+hub+ihi+pnt", "getchi+1to2from4");
    flexmode::FlexRun f;
    const auto r = run_until_stop([&] { flexmode::CHI_SETUP(run, f); });
    ASSERT_FALSE(r.stopped) << r.message << "\n" << r.printed;

    EXPECT_EQ(f.task.TASK_CODE, flex::TASK_CHI);
    EXPECT_EQ(f.ihi.NOMGCHI, 4);
    // A flex run always stops at the level of the bands.
    EXPECT_EQ(run.lift, 2);
    EXPECT_EQ(f.d.ini.lift, 2);
    const bandmode::FermiWindow& w = f.d.window;
    EXPECT_EQ(w.nbfirst, 1);
    EXPECT_GT(w.nband, 0);
    EXPECT_EQ(w.nblast, w.nband);
    EXPECT_EQ(w.nbcross, w.nband);

    const std::string project = (dir / "chain").string();
    struct Kind {
        const char* code;
        int status;
    };
    for (const Kind& k : {Kind{"ini", 2}, Kind{"str", 2}, Kind{"hop", 2}, Kind{"hub", 2}, Kind{"ihi", 2},
                          Kind{"pnt", 2}, Kind{"scs", 0}, Kind{"grp", 0}, Kind{"scf", 0}, Kind{"fat", 0},
                          Kind{"dos", 0}, Kind{"psk", 1}, Kind{"out", 0}}) {
        EXPECT_EQ(f.d.files.status(k.code), k.status) << k.code;
        if (std::string(k.code) != "out") {
            EXPECT_EQ(f.d.files.path(k.code), project + "." + k.code) << k.code;
        }
    }
    // The set-up's steps ran: the hoppings and the q-mesh were read.
    EXPECT_EQ(f.d.hop.ntbs, 1);
    EXPECT_NE(r.printed.find("ReadHOP"), std::string::npos);

    ASSERT_EQ(f.d.files.scratch.size(), 99u);
    EXPECT_EQ(f.d.files.scratch[6], stale.string());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_NE(r.printed.find(stale.string() + " DELETED !"), std::string::npos);
}

TEST_F(ChiSetup, OutfileFollowsTheQRange) {
    struct Case {
        const char* runmode;
        const char* name;  // empty: the project's .out
    };
    for (const Case& c : {Case{"getchi+2to2from4", "flexout2"}, Case{"getchi+1to4from4", ""},
                          Case{"getchi+1to2from4", "flexout1to2"}}) {
        make_project("flexout");
        const std::string name = c.name[0] ? (dir / c.name).string() : (dir / "chain.out").string();
        write(fs::path(name).filename().string(), "old listing");
        zivazo::RunState run = run_of("ini+str+hop+hub+ihi+pnt", c.runmode);
        flexmode::FlexRun f;
        const fs::path cwd = fs::current_path();
        fs::current_path(dir);
        const auto r = run_until_stop([&] { flexmode::CHI_SETUP(run, f); });
        fs::current_path(cwd);
        ASSERT_FALSE(r.stopped) << c.runmode << ": " << r.message << "\n" << r.printed;
        EXPECT_EQ(f.d.files.status("out"), 2) << c.runmode;
        EXPECT_EQ(run.files.PRINT_UNIT, zivazo::OUTFILE_UNIT) << c.runmode;
        ASSERT_TRUE(run.outfile.is_open()) << c.runmode;
        run.outfile.close();
        // The old listing went, and the set-up's listing took its place.
        // A name without a folder lies in the folder the run was started in.
        const fs::path path = fs::path(run.outfile_path).is_relative() ? dir / run.outfile_path : fs::path(run.outfile_path);
        ASSERT_TRUE(fs::exists(path)) << c.runmode;
        EXPECT_TRUE(fs::equivalent(path, name)) << c.runmode;
        const std::string listing = engine::testing::read_file(path);
        EXPECT_EQ(listing.find("old listing"), std::string::npos) << c.runmode;
        EXPECT_NE(listing.find("MakeGRP"), std::string::npos) << c.runmode;
    }
}

TEST_F(ChiSetup, MissingInputEndsTheRunNamingIt) {
    struct Case {
        const char* remove;
        const char* text;
    };
    for (const Case& c : {Case{"chain.hub", "Hubbard corrections HUBFILE "}, Case{"chain.hop", "Hoppings integrals HOPFILE "},
                          Case{"chain.pnt", "Q-points file PNTFILE "}}) {
        make_project();
        fs::remove(dir / c.remove);
        zivazo::RunState run = run_of("ini+str+hop+hub+ihi+pnt", "getchi+1to2from4");
        flexmode::FlexRun f;
        const auto r = run_until_stop([&] { flexmode::CHI_SETUP(run, f); });
        ASSERT_TRUE(r.stopped) << c.remove;
        EXPECT_NE(r.printed.find("Terminated in <STORAGE>::"), std::string::npos) << c.remove;
        EXPECT_NE(r.printed.find(std::string(c.text) + (dir / c.remove).string()), std::string::npos)
            << c.remove << "\n" << r.printed;
        // Nothing of the step phase ran.
        EXPECT_EQ(r.printed.find("MakeGRP"), std::string::npos) << c.remove;
    }
}

}  // namespace
