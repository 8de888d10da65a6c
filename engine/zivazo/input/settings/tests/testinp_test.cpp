// TESTINP: cross-checks of the settings.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace zivazo::test {
namespace {

// Iron read from INIFILE: nbdim 9, window 2..6, 8 electrons.
void read_iron(IniRun& r) {
    // The INIFILE is read unchanged. The tests then alter r.ini in memory and call TESTINP
    // themselves, so its checks are met directly and not through the reader.
    r.write_ini(iron_ini());
    r.read_ok();
}

TEST(Testinp, CombinationsThatCannotBeComputedStop) {
    struct Case {
        const char* what;
        std::function<void(IniSettings&)> change;
        const char* expected;
    };
    // The first case breaks two rules at once and expects the text on the screened representation,
    // so that check has to come before the one on ASA. The band limits follow from iron's 9 bands:
    // a window up to 10 is too wide, and 19 electrons exceed 2 * 9 = 18.
    const Case cases[] = {
        {"forces in the screened representation, even with ASA",
         [](auto& s) { s.frcpul = 1; s.lmto = 2; s.method = 1; },
         "Terminated in <TESTINP>:\nForce calculations are not avaiable for\nthe screened LMTO representation (key LMTO>1)"},
        {"forces with ASA", [](auto& s) { s.frcpul = 2; s.method = 1; }, "the ASA calculations (key IASA=1)"},
        {"overlap key", [](auto& s) { s.ovrmat = 2; }, "Overlap matrix control key NOVR should be 0 or 1"},
        {"forces without self-consistency", [](auto& s) { s.frcpul = 1; s.lift = 2; },
         "Force calculations cannot be performed in the\nmode when self-consistency is turned off."},
        {"window beyond the bands", [](auto& s) { s.orbitals.nbmax[0] = 10; },
         "Input # of filled bands is larger than\nthe total # of bands."},
        {"more electrons than the bands hold", [](auto& s) { s.fill = 19.0; }, "does not fit into"},
    };
    for (const auto& c : cases) {
        IniRun r;
        read_iron(r);
        // Applied after a good read, so the stop can only come from the one change.
        c.change(r.ini);
        const std::string text = r.stop_text([&] { TESTINP(r.ini); });
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ":\n" << text;
    }
}

TEST(Testinp, RelativismWarningAndTinyCharges) {
    IniRun r;
    read_iron(r);
    r.ini.sorts[0].lrtv = 0;
    r.ini.sorts[0].zcor = 0.0;
    TESTINP(r.ini);
    EXPECT_NE(r.log.str().find("Warning from <TESTINP>:\nNo scalar relativism is switched on for Fe    ; Recommended when Z > 21\n"),
              std::string::npos)
        << r.log.str();
    // A zero charge is replaced by a tiny positive one in the settings themselves.
    EXPECT_DOUBLE_EQ(r.ini.sorts[0].zcor, 1e-12);

    r.log.clear();
    // 21 is not above the limit, so the warning must stay away although lrtv is still 0.
    r.ini.sorts[0].znuc = 21.0;
    TESTINP(r.ini);
    EXPECT_EQ(r.log.str().find("scalar relativism"), std::string::npos);
    r.ini.sorts[0].znuc = 0.0;
    TESTINP(r.ini);
    // The nuclear charge gets the same tiny value in place of zero.
    EXPECT_DOUBLE_EQ(r.ini.sorts[0].znuc, 1e-12);
}

TEST(Testinp, TooFewFilledBandsAreCorrectedWithinThePanel) {
    struct Case {
        double fill;
        int nbmax;
        int expected;
        bool warning;
    };
    // A window is too small when twice nbmax is less than the electron count. The new value is
    // half the electrons plus 2, cut to a whole number and held to the size of the panel.
    const Case cases[] = {
        {9.0, 4, 6, true},   // 9/2 + 2 = 6.5, truncated
        {8.0, 4, 4, false},  // exactly twice nbmax is accepted
        {17.0, 4, 9, true},  // 17/2 + 2 = 10 would pass the 9 bands of the panel
    };
    for (const auto& c : cases) {
        IniRun r;
        read_iron(r);
        r.ini.fill = c.fill;
        // Set by hand, because the window that comes from reading iron already reaches band 6.
        r.ini.orbitals.nbmax[0] = c.nbmax;
        TESTINP(r.ini);
        EXPECT_EQ(r.ini.orbitals.nbmax[0], c.expected) << c.fill;
        // The warning must appear exactly when nbmax was changed, so the accepted case also proves
        // that it stays silent.
        EXPECT_EQ(r.log.str().find("Input # of filled bands is too small.") != std::string::npos, c.warning) << c.fill;
    }
}

}  // namespace
}  // namespace zivazo::test
