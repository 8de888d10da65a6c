// The run keywords of the fluctuation-exchange mode and their q range: what
// RUNMODE and INPINFO a user may write and what each refusal says.

#include "flex/flex_task.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

namespace flex {
namespace {

using engine::testing::run_until_stop;

// Gives the stop message and the printed text joined, or "" when the run mode is accepted. The
// line break between the two keeps a stop from looking like an acceptance. The strings are taken
// by value because CHI_CTRLINF rewrites its arguments.
std::string stop_of(std::string inpinfo, std::string runmode) {
    const auto r = run_until_stop([&] { CHI_CTRLINF(inpinfo, runmode); });
    return r.stopped ? r.message + "\n" + r.printed : "";
}

// The INPINFO is one that CHI_CTRLINF accepts, so a stop in a test that uses this helper comes
// from the run mode.
FlexTask task_of(std::string runmode) {
    std::string inpinfo = "ini+str+hub+ihi";
    return CHI_CTRLINF(inpinfo, runmode);
}

TEST(ChiCtrlinf, KeywordsSetTheirFlagsAndRange) {
    struct Case {
        const char* runmode;
        int task;
        std::array<int, 10> flags;  // ICHI ISPF IINT IHII IJEY IJHI ISIG IPAI ILAM ISIGMAI
        int iqmin, iqmax, nqtot;
        const char* label;
    };
    // The rows also fix how loosely the text is read: case and blanks do not count, letters after
    // a known keyword ("getchixyz") and a tail after the range ("+flex:") are ignored. The label
    // pads both bounds with zeros to the digits of NQTOT, so 3 to 12 from 100 gives "003to012" and
    // 1 to 8 from 8 stays "1to8".
    const Case cases[] = {
        {"getchi+1to16from64", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 16, 64, "01to16"},
        {"GetChi + 3 TO 12 FROM 100", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 12, 100, "003to012"},
        {"getspf+1to8from8", 1, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 8, 8, "1to8"},
        {"getchixyz+1to2from3", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 2, 3, "1to2"},
        {"getchi+1to2from2+flex:", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 2, 2, "1to2"},
        {"chijey+0to0from9", 1, {1, 0, 0, 0, 1, 1, 0, 0, 0, 0}, 0, 0, 9, "0to0"},
        {"spflam+2to4from64", 2, {2, 2, 2, 0, 0, 0, 0, 0, 1, 0}, 2, 4, 64, "02to04"},
        {"rotjhi+2to4from64", 2, {0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 2, 4, 64, "02to04"},
        {"pailoc+1to64from64", 3, {0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 1, 64, 64, "01to64"},
        {"sigmaq+5to5from40", 4, {0, 0, 2, 0, 0, 0, 1, 1, 0, 0}, 5, 5, 40, "05to05"},
        {"sigmai+1to40from40", 4, {0, 0, 2, 0, 0, 0, 1, 1, 0, 1}, 1, 40, 40, "01to40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runmode);
        const FlexTask t = task_of(c.runmode);
        EXPECT_EQ(t.TASK_CODE, c.task);
        // The order here must be that of the `flags` column, since the two arrays are compared
        // element by element.
        const std::array<int, 10> got{t.ICHI, t.ISPF, t.IINT, t.IHII, t.IJEY, t.IJHI, t.ISIG, t.IPAI, t.ILAM, t.ISIGMAI};
        EXPECT_EQ(got, c.flags);
        EXPECT_EQ(t.IQMIN, c.iqmin);
        EXPECT_EQ(t.IQMAX, c.iqmax);
        EXPECT_EQ(t.NQTOT, c.nqtot);
        EXPECT_EQ(t.QRANGE_LABEL, c.label);
    }
}

TEST(ChiCtrlinf, RefusedRunModes) {
    struct Case {
        const char* runmode;
        const char* message;
    };
    // A keyword must stand at the front and be complete. A value of -1 is reported as not read,
    // whereas -5 reaches the check of the sign. The width check compares digits: 12 has two
    // against the one of 9, and 100 has three against the two of 64.
    const Case cases[] = {
        {"flex:getchi+1to2from2", "RUNMODE string not recognized!"},
        {"getch+1to2from2", "RUNMODE string not recognized!"},
        {"getchi", "<CHI_CTRLINF> :: IQMIN not read!"},
        {"getchi+1to2", "<CHI_CTRLINF> :: IQMAX not read!"},
        {"getchi+-1to2from4", "<CHI_CTRLINF> :: IQMIN not read!"},
        {"getchi+1to-1from4", "<CHI_CTRLINF> :: IQMAX not read!"},
        {"getchi+1to2from-1", "<CHI_CTRLINF> :: NQTOT not read!"},
        // A bound that is no integer, and bounds wider than NQTOT, whose
        // names would run into another q-point's.
        {"getchi+atobfrom4", "IQMIN \"a\" is not an integer"},
        {"getchi+1to2xfrom4", "IQMAX \"2x\" is not an integer"},
        {"getchi+1to12from9", "IQMAX = 12 is negative or has more digits than NQTOT = 9"},
        {"getchi+100to1from64", "IQMIN = 100 is negative or has more digits than NQTOT = 64"},
        {"getchi+1to2from-5", "NQTOT = -5 cannot be negative"},
    };
    // An accepted run mode gives "", in which no message is found, so a missing refusal fails here
    // too.
    for (const Case& c : cases) EXPECT_NE(stop_of("ini+str+ihi", c.runmode).find(c.message), std::string::npos) << c.runmode;
}

TEST(ChiCtrlinf, InpinfoNamesOnlyTheModesFiles) {
    EXPECT_EQ(stop_of("INI + str+hub+ihi", "getchi+1to2from2"), "");
    EXPECT_EQ(stop_of("ini+str+scs+hop+hub+ihi+pnt+grp", "getchi+1to2from2"), "");
    // A repeated name, an unknown name and a blank string are refused alike.
    for (const char* bad : {"ini+str+hub+ihi+ini", "ini+qup", ""}) {
        const std::string s = stop_of(bad, "getchi+1to2from2");
        EXPECT_NE(s.find("INPINFO string contains errors."), std::string::npos) << bad;
    }
    EXPECT_NE(stop_of("", "getchi+1to2from2").find("INPINFO string translated:Error: Blank INPINFO String!"),
              std::string::npos);
    // INPINFO and RUNMODE stay folded and squeezed.
    std::string inpinfo = "INI + Str", runmode = "GetChi + 1 to 2 from 2";
    // Called directly rather than through stop_of, whose copies would hide the rewritten strings.
    CHI_CTRLINF(inpinfo, runmode);
    // The eighth character checks that the squeezed text is followed by a blank and that the
    // string is not cut to its seven characters.
    EXPECT_EQ(inpinfo.substr(0, 8), "ini+str ");
    EXPECT_EQ(runmode.substr(0, 17), "getchi+1to2from2 ");
}

TEST(ChiCtrlinf, QRangeMustLieInTheQList) {
    struct Case {
        const char* runmode;
        int nqpnt, nkirr;
        const char* message;  // empty: accepted
    };
    // Each refused row passes the parser and also satisfies the limit that does not apply, so it
    // shows which count was used. For getchi, 65 exceeds the 64 q-points though NKIRR is 99; for
    // sigmaq, 41 exceeds the 40 irreducible points though there are 64 q-points.
    const Case cases[] = {
        {"getchi+0to64from64", 64, 10, ""},
        {"getchi+1to65from99", 64, 99, "IQMAX = 65 lies outside 0..64 (the q-points, NQPNT)."},
        {"sigmaq+1to40from64", 64, 40, ""},
        {"sigmaq+1to41from64", 64, 40, "IQMAX = 41 lies outside 0..40 (the irreducible k-points, NKIRR)."},
        {"pailoc+2to4from8", 3, 8, "IQMAX = 4 lies outside 0..3"},
    };
    for (const Case& c : cases) {
        const FlexTask t = task_of(c.runmode);
        const auto r = run_until_stop([&] { check_q_range(t, c.nqpnt, c.nkirr); });
        if (*c.message == 0)
            EXPECT_FALSE(r.stopped) << c.runmode;
        else
            EXPECT_NE(r.printed.find(c.message), std::string::npos) << c.runmode << "\n" << r.printed;
    }
}

}  // namespace
}  // namespace flex
