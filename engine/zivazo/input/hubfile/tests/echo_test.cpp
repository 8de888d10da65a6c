// The settings echo: its line layouts, character for character.

#include "hub_fixture.h"

#include "keyinput/records.h"

#include <algorithm>

namespace zivazo::hub::test {
namespace {

using Echo = HubFixture;

// Runs the echo with its printing captured and cuts the text at the newlines. getline drops the
// newline itself, so an empty vector means that nothing was printed, while a lone newline would
// still give one empty line. The state is printed as it stands, so a test must call read() first.
std::vector<std::string> echo_lines(const HubRunInputs& in, const HubState& st) {
    auto r = engine::testing::run_until_stop([&] { HUB_ECHOHUB(in, st); });
    EXPECT_FALSE(r.stopped);
    std::vector<std::string> lines;
    std::istringstream text(r.printed);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// The match covers the entire line, so a blank too many or a missing trailing blank makes it fail.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// blanks is the fill between the text of the value and its label, written out as a number so that
// a change in the width of a value field breaks the comparison.
std::string labelled(const std::string& head, int blanks, const std::string& label) {
    return head + std::string(static_cast<std::size_t>(blanks), ' ') + label40(label);
}

TEST_F(Echo, NothingWithoutHubfile) {
    in.hubfile_status = 0;
    EXPECT_TRUE(echo_lines(in, st).empty());
}

TEST_F(Echo, KeySectionLines) {
    in.temp = 0.001;
    write_hub({"<FILE=HUBFILE,INPUT=MODERN>", "<section=ctrl>", " scheme = rea-dmft", "<section=iter>", " broy = no",
               "<section=gloc>", " numlow = -12"});
    read();
    const auto lines = echo_lines(in, st);
    // A failed ASSERT ends the test here, since the indexed checks below would otherwise read past
    // the end of a short echo. Index 2 is left unchecked.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " <<<--- HUBFILE READ --->>>");
    EXPECT_EQ(lines[3], " <FILE=HUBFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[4], std::string(52, '*'));
    EXPECT_EQ(lines[5], " <SECTION=CTRL>              ! CONTROL PARAMETERS:");
    // These lines may stand anywhere in the echo, as their order is not tested. Three values come
    // from the file (scheme, broy, numlow), Real follows from the scheme, and others are defaults:
    // the lower band threshold of -1.0e14 prints as -0.1000000E+15 because the mantissa stays
    // below 1.
    for (const auto& expected : {
             labelled(" Scheme=REA-DMFT  ", 11, "! LDA+U/C/IMA/RAT/REA/MAS"),
             labelled(" Rorbs =One       ", 11, "! One/Both orbits to read"),
             labelled(" Ncrl  =  0", 18, "! # of correlated states"),
             labelled(" Nmsb  =        10", 11, "! # of Matsubara frequencies"),
             labelled(" Obnd  = 0.1000000E+01", 7, "! Effective bandwidth for the grid"),
             labelled(" Kgrd  = Real     ", 11, "! Current grid: Real/Imag"),
             labelled(" Broy  = no ", 17, "! Use Broyden mixing for DMFT loop"),
             labelled(" MixFun= Delta", 15, "! Mix Delta(w)/Sigma(w) in DMFT loop"),
             labelled(" Mixing= 0.3500000E+00", 7, "! Mixing parameter in DMFT loop"),
             labelled(" BndLow=-0.1000000E+15", 7, "! Lower threshold for projectors"),
             labelled(" NumLow=   -12", 15, "! Lower band number for projectors"),
             labelled(" Hermit= True     ", 11, "! Use Hermitianness of Hamiltonian"),
         })
        EXPECT_TRUE(has(lines, expected)) << '"' << expected << '"';
}

TEST_F(Echo, CorrBlock) {
    auto file = hub_header({"scheme = lda+u", "ncrl = 1"});
    // f4 is left out on purpose: it must still be echoed, as zero.
    append(file, corr_section("Fe@1::3d", {"outsys = global", "outaxis = 0,0,1", "outangle = 1+2+3+4+5+6+7+8+9+10+11+12",
                                           "imprun = 3", "f0 = 8.0", "ispl = always"}));
    write_hub(file);
    read();
    const auto lines = echo_lines(in, st);
    for (const auto& expected : {
             std::string(" <SECTION=CORR>              ! CORRELATED STATES:"),
             labelled(" cState  =Fe@1::3d       ", 4, "! Correlated state pointer"),
             labelled(" OutAxis = 0,0,1            ", 1, "! rotational axis"),
             " OutAngle=" + padded(" 1+2+3+4+5+6+7+8+9+10+11+12", 80),
             labelled(" InpSys  = global   ", 9, "! global/local coordinate system"),
             labelled(" F0 = 0.8000000E+01", 10, "! Slater integrals"),
             labelled(" F4 = 0.0000000E+00", 10, "! Slater integrals"),
             labelled(" iSpl =always    ", 12, "! splitting key: auto/always/kickup"),
             labelled(" Aconst = 0.50000E+00", 8, "! Constant in U(n-a) double counting"),
             labelled(" ImpRun =         3", 10, "! # of runs for impurity solver"),
             std::string(" kStates(:)= 1  2  3  4  5     6  7  8  9 10 "),
             std::string(" <Subsection=INFO>           ! ADDITION INFORMATION:"),
             std::string("!!! No data available."),
         })
        EXPECT_TRUE(has(lines, expected)) << '"' << expected << '"';
    // has() is satisfied by one match, so the count is what catches a lost or repeated line of
    // state numbers. The line holds ten numbers in two groups of five, 2l+1 for the d shell.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " kStates(:)= 1  2  3  4  5     6  7  8  9 10 "), 3);
    // This needs a search inside the lines, since has() compares entire ones. The echoed key
    // itself reads "iSpl =", which does not contain the text sought.
    for (const auto& line : lines) EXPECT_EQ(line.find("Split ="), std::string::npos);
}

}  // namespace
}  // namespace zivazo::hub::test
