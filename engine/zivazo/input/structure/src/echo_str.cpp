/*
 * Prints a finished structure record section by section in the layout of a structure file, for
 * reading on the run log. The small helpers build the number fields and the "!" remarks, and
 * ECHO_STRFILE strings them together in a fixed order. The record is only read, and its counts are
 * limited to the stored entries before any list is walked.
 */
#include "structure/echo_str.h"

#include "kernels/fortran_format.h"

#include <array>

namespace zivazo {

namespace {

// R12.5 and R14.7: fixed point while the value fits, else the exponent form.
std::string real_field(double v, int w, int d) {
    // A field of asterisks is the sign that the number did not fit. With w = 12 and d = 5,
    // 123456.78901 just fills the field, while 1234567.0 needs 13 characters and goes to the
    // exponent form.
    std::string text = kernels::format_F(v, w, d);
    if (text.find('*') != std::string::npos) text = kernels::format_E(v, w, d);
    return text;
}

std::string vector_line(const Vec3& v, std::string_view tag) {
    return "  " + real_field(v[0], 12, 5) + "," + real_field(v[1], 12, 5) + "," + real_field(v[2], 12, 5) +
           "  ! " + std::string(tag);
}

std::string sort_tag(std::span<const std::string> atom_sorts, int atom) {
    // The index is 0-based, and the name is padded or cut to 10 characters so that the tags keep
    // one width.
    std::string tag = atom < static_cast<int>(atom_sorts.size()) ? atom_sorts[static_cast<std::size_t>(atom)] : "";
    tag.resize(10, ' ');
    return tag;
}

}  // namespace

void ECHO_STRFILE(const StructureRecord& str, std::span<const std::string> atom_sorts, std::ostream& out) {
    auto line = [&out](const std::string& text) { out << text << '\n'; };
    const std::string blanks15(15, ' '), blanks6(6, ' ');

    line("");
    line("<<<--- STRFILE READ --->>>");
    line("");
    line(" <FILE=STRFILE,INPUT=MODERN>");
    line(std::string(52, '*'));
    line(" <SECTION=HEDS>            ! STRUCTURE TITLE:");
    // The title is resized in a copy because the record is const.
    std::string title = str.slabl;
    title.resize(64, ' ');
    line(" Slabl =" + title);
    line(" <SECTION=CTRS>            ! CONTROL STRUCTURE: ");
    // The blanks after each number make up for its field width: 3 + 15, 12 + 6 and 5 + 13 all give
    // 18, which keeps the "!" remarks of the scalar items in one column. A changed width needs its
    // blanks changed too.
    line(" Natom =" + kernels::format_I(str.natom, 3) + blanks15 + " ! # of atoms in unit-cell");
    line(" BtoA  =" + real_field(str.btoa, 12, 5) + blanks6 + " ! orthorombicity  along b");
    line(" CtoA  =" + real_field(str.ctoa, 12, 5) + blanks6 + " ! orthorombicity  along c");
    if (str.istrn == 1)
        line(" Istrn =" + kernels::format_I(1, 3) + blanks15 + " ! distort cutoff sphere  ");
    else
        line(" Istrn =" + kernels::format_I(str.istrn, 3) + blanks15 + " ! select plws in sphere  ");
    line(" Nvecs =" + kernels::format_I(str.nvecs, 5) + std::string(13, ' ') + " ! vectors in Evald method");
    line(" Evald =" + real_field(str.evald, 12, 5) + blanks6 + " ! splitting factor  there");

    line(" <SECTION=TRAN>            ! PRIMITIVE TRANSLATIONS:");
    // These translations already contain the strain that section STRN prints further down.
    line(vector_line(str.rbas[0], "R1x,R1y,R1z"));
    line(vector_line(str.rbas[1], "R2x,R2y,R2z"));
    line(vector_line(str.rbas[2], "R3x,R3y,R3z"));

    // The DIST loop reads basis and atpos at the same index, so the shorter of the two limits the
    // count; a negative natom prints no atoms. The Natom line above shows the record's own number,
    // unlimited.
    const int natom = std::max(0, std::min<int>(str.natom, static_cast<int>(std::min(str.basis.size(), str.atpos.size()))));
    line(" <SECTION=BASS>            ! BASIS ATOMS :");
    for (int i = 0; i < natom; ++i) line(vector_line(str.basis[static_cast<std::size_t>(i)], sort_tag(atom_sorts, i)));
    line(" <SECTION=DIST>            ! DISPLACEMENT FIELD:");
    for (int i = 0; i < natom; ++i) {
        const auto& p = str.atpos[static_cast<std::size_t>(i)];
        const auto& b = str.basis[static_cast<std::size_t>(i)];
        // The displacement is not stored but recovered as atpos minus basis: 0.51 against 0.50
        // prints 0.01000. Both positions are strained, hence so is the difference.
        line(vector_line({p[0] - b[0], p[1] - b[1], p[2] - b[2]}, sort_tag(atom_sorts, i)));
    }

    line(" <SECTION=STRN>            ! STRAIN MATRIX:");
    line(vector_line(str.strn[0], "Rxx,Rxy,Rxz"));
    line(vector_line(str.strn[1], "Ryx,Ryy,Ryz"));
    line(vector_line(str.strn[2], "Rzx,Rzy,Rzz"));

    line(" <SECTION=SYMM>            ! SYMMETRY GROUP:");
    switch (str.isys) {
        case 1: line(" Rsys  = C                 ! Cubic system"); break;
        case 2: line(" Rsys  = H                 ! Hex.  system"); break;
        case 3: {
            std::string kov = str.kovfile;
            // For a name of blanks only, find_last_not_of returns npos, npos + 1 wraps to 0, and
            // the whole text is erased.
            kov.erase(kov.find_last_not_of(' ') + 1);
            line(" Rsys  = A ; kovfile= " + kov);
            break;
        }
        default: line(" ! will be determined below"); break;
    }

    line(" <SECTION=RLAT>            ! RECIPROCAL LATTICE:");
    line(vector_line(str.rlat[0], "G1x,G1y,G1z"));
    line(vector_line(str.rlat[1], "G2x,G2y,G2z"));
    line(vector_line(str.rlat[2], "G3x,G3y,G3z"));
    line(" <SECTION=ZONE>            ! BRILLOUIN ZONE :");
    line(vector_line(str.kbas[0], "K1x,K1y,K1z"));
    line(vector_line(str.kbas[1], "K2x,K2y,K2z"));
    line(vector_line(str.kbas[2], "K3x,K3y,K3z"));

    line(" <SECTION=DIRS>            ! HIGH-SYMMETRY LINES:");
    line(std::string(8, ' ') + kernels::format_I(str.ndirs, 3) + blanks15 + " ! # of directions in BZ");
    // The count line above prints ndirs as recorded, whereas the loop stops at the lines really
    // held in dirs.
    const int ndirs = std::max(0, std::min<int>(str.ndirs, static_cast<int>(str.dirs.size())));
    for (int i = 0; i < ndirs; ++i) {
        const auto& d = str.dirs[static_cast<std::size_t>(i)];
        line(std::string(" ") + d.labels[0] + "-" + d.labels[1] + std::string(10, ' ') + " ! point notations");
        line(vector_line(d.points[0], "lx,ly,1z"));
        line(vector_line(d.points[1], "nx,ny,nz"));
    }
    line(" Cell Volume =" + real_field(str.volume, 14, 7));
    // The volume is in cubic atomic units, unlike the lengths above, which are in units of par.
    // The flush puts the whole echo on the log before the calculation goes on.
    out.flush();
}

}  // namespace zivazo
