// ECHO_STRFILE: the listing's layout, and the variants of its lines.

#include "structure/echo_str.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zivazo {
namespace {

// Both tests start from this one-atom record, and Variants changes a copy of it for each case. The
// position and the displaced position differ on purpose: the DIST lines print atpos minus basis,
// so 0.3 - 0.25 gives 0.05000 and -0.125 - 0 gives -0.12500.
StructureRecord small_record() {
    StructureRecord s;
    // Four letters and 60 blanks make a title of 64 characters. The listing prints the padding
    // too, so the expected Slabl line ends in blanks that must stay.
    s.slabl = "test" + std::string(60, ' ');
    s.natom = 1;
    s.ctoa = 1.5;
    s.isys = 1;
    s.rbas = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1.5}};
    // The vectors are reciprocal to rbas without a factor of 2 pi: 1.5 times 1/1.5 is 1. The last
    // one appears in the listing as 0.66667.
    s.rlat = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1 / 1.5}};
    s.kbas = s.rlat;
    s.basis = {Vec3{0.25, 0, 0}};
    s.atpos = {Vec3{0.3, 0, -0.125}};
    // The listing follows this count rather than the length of dirs: the "no lines" case sets it
    // to 0, leaves the entry in dirs, and expects no label line.
    s.ndirs = 1;
    s.dirs = {SymmetryLine{{'G', 'X'}, {Vec3{0, 0, 0}, Vec3{0.5, 0, 0}}}};
    // Set by hand to match the 1 x 1 x 1.5 cell. The listing prints the stored number, so a test
    // that changes rbas has to set the volume itself if the two are to agree.
    s.volume = 1.5;
    return s;
}

// One sort name serves the single atom. It becomes the comment at the end of that atom's BASS and
// DIST lines, padded with blanks.
std::string echo(const StructureRecord& s, std::vector<std::string> sorts = {"Fe1"}) {
    std::ostringstream out;
    ECHO_STRFILE(s, sorts, out);
    return out.str();
}

TEST(EchoStr, Layout) {
    // The text is compared as a whole, so column widths, blanks before a line end and the order of
    // the sections all count. A new item in the listing has to be added here as well.
    const std::string want =
        "\n"
        "<<<--- STRFILE READ --->>>\n"
        "\n"
        " <FILE=STRFILE,INPUT=MODERN>\n"
        "****************************************************\n"
        " <SECTION=HEDS>            ! STRUCTURE TITLE:\n"
        " Slabl =test                                                            \n"
        " <SECTION=CTRS>            ! CONTROL STRUCTURE: \n"
        " Natom =  1                ! # of atoms in unit-cell\n"
        " BtoA  =     1.00000       ! orthorombicity  along b\n"
        " CtoA  =     1.50000       ! orthorombicity  along c\n"
        " Istrn =  1                ! distort cutoff sphere  \n"
        " Nvecs =  500              ! vectors in Evald method\n"
        " Evald =     1.00000       ! splitting factor  there\n"
        " <SECTION=TRAN>            ! PRIMITIVE TRANSLATIONS:\n"
        "       1.00000,     0.00000,     0.00000  ! R1x,R1y,R1z\n"
        "       0.00000,     1.00000,     0.00000  ! R2x,R2y,R2z\n"
        "       0.00000,     0.00000,     1.50000  ! R3x,R3y,R3z\n"
        " <SECTION=BASS>            ! BASIS ATOMS :\n"
        "       0.25000,     0.00000,     0.00000  ! Fe1       \n"
        " <SECTION=DIST>            ! DISPLACEMENT FIELD:\n"
        "       0.05000,     0.00000,    -0.12500  ! Fe1       \n"
        " <SECTION=STRN>            ! STRAIN MATRIX:\n"
        "       1.00000,     0.00000,     0.00000  ! Rxx,Rxy,Rxz\n"
        "       0.00000,     1.00000,     0.00000  ! Ryx,Ryy,Ryz\n"
        "       0.00000,     0.00000,     1.00000  ! Rzx,Rzy,Rzz\n"
        " <SECTION=SYMM>            ! SYMMETRY GROUP:\n"
        " Rsys  = C                 ! Cubic system\n"
        " <SECTION=RLAT>            ! RECIPROCAL LATTICE:\n"
        "       1.00000,     0.00000,     0.00000  ! G1x,G1y,G1z\n"
        "       0.00000,     1.00000,     0.00000  ! G2x,G2y,G2z\n"
        "       0.00000,     0.00000,     0.66667  ! G3x,G3y,G3z\n"
        " <SECTION=ZONE>            ! BRILLOUIN ZONE :\n"
        "       1.00000,     0.00000,     0.00000  ! K1x,K1y,K1z\n"
        "       0.00000,     1.00000,     0.00000  ! K2x,K2y,K2z\n"
        "       0.00000,     0.00000,     0.66667  ! K3x,K3y,K3z\n"
        " <SECTION=DIRS>            ! HIGH-SYMMETRY LINES:\n"
        "          1                ! # of directions in BZ\n"
        " G-X           ! point notations\n"
        "       0.00000,     0.00000,     0.00000  ! lx,ly,1z\n"
        "       0.50000,     0.00000,     0.00000  ! nx,ny,nz\n"
        " Cell Volume =     1.5000000\n";
    EXPECT_EQ(echo(small_record()), want);
}

TEST(EchoStr, Variants) {
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so a change can depend on
        // nothing but the record passed to it.
        void (*change)(StructureRecord&);
        std::string present;  // text the listing holds
        std::string absent;   // text it must not hold ("" for none)
    };
    // Each row looks for one fragment. A count of 1000 has four digits and overflows its three
    // columns into ***. The value -123456.75 does not fit the fixed form with five decimals and is
    // printed as -0.12346E+06.
    const Case cases[] = {
        {"no atoms", [](StructureRecord& s) { s.natom = 0; },
         " <SECTION=BASS>            ! BASIS ATOMS :\n <SECTION=DIST>            ! DISPLACEMENT FIELD:\n"
         " <SECTION=STRN>",
         "Fe1"},
        {"no lines", [](StructureRecord& s) { s.ndirs = 0; },
         "          0                ! # of directions in BZ\n Cell Volume =", "point notations"},
        {"plane waves selected", [](StructureRecord& s) { s.istrn = 2; },
         " Istrn =  2                ! select plws in sphere  \n", ""},
        {"hexagonal", [](StructureRecord& s) { s.isys = 2; }, " Rsys  = H                 ! Hex.  system\n", ""},
        {"group from a file", [](StructureRecord& s) { s.isys = 3; s.kovfile = "case.kov"; },
         " Rsys  = A ; kovfile= case.kov\n", ""},
        {"group later", [](StructureRecord& s) { s.isys = 0; }, " ! will be determined below\n", ""},
        {"too many atoms for I3", [](StructureRecord& s) { s.natom = 1000; }, " Natom =***", ""},
        {"wide values", [](StructureRecord& s) { s.volume = 1.0e9; s.rbas[0][0] = -123456.75; },
         "  -0.12346E+06,", ""},
    };
    for (const auto& c : cases) {
        // A fresh record for each row keeps one change from leaking into the next.
        StructureRecord s = small_record();
        c.change(s);
        const std::string text = echo(s);
        EXPECT_NE(text.find(c.present), std::string::npos) << c.what << "\n" << text;
        // A search for an empty string succeeds at position 0, so rows without a forbidden text
        // have to skip this check or they would fail.
        if (!c.absent.empty()) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.what << "\n" << text;
        }
    }
}

}  // namespace
}  // namespace zivazo
