// ECHO_INIFILE: the settings listing.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zivazo::test {
namespace {

// An item line as the listing writes it: label from column 30, 40 wide.
std::string item(const std::string& key_value, const std::string& label) {
    // The leading blank counts towards the 29 columns before the label. Both resizes also cut, so
    // a longer key text or label would be shortened without notice, and the finished line is 69
    // characters wide.
    std::string line = " " + key_value;
    line.resize(29, ' ');
    std::string l = label;
    l.resize(40, ' ');
    return line + l;
}

// Compares whole lines, trailing blanks included. The newline put in front lets the first line
// match too; a last line without its own newline would not be found.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Each test gets a fresh fixture, so settings changed in one test do not reach another. The iron
// input is written and read before each test, and the messages of that reading are dropped.
class EchoTest : public ::testing::Test {
protected:
    void SetUp() override {
        r.write_ini(iron_ini());
        r.read_ok();
        r.log.clear();
    }
    std::string echo() {
        // Clearing here lets a test call echo() repeatedly and get just the latest listing.
        r.log.clear();
        ECHO_INIFILE(r.run, r.ini);
        return r.log.str();
    }
    IniRun r;
};

TEST_F(EchoTest, IronListing) {
    const std::string text = echo();
    // Each line is looked for on its own, so the test fixes the exact text of these lines but
    // neither their order nor the absence of others.
    const std::string expected[] = {
        " <<<--- INIFILE READ --->>>",
        " <FILE=INIFILE,INPUT=MODERN,TRACE=FALSE>",
        std::string(52, '*'),
        " <SECTION=HEAD>              ! PROJECT HEAD:",
        " title =Iron" + std::string(60, ' '),
        item("Lift  =SCF", "! set: Struc  / Bands / SCF"),
        item("FulPot=PLW", "! set: ASA / PLW / IMP / FTB"),
        item("LDA   =Vosko", "! set: none/Barth/Gunn/etc."),
        item("Niter1= 20", "! # of iterations in SCF loop"),
        item("Epstot= 0.1E-06", "! total energy accuracy"),
        item("Nspin =  2", "! # of spins"),
        item("Par0  = 5.42000", "! lattice parameter in a.u."),
        " Is(:) =  1 ",
        item("Nkap  =1", "! # of tail energies"),
        item("Name  = Fe                  ", "! atom label"),
        item("Znuc  = 26.0000", "! nuclear charge"),
        item("Smts  = ?", "! MT-sphere will be determined later"),
        item("Lsco  =none", "! controls spin-orbit: none/auto/lsco"),
        item("AxMag =  0.00   0.00   1.00 ", "! local magnetization axis"),
        item("Mqn(:)= 4 4 3 * *", "! main quantum numbers"),
        item("Bas(:)= 1 1 1 0 0", "! LMTO basis set"),
        item("Mnu(:)= 1 1 1 0 0", "! choice of Enu(s)"),
        " Dnu(:)=     -1.00000     -2.00000     -3.00000",
        item("Nsem  = 0", "! # of semicore states"),
        item("Nfull =  1", "! # fully filled bands"),
        item("NatEF =  5", "! # of bands crossing Ef"),
        item("BZint = TTRs", "! Tetrahedra vs Gaussians scheme"),
        item("Fill  = 8.00000", "! # of electrons to find Ef"),
        item("Ndiv(:)=   8    8    8", "! Tetrahedron mesh"),
        item("NdivDir=   10", "! Grid for high symmetry lines"),
        item("Nfft(:)= ?", "! FFT mesh will be determined below"),
        item("BZM   = ?", "! BZ radius will be automatically found"),
        item("KeyT  =On", "! Teilor key: On/Off"),
    };
    // The brackets make trailing blanks visible in the failure message, and EXPECT lets the loop
    // go on to report further missing lines.
    for (const auto& line : expected) EXPECT_TRUE(has_line(text, line)) << "missing:\n[" << line << "]\n" << text;
}

TEST_F(EchoTest, ValuesThatChangeTheirForm) {
    // The settings are changed directly after reading, so this tests the listing's choice of form
    // alone. A radius replaces the question mark and brings another label with it.
    r.ini.sorts[0].smts = 2.31;
    r.ini.sorts[0].lsco = 0.5;
    // The table holds radial nodes, not n: n = nodes + l + 1, here 9 + 0 + 1 = 10.
    r.ini.valence.mqn(0, 0, 0, 0) = 9;  // n = 10 does not fit one digit
    r.ini.nfft = {24, 24, 24};
    std::string text = echo();
    EXPECT_TRUE(has_line(text, item("Smts  = 2.31000", "! non-overlapping MT-sphere"))) << text;
    EXPECT_TRUE(has_line(text, item("Lsco  = 0.5000000", "! controls spin-orbit: none/auto/lsco"))) << text;
    EXPECT_TRUE(has_line(text, item("Mqn(:)= * 4 3 * *", "! main quantum numbers"))) << text;
    EXPECT_TRUE(has_line(text, item("Nfft(:)= 24  24  24 ", "! FFT mesh"))) << text;
    // A value of 1.0 is listed as a word, where 0.5 above was listed as a number.
    r.ini.sorts[0].lsco = 1.0;
    EXPECT_TRUE(has_line(echo(), item("Lsco  =lsco", "! controls spin-orbit: none/auto/lsco")));
}

TEST_F(EchoTest, SixteenAtomsTakeTwoLines) {
    r.ini.natom = 16;
    // The list of sorts must grow together with natom; all 16 atoms belong to sort 1.
    r.ini.is.assign(16, 1);
    std::string first = " Is(:) =";
    // Fifteen entries of four characters fill the first line. The sixteenth goes to a second line,
    // indented by eight blanks to stand under the first entry.
    for (int i = 0; i < 15; ++i) first += "  1 ";
    const std::string text = echo();
    EXPECT_TRUE(has_line(text, first)) << text;
    EXPECT_TRUE(has_line(text, "          1 ")) << text;
}

TEST_F(EchoTest, OutfileGetsTheBannerAndTheListing) {
    const std::string path = (r.dir / "case.out").string();
    r.run.outfile.open(path);
    r.run.files.PRINT_UNIT = OUTFILE_UNIT;
    // With the print unit set to the output file, nothing may reach the log.
    EXPECT_EQ(echo(), "");
    // Closing flushes the stream, so that the text is complete when the file is read back.
    r.run.outfile.close();
    const std::string text = IniRun::read_file(path);
    EXPECT_NE(text.find(", starting ZIVAZO"), std::string::npos);
    EXPECT_LT(text.find(", starting ZIVAZO"), text.find(" <<<--- INIFILE READ --->>>"));
}

}  // namespace
}  // namespace zivazo::test
