/*
 * Feeds pairs of run mode text and input file codes to the mode choice and compares the mode
 * number and the text left behind. A keyword in the text decides first, the file codes count when
 * there is none, and -1 means that neither decided.
 */
#include "runcontrol/mode_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string padded(std::string s) {
    s.resize(130, ' ');
    return s;
}

TEST(ModeChoice, KeywordPriorityThenInputFileCodes) {
    struct Case {
        std::string runmode, inpinfo;
        int mode;
        std::string runmode_after;  // trailing blanks dropped
    };
    const Case cases[] = {
        {"scf+hbr", "ini+str+scs+hop+hub", 2, "scf+hbr"},
        {"Phonons: scf", "ini", 4, "        scf"},
        {"phonons:+magnons:", "", 5, "        +"},       // both keywords blanked
        {"FLOQUET:", "", 9, ""},
        {"supra:", "", 6, ""},
        {"models: qmc: scf", "", 7, std::string(11, ' ') + "scf"},  // priority, not order
        {"atoms:zivazo:", "", 3, ""},
        {"scf", "mdl+ini", 2, "scf"},                     // ini is searched after mdl
        {"scf", "ihi+flo", 9, "scf"},
        {"scf", "RAT", 3, "scf"},
        {"scf", "sup + qmc", 7, "scf"},
        {"scf", "str+hop", -1, "scf"},
        {"", "", -1, ""},
    };
    for (const auto& c : cases) {
        std::string runmode = padded(c.runmode);
        // The call blanks keywords in its first argument, so it gets a fresh padded copy.
        int mode = zivazo::choose_run_mode(runmode, padded(c.inpinfo));
        EXPECT_EQ(mode, c.mode) << c.runmode << " / " << c.inpinfo;
        EXPECT_EQ(runmode.size(), 130u);
        // For an all-blank text find_last_not_of returns npos, and npos + 1 wraps to 0, which
        // gives the empty string expected for "supra:".
        EXPECT_EQ(runmode.substr(0, runmode.find_last_not_of(' ') + 1), c.runmode_after) << c.runmode;
    }
}

TEST(ModeChoice, ModeNames) {
    EXPECT_EQ(zivazo::mode_name(1), "models");
    EXPECT_EQ(zivazo::mode_name(2), "zivazo");
    EXPECT_EQ(zivazo::mode_name(9), "floquet");
    EXPECT_EQ(zivazo::mode_name(0), "");
}

}  // namespace
