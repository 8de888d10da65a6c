// The older engine's file table, the translation of its control lines with
// its own code lists, and the stream choice.

#include "control/older_files.h"
#include "control/streams.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;

// Pads with blanks to 130 characters and would cut anything longer. The expected values need it
// because the translated control lines are compared by exact string equality, trailing blanks
// included.
std::string text130(std::string s) {
    s.resize(130, ' ');
    return s;
}

TEST(OlderFiles, UnitNumbersSkip38And50AndRunInDeclarationOrder) {
    OlderTables t;
    SET_UNIT_NUMBERS(t);
    // Positions count from 0. Position 3 starts again at 1, so the unit is position minus 2 up to
    // position 39 (unit 37). Skipping 38 makes it position minus 1 from position 40 (unit 39), and
    // skipping 50 makes position 51 hold unit 51.
    EXPECT_EQ(t.unit_numbers[0], 101);
    EXPECT_EQ(t.unit_numbers[2], 103);
    EXPECT_EQ(t.unit_numbers[3], 1);
    EXPECT_EQ(t.unit_numbers[39], 37);
    EXPECT_EQ(t.unit_numbers[40], 39);
    EXPECT_EQ(t.unit_numbers[51], 51);
    EXPECT_EQ(t.unit_numbers[62], 62);
    // The set drops duplicates, so its size shows that no two files share a unit. The count of 0
    // catches an entry left unassigned.
    const std::set<int> distinct(t.unit_numbers.begin(), t.unit_numbers.end());
    EXPECT_EQ(distinct.size(), 63u);
    EXPECT_EQ(distinct.count(38) + distinct.count(50) + distinct.count(0), 0u);
}

TEST(OlderFiles, DefaultsMakeTheOlderCodesTheRunsFileKinds) {
    zivazo::RunState run;
    zivazo::SET_DEFAULTS(run.files);
    OlderTables t;
    // A leftover name is planted so that the last check proves ENGINE_DEFAULTS clears the names;
    // without it, names that started empty would pass untouched.
    t.scratch_names[4] = "left";
    ENGINE_DEFAULTS(run, t);
    ASSERT_EQ(run.files.groups.size(), 1u);
    const auto& codes = run.files.groups[0].codes;
    ASSERT_EQ(codes.size(), 35u);
    // The code constants count from 1 and the list from 0, hence the minus 1.
    EXPECT_EQ(codes[INI_CODE - 1], "ini");
    EXPECT_EQ(codes[MDL_CODE - 1], "mdl");
    EXPECT_EQ(codes[34], "rew");
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 35u);
    EXPECT_TRUE(std::all_of(t.scratch_names.begin(), t.scratch_names.end(), [](auto& s) { return s.empty(); }));
}

TEST(OlderControlLines, TranslatedWithTheOlderCodes) {
    struct Case {
        const char* inpinfo;
        const char* runmode;
        const char* inpinfo_after;  // nullptr: refused
        const char* runmode_after;
    };
    // A null in the third column means INPINFO itself is refused; a null in the fourth alone means
    // INPINFO passes and RUNMODE is refused. Long words expand to code lists, as
    // "self-consistency" becomes "con+scf+out", and "inistr" passes without a plus sign.
    const Case cases[] = {
        {"mdl", "imw", "mdl", "imw"},
        {"Ini + Str + Scs + Hop", "rew+chi+odf", "ini+str+scs+hop", "rew+chi+odf"},
        {"standard+hub", "self-consistency", "ini+str+scs", "con+scf+out"},
        {"inistr", "scf+hbr", "inistr", "scf+hbr"},
        {"ini+mdl+pnt+enr", "fat+dos", "ini+mdl+pnt+enr", "fat+dos"},  // refused later, by the file rules
        {"lrt", "con", nullptr, nullptr},     // a newer code only
        {"ini", "hyb", "ini", nullptr},       // a newer code only
        {"ini+ini", "con", nullptr, nullptr},
        {"ini", "", "ini", nullptr},
    };
    for (const auto& c : cases) {
        std::string inpinfo = c.inpinfo, runmode = c.runmode;
        // The call rewrites both strings in place, so each case works on its own copies.
        auto o = run_until_stop([&] { bandmode::BND_CTRLINF(inpinfo, runmode, older_control_codes()); });
        const bool accepted = c.inpinfo_after && c.runmode_after;
        ASSERT_EQ(o.stopped, !accepted) << c.inpinfo << " / " << c.runmode << "\n" << o.printed;
        if (accepted) {
            EXPECT_EQ(inpinfo, text130(c.inpinfo_after));
            EXPECT_EQ(runmode, text130(c.runmode_after));
        } else {
            EXPECT_EQ(o.kind, engine::StopKind::fatal);
            const auto lines = o.lines();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], "Terminated in <CTRLINF>:");
            // INPINFO is judged first, so a RUNMODE message also shows that INPINFO was accepted.
            EXPECT_EQ(lines[1], c.inpinfo_after ? "RUNMODE string contains errors." : "INPINFO string contains errors.");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "Valid keywords in INPINFO string are:"), 0);
        }
    }
    std::string inpinfo = "ini", runmode = "";
    auto o = run_until_stop([&] { bandmode::BND_CTRLINF(inpinfo, runmode, older_control_codes()); });
    EXPECT_NE(o.printed.find("RUNMODE string translated:Error: Blank RUNMODE String!"), std::string::npos) << o.printed;
    // A refused list is reported as translated, the known codes kept.
    for (auto [in, run, line] : {std::tuple{"ini+xyz", "con", "INPINFO string translated:ini+xyz "},
                                 std::tuple{"hoppings", "con+xyz", "RUNMODE string translated:con+xyz "}}) {
        // Fresh copies again, since the call changes its arguments. "hoppings" must be accepted
        // for the second case to reach its RUNMODE line.
        std::string i = in, r = run;
        o = run_until_stop([&] { bandmode::BND_CTRLINF(i, r, older_control_codes()); });
        EXPECT_NE(o.printed.find(line), std::string::npos) << o.printed;
    }
}

TEST(OlderStreams, ChosenByIniAndMdlAlone) {
    struct Case {
        const char* inpinfo;
        Stream stream;
    };
    // A line with ini gives the band stream whether mdl stands before or after it, and even inside
    // "inistr". Without ini, mdl gives the model stream; with neither, a blank line included, the
    // result is none.
    const Case cases[] = {
        {"ini+str+scs", Stream::band}, {"ini+mdl", Stream::band}, {"mdl+ini", Stream::band},
        {"mdl", Stream::model},        {"mdl+pnt", Stream::model}, {"str+scs", Stream::none},
        {"inistr", Stream::band},      {"", Stream::none},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_stream(text130(c.inpinfo)), c.stream) << c.inpinfo;
}

}  // namespace
}  // namespace devuzu6
