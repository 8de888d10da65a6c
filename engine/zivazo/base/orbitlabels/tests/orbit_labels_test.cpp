/*
 * Checks the label routines in both directions: exact texts when writing, separate parts when
 * reading, and round trips that join the two. The state tests share one name table from names().
 * Cases that must end the run go through run_until_stop, whose result gives the stop flag, the
 * printed lines and the final message.
 */
#include "orbitlabels/orbit_labels.h"

#include "engine/run_stop.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using zivazo::GET_SPDF;
using zivazo::GET_STATE;
using zivazo::SET_SPDF;
using zivazo::SET_STATE;

using engine::testing::run_until_stop;

// The table is built on the first call and shared afterwards, so the tests must treat it as
// read-only, which the const reference enforces.
const zivazo::ComponentNames& names() {
    // Relativistic names are the harmonics subsystem's; two entries stand in
    // for them here, one with capitals to show the folding of relcub names.
    static const zivazo::ComponentNames table = [] {
        // 112 is 2 representations times 4 values of l, 2 spins and 7 values of m. The filler
        // makes a lookup at a wrong index visible as its own text.
        std::vector<std::string> rel(112, "  error!  ");
        // Index ((0 + 1) * 2 + 1) * 7 + 2 = 23; the next entry lands at 73. The blanks around both
        // names also test that they are ignored in comparisons.
        rel[static_cast<std::size_t>(zivazo::relativistic_index(-1, 2, 1, 1))] = " -1/2(3/2)";
        rel[static_cast<std::size_t>(zivazo::relativistic_index(0, 1, 1, 2))] = "  Gamma8  ";
        return zivazo::make_component_names(rel);
    }();
    return table;
}

TEST(ShellLabels, WriteAndReadBack) {
    // Four x characters, so the check also shows that the columns after the label are blanked.
    std::string lab = "xxxx";
    SET_SPDF(lab, 4, 4, 3);
    EXPECT_EQ(lab, "4f  ");
    SET_SPDF(lab, 4, 2, 5);
    EXPECT_EQ(lab, "2h  ");

    int n = -1, l = -1;
    // The capital must be folded before the letter is recognised; its column is then blanked and
    // only the number remains.
    lab = "3D  ";
    GET_SPDF(lab, 4, n, l);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(lab, "3   ");

    lab = "4 s f";  // two letters: the last decides
    GET_SPDF(lab, 5, n, l);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(lab, "4 s  ");
}

// Every label SET_SPDF can write, "h" included, reads back.
TEST(ShellLabels, EveryWrittenLabelReadsBack) {
    for (int n = 0; n <= 9; ++n) {
        for (int l = 0; l <= 5; ++l) {
            std::string lab;
            SET_SPDF(lab, 3, n, l);
            // Starting from -1, a value the parser fails to set cannot pass for a valid n or l.
            int n2 = -1, l2 = -1;
            GET_SPDF(lab, 3, n2, l2);
            EXPECT_EQ(n2, n) << n << "," << l;
            EXPECT_EQ(l2, l) << n << "," << l;
        }
    }
}

TEST(ShellLabels, ValuesOutsideTheFormatStopTheRun) {
    std::string lab;
    // 10 is the first N that needs two digits, and 6 below is the first L past the letter "h".
    auto s = run_until_stop([&] { SET_SPDF(lab, 2, 10, 1); });
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.printed,
              "Terminated in <SET_SPDF>:\nThe subroutine tries to write an INTEGER N=10\n"
              "which does not fit to the allowed format.\nThis internal error can be caused by memory\n"
              "allocation or similar.\n");
    s = run_until_stop([&] { SET_SPDF(lab, 2, 3, 6); });
    EXPECT_NE(s.printed.find("INTEGER L=6\n"), std::string::npos);
    s = run_until_stop([&] {
        int n = 0, l = 0;
        // Once the letter is taken out nothing is left to read as N, so the run must stop.
        lab = "d ";
        GET_SPDF(lab, 2, n, l);
    });
    EXPECT_TRUE(s.stopped);
}

TEST(StateLabels, BuiltFromTheirParts) {
    struct Case {
        std::string sort;
        int atom, spin, n, l, m, irepr;
        std::string label;
    };
    // The two Ni rows with spin 2 differ only in irepr: the suffix "-dn" is written for 1 and
    // omitted for 3. In the Ce row the spin instead picks entry 23 of the relativistic names.
    const Case cases[] = {
        {"O", 3, 1, 2, 1, -100, 1, "O@3-up::2p"},
        {"Fe        ", 12, 0, 3, 2, -100, 1, "Fe@12::3d"},
        {"Ni", 7, 2, 3, 2, -100, 1, "Ni@7-dn::3d"},
        {"Ni", 7, 2, 3, 2, -100, 3, "Ni@7::3d"},  // the spin lives in the component
        {"Gd", 123, 0, 4, 3, -100, 2, "Gd@123::4f"},
        {"Fe", 1, 0, 3, 2, 1, 1, "Fe@1::3d{x2-y2}"},
        {"Fe", 1, 1, 3, 2, -1, 2, "Fe@1-up::3d{-1}"},
        {"Ce", 2, 2, 4, 1, -1, 3, "Ce@2::4p{-1/2(3/2)}"},
        {"Fe", 0, 0, 3, 2, -100, 1, "Fe@0::3d"},
        {"Fe", -5, 0, 3, 2, -100, 1, "Fe@*::3d"},  // one-digit overflow marks
        {"Fe", 1, 0, 12, 2, -100, 1, "Fe@1::*d"},
    };
    for (const auto& c : cases) {
        std::string lab(40, 'x');
        SET_STATE(lab, 40, c.sort, c.atom, c.spin, c.n, c.l, c.m, c.irepr, names());
        EXPECT_EQ(lab, c.label + std::string(40 - c.label.size(), ' ')) << c.label;
    }
    std::string lab;
    // 1000 is the first atom number over the three-digit limit.
    auto s = run_until_stop([&] { SET_STATE(lab, 40, "Fe", 1000, 0, 3, 2, -100, 1, names()); });
    EXPECT_EQ(s.message, "<SET_STATE> # ATOMS>999 NOT ALLOWED HERE");
}

