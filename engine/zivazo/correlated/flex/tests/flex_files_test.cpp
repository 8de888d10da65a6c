// The run's file names and the checks made on them before the loop: output
// and scratch names by q range, the per-q names
// with their existence checks, and the refusals of the set-up.

#include "flex/flex_files.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <set>

namespace flex {
namespace {

using engine::testing::run_until_stop;

// Lets a test state its run as one string: "getchi+3to12from64" is the keyword getchi for q-points
// 3 to 12 out of 64.
FlexTask task_of(std::string runmode) {
    std::string inpinfo = "ini+str+hub+ihi";
    return CHI_CTRLINF(inpinfo, runmode);
}

TEST(FlexFiles, OutputAndStorageScratchNamesFollowTheQRange) {
    struct Case {
        const char* runmode;
        const char* outfile;
        const char* scratch01;
    };
    for (const Case& c : {Case{"getchi+3to3from64", "out03", "/tmp/case.scr01q03"},
                          Case{"getchi+1to64from64", "case.out", "/tmp/case.scr01"},
                          Case{"getchi+1to16from64", "out01to16", "/tmp/case.scr01q01to16"}}) {
        const FlexTask t = task_of(c.runmode);
        // The trailing blanks of the project name must be dropped, or the full range would give
        // "case  .out". A single q adds "03", a partial range "01to16", and the full range falls
        // back to the project's own name.
        EXPECT_EQ(outfile_name("out", "case  ", t), c.outfile);
        const auto names = storage_scratch_names("/tmp/", "case", t);
        ASSERT_EQ(names.size(), 99u);
        EXPECT_EQ(names[0], c.scratch01);
        // "/tmp/case.scr01" has 15 characters, so substr(15) is the q suffix alone, for example
        // "q03". For the full range it is empty, which is valid because the position equals the
        // length.
        EXPECT_EQ(names[98], "/tmp/case.scr99" + std::string(c.scratch01).substr(15));
    }
    EXPECT_EQ(outfile_name("STDOUT", "case", task_of("getchi+3to3from64")), "");
}

TEST(FlexFiles, PerQNamesAndTheirChecks) {
    IhiSettings ihi;
    // Only this base name is set; "int", "sig", "pai" and "jey" in the cases below are the
    // defaults of IhiSettings.
    ihi.qfile[CHIFILE] = "chifile";
    struct Case {
        const char* runmode;
        int nqpnt, nkirr;
        std::set<std::string> present;
        const char* message;  // empty: accepted
    };
    // Files a task makes must be absent and files it reads must be present, in both cases only
    // within its own range. For getchi 1 to 16 chifile03 is refused, while chifile17 and chifile00
    // do not matter. The chiloc run reads 1 and 2 but makes index 0, so chifile0 must not be
    // there.
    const Case cases[] = {
        {"getchi+1to16from64", 64, 64, {}, ""},
        {"getchi+1to16from64", 64, 64, {"chifile03"}, "<SETCHI>:: CHIFILE EXIST, DELETE IT !"},
        {"getchi+1to16from64", 64, 64, {"chifile17", "chifile00"}, ""},
        {"rotchi+2to4from64", 64, 64, {"chifile02", "chifile04"}, "<SETCHI>:: CHIFILE DOES NOT EXIST   !"},
        {"rotchi+2to4from64", 64, 64, {"chifile02", "chifile03", "chifile04"}, ""},
        {"chiloc+1to2from2", 2, 2, {"chifile1", "chifile2"}, ""},
        {"chiloc+1to2from2", 2, 2, {"chifile0", "chifile1", "chifile2"}, "<SETCHI>:: CHIFILE EXIST, DELETE IT !"},
        {"pailoc+1to2from2", 2, 2, {"pai1"}, "<SETCHI>:: PAIFILE DOES NOT EXIST   !"},
        // A self-energy run reads the interaction at every irreducible
        // k-point (0 alone when the range starts at 0) and makes the
        // self-energy and pairing files of its own q-points.
        {"sigmaq+0to0from64", 64, 40, {"int00"}, ""},
        {"sigmaq+5to5from64", 64, 40, {"int05"}, "<SETCHI>:: INTFILE DOES NOT EXIST   !"},
        {"sigmaq+5to5from64", 64, 40, {}, "<SETCHI>:: INTFILE DOES NOT EXIST   !"},
        {"getjey+1to2from64", 64, 64, {"jey02"}, "<SETCHI>:: JEYFILE EXIST, DELETE IT !"},
    };
    for (const Case& c : cases) {
        FlexTask t = task_of(c.runmode);
        std::set<std::string> present = c.present;
        // Accepted self-energy rows get int01 to int40 here instead of in the table, 40 being
        // their nkirr. Refused rows are left as listed, so that the files they lack stay missing.
        if (t.TASK_CODE == TASK_FLEX && *c.message == 0)
            for (int q = 1; q <= 40; ++q) present.insert("int" + zero_padded(q, 40));
        const auto r = run_until_stop([&] {
            // Existence is answered from the set, so the test does not depend on the files of the
            // working folder.
            q_file_names(t, ihi, c.nqpnt, c.nkirr, [&](const std::string& n) { return present.count(n) > 0; });
        });
        EXPECT_EQ(r.message, *c.message ? c.message : "") << c.runmode;
    }
    // The names: the base, the q index to the digits of the table's top.
    const QFileNames n = q_file_names(task_of("sigmaq+5to5from64"), ihi, 64, 40, [](const std::string& s) {
        // Every interaction file but int00 is reported present, and the run at q 5 must do without
        // that one. The sig names are reported absent, as they are made by this run.
        return s.starts_with("int") && s != "int00";
    });
    EXPECT_EQ(n.at(INTFILE, 7), "int07");
    // The tables are indexed from 0 and so have one entry more than their top: 40 + 1 for the
    // irreducible points, and 64 + 1 for the self-energy files of the full mesh.
    EXPECT_EQ(n.names[INTFILE].size(), 41u);
    EXPECT_EQ(n.at(SIGFILE, 5), "sig05");
    EXPECT_EQ(n.names[SIGFILE].size(), 65u);
    const QFileNames g = q_file_names(task_of("getchi+1to16from64"), ihi, 64, 64, [](const std::string&) { return false; });
    EXPECT_EQ(g.at(CHIFILE, 1), "chifile01");
    EXPECT_EQ(g.at(CHIFILE, 16), "chifile16");
    EXPECT_EQ(g.at(SIGFILE, 1), "");  // neither named nor tested
}

TEST(FlexFiles, ScratchNameTable) {
    struct Case {
        const char* runmode;
        int nqpnt, nkirr, unit, q;
        const char* name;
    };
    // The name joins the unit, the k index and the q range: unit 7, k 5 and range 3 to 12 give
    // "scr07", "k05" and "03to12". A single q is marked with "q", and the full range adds nothing.
    // In the last row the index 40 lies above nqpnt = 8, so the table has to reach up to nkirr.
    for (const Case& c : {Case{"getchi+3to12from64", 64, 40, 7, 5, "/T/case.scr07k0503to12"},
                          Case{"getchi+7to7from64", 64, 40, 12, 5, "/T/case.scr12k05q07"},
                          Case{"getchi+1to64from64", 64, 40, 12, 5, "/T/case.scr12k05"},
                          Case{"sigmaq+1to40from40", 8, 40, 99, 40, "/T/case.scr99k4001to40"}}) {
        const ScratchNameTable s = scratch_name_table("/T/", "case", task_of(c.runmode), c.nqpnt, c.nkirr);
        EXPECT_EQ(s.at(c.unit, c.q), c.name) << c.runmode;
    }
}

TEST(FlexFiles, InputFilesTheRunNeeds) {
    IhiSettings ihi;
    struct Case {
        const char* inpinfo;
        int method;
        std::set<std::string> present;
        const char* printed;  // empty: accepted
    };
    const std::set<std::string> base{"case.ini", "case.str", "case.hub", "case.ihi", "case.pnt"};
    auto with = [&](std::initializer_list<const char*> more) {
        std::set<std::string> s = base;
        for (const char* m : more) s.insert(m);
        return s;
    };
    auto without = [&](std::initializer_list<const char*> less) {
        std::set<std::string> s = base;
        for (const char* m : less) s.erase(m);
        return s;
    };
    // The method decides what is needed beyond the base set: 4 asks for the hoppings, 1 for the
    // scs file, 3 for neither. Naming a code in INPINFO makes its file required too, as grp shows.
    // With both pnt and hub missing, hub is the one reported.
    const Case cases[] = {
        {"ini+str+hub+ihi+pnt", 3, base, ""},                      // imp: neither scs nor hop
        {"ini+str+hub+ihi+pnt", 4, base, "Hoppings integrals HOPFILE case.hop"},
        {"ini+str+hub+ihi+pnt+hop", 4, with({"case.hop"}), ""},
        {"ini+str+hub+ihi+pnt", 1, base, "SCSFILE case.scs"},
        {"ini+str+hub+ihi+pnt", 3, without({"case.pnt"}), "Q-points file PNTFILE case.pnt"},
        {"ini+str+hub+ihi+pnt", 3, without({"case.pnt", "case.hub"}), "Hubbard corrections HUBFILE case.hub"},
        {"ini+str+hub+ihi+pnt+grp", 3, base, "Point Group file GRPFILE case.grp"},
    };
    for (const Case& c : cases) {
        const auto r = run_until_stop([&] {
            storage_inputs(c.inpinfo, "case", c.method, ihi, false, [&](const std::string& n) { return c.present.count(n) > 0; });
        });
        if (*c.printed == 0) {
            EXPECT_FALSE(r.stopped) << c.inpinfo << " " << c.method << r.printed;
        } else {
            // The file's line must stand directly between the heading and the closing sentence, so
            // a report that lists a second missing file would not match.
            EXPECT_NE(r.printed.find("Terminated in <STORAGE>::\n" + std::string(c.printed) + "\nshould exist for this mode."),
                      std::string::npos)
                << c.inpinfo << " " << c.method << "\n" << r.printed;
        }
    }
    // States: 2 for the codes INPINFO names.
    const auto files = storage_inputs("ini+str+hub+ihi+pnt", "case", 3, ihi, false, [](const std::string&) { return true; });
    // All files are reported present here, so a state of 0 for scs means that the run does not
    // need it, not that it is missing.
    ASSERT_EQ(files.size(), 11u);
    EXPECT_EQ(files[0].state, 2);
    EXPECT_EQ(files[2].code, "scs");
    EXPECT_EQ(files[2].state, 0);
    EXPECT_EQ(files[6].code, "enr");
    // ENRFILE: "auto..." needs the project's file, whatever follows; none
    // with another weight mesh is only noted.
    ihi.enrfile = "autoXYZ";
    ihi.enr_state = 2;
    const auto stop = run_until_stop([&] {
        // The literal name "autoXYZ" is reported present and the project's file is not. The stop
        // therefore shows that the literal name is not what the check looks for.
        storage_inputs("ini+str+hub+ihi+pnt", "case", 3, ihi, false, [&](const std::string& n) { return base.count(n) > 0 || n == "autoXYZ"; });
    });
    EXPECT_EQ(stop.message, "<STORAGE>:: ENRFILE SHOULD EXIST");
    ihi.enrfile = "none";
    ihi.enr_state = 0;
    const auto note = run_until_stop([&] {
        storage_inputs("ini+str+hub+ihi+pnt", "case", 3, ihi, true, [&](const std::string& n) { return base.count(n) > 0; });
    });
    EXPECT_FALSE(note.stopped);
    // Comparing the whole output also shows that nothing else was printed.
    EXPECT_EQ(note.printed, "<STORAGE>:: ENRFILE DOES NOT EXIST, SLOW MODE!!!\n");
}

TEST(FlexFiles, ExchangeTasksNeedTwoSpins) {
    for (const char* keyword : {"getjey", "chijey", "setjhi", "rotjey", "rotjhi"}) {
        // The range and both mesh sizes fit each other, so the number of spins in the last
        // argument is all that differs between the two calls.
        const FlexTask t = task_of(std::string(keyword) + "+1to2from4");
        EXPECT_TRUE(run_until_stop([&] { check_storage(t, 4, 4, 1); }).stopped) << keyword;
        EXPECT_FALSE(run_until_stop([&] { check_storage(t, 4, 4, 2); }).stopped) << keyword;
    }
    EXPECT_FALSE(run_until_stop([&] { check_storage(task_of("getchi+1to2from4"), 4, 4, 1); }).stopped);
    // Two spins are passed so that the spin rule cannot be the cause; the range 1 to 5 from 9 does
    // not fit a mesh of 4.
    EXPECT_TRUE(run_until_stop([&] { check_storage(task_of("getchi+1to5from9"), 4, 4, 2); }).stopped);
}

}  // namespace
}  // namespace flex
