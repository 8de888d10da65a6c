// BND_CTRLINF: keyword expansion, custom code lists, and the strings it
// refuses with what was left over.

#include "bandmode/control_strings.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <string>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;

// Pads with blanks to exactly 130 characters, the length BND_CTRLINF leaves its strings at, so
// results can be compared whole. A longer string would be cut without notice.
std::string text130(std::string s) {
    s.resize(130, ' ');
    return s;
}

TEST(BndCtrlinf, AcceptedStringsBecomeCodeLists) {
    struct Case {
        const char* inpinfo;
        const char* runmode;
        const char* inpinfo_after;
        const char* runmode_after;
    };
    // The first row shows that case and inner blanks do not matter: "Stan Dard" gives ini+str+scs.
    // Lists already made of codes come back as written, the empty field in "ini++str" included.
    const Case cases[] = {
        {"Stan Dard", "Self-Consistency", "ini+str+scs", "con+scf+out"},
        {"standard+hop+xyz", "FULL potential", "ini+str+scs", "pot"},  // the rest after a keyword is dropped
        {"hoppings", "fatbands", "ini+str+scs+hop", "fat"},
        {"hubbards", "densityofstates", "ini+str+scs+hub", "dos"},
        {"ini+str+scs+hub+hop", "con+scf+hbr", "ini+str+scs+hub+hop", "con+scf+hbr"},
        {"ini++str", "energybands", "ini++str", "bnd"},
        {"ini+str+lrt+pnt+psi+psk+grp", "fermisurface", "ini+str+lrt+pnt+psi+psk+grp", "frs"},
        {"ini", "fat+frs+out", "ini", "fat+frs+out"},
        {"ini", "wavefunctions", "ini", "psi"},
        {"ini", "prepareforscf", "ini", "con"},
    };
    for (const auto& c : cases) {
        // Fresh copies for each row, because BND_CTRLINF rewrites both arguments in place.
        std::string inpinfo = c.inpinfo, runmode = c.runmode;
        auto o = run_until_stop([&] { BND_CTRLINF(inpinfo, runmode); });
        // A stop ends the whole test here, so the rows after it are not tried; the comparisons
        // below mean nothing for a refused string.
        ASSERT_FALSE(o.stopped) << c.inpinfo << " / " << c.runmode << "\n" << o.printed;
        EXPECT_EQ(inpinfo, text130(c.inpinfo_after));
        EXPECT_EQ(runmode, text130(c.runmode_after));
    }
}

TEST(BndCtrlinf, ACodeEndingAtTheLastPositionIsSeen) {
    // 127 plus signs and a three-letter code fill all 130 positions, so the code occupies 128 to
    // 130. A scan that ended one position early would miss it.
    std::string inpinfo = std::string(127, '+') + "ini", runmode = std::string(127, '+') + "dos";
    auto o = run_until_stop([&] { BND_CTRLINF(inpinfo, runmode); });
    EXPECT_FALSE(o.stopped) << o.printed;
    // The stray x sits at position 130. The run mode is valid, so the stop can only come from
    // INPINFO.
    std::string bad_inpinfo = std::string(129, '+') + "x", good = "dos";
    o = run_until_stop([&] { BND_CTRLINF(bad_inpinfo, good); });
    EXPECT_TRUE(o.stopped);
}

TEST(BndCtrlinf, RefusedStringsPrintWhatWasLeft) {
    struct Case {
        const char* what;
        const char* inpinfo;
        const char* runmode;
        std::string expected;
    };
    // Accepted codes are blanked out in the echoed string: in "ini+ini" the first becomes three
    // blanks and the second stays, giving "   +ini". Wrapping the expectation in text130 also
    // checks the trailing blanks.
    const Case cases[] = {
        {"ini twice", "ini+ini", "dos", "INPINFO string translated:" + text130("   +ini")},
        {"blank INPINFO", "   ", "dos", "INPINFO string translated:" + text130("Error: Blank INPINFO String!")},
        {"blank RUNMODE", "ini", "", "RUNMODE string translated:" + text130("Error: Blank RUNMODE String!")},
        {"lrt is an input code", "ini", "lrt", "RUNMODE string translated:" + text130("lrt")},
        {"dos is an output code", "ini+dos", "dos", "INPINFO string translated:" + text130("   +dos")},
        {"keyword not at the start", "ini+standard", "dos", "INPINFO string contains errors."},
        {"fat with dos", "ini", "fat+dos", "RUNMODE string translated:" + text130("fat+dos")},
        {"fat with scf keyword", "ini", "fat+scf+con", "Note only that KEYWORD2=fat cannot be combined"},
        {"fat with bnd", "ini", "bnd+fat", "with KEYWORD2=dos,bnd,psi,pot,scf , since,"},
    };
    for (const auto& c : cases) {
        std::string inpinfo = c.inpinfo, runmode = c.runmode;
        auto o = run_until_stop([&] { BND_CTRLINF(inpinfo, runmode); });
        EXPECT_TRUE(o.stopped) << c.what;
        EXPECT_EQ(o.kind, engine::StopKind::fatal) << c.what;
        // rfind with start position 0 matches only at the beginning, so nothing may be printed
        // ahead of this header.
        EXPECT_EQ(o.printed.rfind("Terminated in <CTRLINF>:\n", 0), 0u) << c.what << "\n" << o.printed;
        EXPECT_NE(o.printed.find(c.expected), std::string::npos) << c.what << "\n" << o.printed;
    }
}

TEST(BndCtrlinf, InpinfoIsRefusedBeforeRunmodeIsRead) {
    // Both strings are invalid, so the missing RUNMODE text below shows that the INPINFO refusal
    // came first.
    std::string inpinfo = "xyz", runmode = "nonsense";
    auto o = run_until_stop([&] { BND_CTRLINF(inpinfo, runmode); });
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.printed.find("RUNMODE"), std::string::npos);
    const auto lines = o.lines();
    // Must be an ASSERT: the checks below index up to lines[11].
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[7], "   Standard       | ini+str+scs");
    EXPECT_EQ(lines[11], "are allowed, e.g. INPINFO=ini+str+scs+hub+hop.");
}

}  // namespace
}  // namespace bandmode