TEST(StateLabels, ParsedIntoTheirParts) {
    struct Case {
        std::string text;
        int irepr;
        int atom, spin, n, l, m;
    };
    // "zz" is unknown for l = 2 and gives m = 3. "other" in a relativistic representation gives m
    // = 2 and also spin 3, while "gamma8" is found under spin 1, although the table spells it with
    // a capital.
    const Case cases[] = {
        {"ni@7-dn::3d", 1, 7, 2, 3, 2, -100},
        {"ni@7::3d", 1, 7, 0, 3, 2, -100},
        {"fe@12-up::3d{x2-y2}", 1, 12, 1, 3, 2, 1},
        {"fe@12::3d{zz}", 1, 12, 0, 3, 2, 3},        // not in the table: l + 1
        {"fe@12::3d{-2}", 2, 12, 0, 3, 2, -2},
        {"ce@2::4p{-1/2(3/2)}", 3, 2, 2, 4, 1, -1},
        {"ce@2::4p{gamma8}", 4, 2, 1, 4, 1, 0},      // relcub names compared folded
        {"ce@2::4p{other}", 4, 2, 3, 4, 1, 2},
        {"x@5::", 1, 5, 0, -1, -1, -100},
    };
    for (const auto& c : cases) {
        std::string lab = c.text;
        int atom = 0, spin = 0, n = 0, l = 0, m = 0;
        GET_STATE(lab, static_cast<int>(lab.size()), atom, spin, n, l, m, c.irepr, names());
        EXPECT_EQ(atom, c.atom) << c.text;
        EXPECT_EQ(spin, c.spin) << c.text;
        EXPECT_EQ(n, c.n) << c.text;
        EXPECT_EQ(l, c.l) << c.text;
        EXPECT_EQ(m, c.m) << c.text;
        // Each text consists of known parts only, so a column left over means that some part was
        // read but not blanked.
        EXPECT_EQ(lab.find_first_not_of(' '), std::string::npos) << c.text << " left '" << lab << "'";
    }
}

TEST(StateLabels, MissingAtomOrSpinStopsTheRun) {
    // In order: no "@" at all, nothing between "@" and the colons, an unknown spin word, and a
    // label that ends after the atom number.
    const std::pair<std::string, std::string> cases[] = {
        {"ni7::3d", "<GET_STATE>:: CANNOT FIND DATA <IATOM>"},
        {"ni@::3d", "<GET_STATE>:: CANNOT FIND DATA <IATOM>"},
        {"ni@7-xx::3d", "<GET_STATE> CANNOT FIND DATA <ISPIN>"},
        {"ni@7", "<GET_STATE> CANNOT FIND DATA <ISPIN>"},
    };
    for (const auto& [text, message] : cases) {
        std::string lab = text;
        int atom, spin, n, l, m;
        auto s = run_until_stop([&] { GET_STATE(lab, static_cast<int>(lab.size()), atom, spin, n, l, m, 1, names()); });
        EXPECT_TRUE(s.stopped) << text;
        EXPECT_EQ(s.message, message) << text;
    }
}

TEST(StateLabels, WrittenLabelsReadBackAfterFoldingAndSqueezing) {
    // Limited to cubic and spherical names, since the relativistic table here has only two real
    // entries.
    for (int irepr : {1, 2}) {
        for (int l = 0; l <= 3; ++l) {
            for (int m = -l; m <= l; ++m) {
                std::string lab;
                SET_STATE(lab, 40, "Pu        ", 42, 1, 5, l, m, irepr, names());
                // GET_STATE expects lower case without blanks, so the written label is brought
                // into that form first. As names for these two representations are not folded on
                // lookup, the round trip also requires that they contain no capitals.
                std::string folded;
                for (char c : lab)
                    if (c != ' ') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                int atom, spin, n, l2, m2;
                GET_STATE(folded, static_cast<int>(folded.size()), atom, spin, n, l2, m2, irepr, names());
                EXPECT_EQ(atom, 42);
                EXPECT_EQ(spin, 1);
                EXPECT_EQ(n, 5);
                EXPECT_EQ(l2, l);
                // The first matching m wins in the parser, so two equal names within one l would
                // show up here.
                EXPECT_EQ(m2, m) << lab;
            }
        }
    }
}

}  // namespace
