/*
 * Builds the text of a task file in memory and hands it to an atomic replace at the end. The
 * append functions add whole lines to a caller-owned string, so the order of calls is the order in
 * the file. The l-list and fat-block functions share the tables lsel and nprinc, which
 * basis_l_lists must fill first. FreeRecord lays out list-directed numbers, while the other lines
 * use fixed Fortran fields that put their labels at column 31.
 */
#include "bands/task_output.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "keyinput/records.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <string>

namespace bands {

using kernels::format_F;
using kernels::format_I;
using zivazo::label40;

// Rebuilds both tables from scratch, with one entry per l from 0 to the atom's lmax. Unselected
// entries stay 0, and if two channels share an atom and l, the later one sets nprinc.
void basis_l_lists(WriterStructure& s, std::span<const BasisChannel> channels) {
    s.lsel.assign(static_cast<std::size_t>(s.natom), {});
    s.nprinc.assign(static_cast<std::size_t>(s.natom), {});
    for (int a = 1; a <= s.natom; ++a) {
        const int lmax = s.lmaxb_of_atom(a);
        // An lmax of -1 gives an empty list; the clamp keeps a lower value from becoming a huge
        // size.
        s.lsel[static_cast<std::size_t>(a - 1)].assign(static_cast<std::size_t>(std::max(lmax + 1, 0)), 0);
        s.nprinc[static_cast<std::size_t>(a - 1)].assign(static_cast<std::size_t>(std::max(lmax + 1, 0)), 0);
    }
    for (const BasisChannel& c : channels) {
        if (c.atom < 1 || c.atom > s.natom || c.l < 0 || c.l > s.lmaxb_of_atom(c.atom)) continue;
        s.lsel[static_cast<std::size_t>(c.atom - 1)][static_cast<std::size_t>(c.l)] = 1;
        // Principal quantum number from the node count: l = 2 without nodes gives 3, l = 0 with
        // one node gives 2.
        s.nprinc[static_cast<std::size_t>(c.atom - 1)][static_cast<std::size_t>(c.l)] = c.l + 1 + c.nnode;
    }
}

// Each selected l contributes a full (2l+1) by (2l+1) block, so one atom with l = 0, 1, 2 selected
// counts 1 + 9 + 25 = 35.
int fat_block_count(const WriterStructure& s) {
    int n = 0;
    for (int a = 1; a <= s.natom; ++a)
        for (int l = 0; l <= s.lmaxb_of_atom(a); ++l)
            if (s.lsel[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l)] != 0) n += (2 * l + 1) * (2 * l + 1);
    return n;
}

// Walks atoms and l in the same order as fat_block_count, so offsets and total agree. The result
// is zero-based: with l = 0, 1, 2 selected on atom 1, its l = 2 block starts at 10. An unselected
// or out-of-range pair gives -1, which callers must check before indexing.
int fat_block_offset(const WriterStructure& s, int atom, int l) {
    int n = 0;
    for (int a = 1; a <= s.natom; ++a)
        for (int m = 0; m <= s.lmaxb_of_atom(a); ++m) {
            if (s.lsel[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(m)] == 0) continue;
            if (a == atom && m == l) return n;
            n += (2 * m + 1) * (2 * m + 1);
        }
    return -1;
}

int WriterKPoints::mapped(int i1, int i2, int i3, std::string_view routine) const {
    const int ik = mesh.at(i1, i2, i3);
    // Irreducible points are numbered from 1, so 0 counts as unmapped.
    if (ik < 1 || ik > nk())
        engine::stop_in(routine,
                        {" The k-point map has no irreducible point for mesh point (" + std::to_string(i1) + "," +
                         std::to_string(i2) + "," + std::to_string(i3) + "): index " + std::to_string(ik) + "."},
                        "<" + std::string(routine) + ">: K-POINT MAP INCOMPLETE");
    return ik;
}

// ---------------------------------------------------------------- records

namespace {
constexpr int kItemsPerLine = 5;
}

// The destructor ends the record, so a FreeRecord must go out of scope before anything else is
// appended to the same string. A record without items still leaves an empty line.
FreeRecord::~FreeRecord() { out_ += '\n'; }

void FreeRecord::item(const std::string& s) {
    // The line breaks before the sixth item rather than after the fifth, so a record of exactly
    // five items gets no extra blank line. Twelve items give lines of 5, 5 and 2; a complex number
    // counts as one item.
    if (on_line_ == kItemsPerLine) {
        out_ += '\n';
        on_line_ = 0;
    }
    out_ += ' ';
    out_ += s;
    ++on_line_;
}

FreeRecord& FreeRecord::operator<<(int v) {
    item(kernels::list_directed_int(v));
    return *this;
}
FreeRecord& FreeRecord::operator<<(double v) {
    item(kernels::list_directed_real(v));
    return *this;
}
FreeRecord& FreeRecord::operator<<(cplx v) {
    item(kernels::list_directed_complex(v));
    return *this;
}
FreeRecord& FreeRecord::text(std::string_view t) {
    item(std::string(t));
    return *this;
}

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

std::string section_line(std::string_view tag, std::string_view title, int blanks) {
    // The count of blanks must not be negative, since the cast would turn it into an enormous
    // length.
    return " " + std::string(tag) + std::string(static_cast<std::size_t>(blanks), ' ') + std::string(title);
}

std::string divisions_line(std::string_view key, const std::array<int, 3>& d, std::string_view label) {
    std::string line = " " + std::string(key);
    // Three fields of four plus a blank each take 15 columns; with the eight-character key and six
    // blanks the label starts at column 31.
    for (int v : d) line += format_I(v, 4) + " ";
    return line + std::string(6, ' ') + label40(label);
}

void append_kgrid_lines(std::string& out, const bandmode::BandTaskSettings& t, const WriterKPoints& k,
                        bool with_ndivdir) {
    static constexpr const char* kinds[] = {"Gbas", "Cube", "Dirs", "Klst"};
    // A kgrid outside 0 to 3 writes no K-grid line at all, which also keeps the index inside the
    // table.
    if (t.kgrid >= 0 && t.kgrid <= 3)
        append_line(out, std::string(" K-grid = ") + kinds[t.kgrid] + std::string(16, ' ') +
                             label40("! Gbas/Dirs/Cube/Klst grid generation"));
    append_line(out, divisions_line("nDiv(:)=", k.mesh.div, "! Tetrahedron mesh"));
    append_line(out, divisions_line("nDiw(:)=", k.ndiw, "! Tetrahedron mesh for weights"));
    if (with_ndivdir)
        append_line(out, " nDivDir=" + format_I(t.ndivdir, 3) + std::string(18, ' ') + label40("! # of divisions"));
}

namespace {

// A window edge in F14.7, or in E14.7 where F14.7 would fill the field
// with asterisks (the preset "no limit" 1e14): the next run reads the
// task file's control part back, so the value must stay a number.
std::string window_edge(double v) {
    const std::string f = format_F(v, 14, 7);
    // Seven decimals and the point leave six columns for the rest: 999999.0 still fits, 1000000.0
    // switches to E14.7.
    return f.find('*') == std::string::npos ? f : kernels::format_E(v, 14, 7);
}

}  // namespace

void append_window_lines(std::string& out, const bandmode::BandTaskSettings& t) {
    append_line(out, " WinBot =" + window_edge(t.winbot) + std::string(7, ' ') +
                         label40("! Select bands to output: Ef-WinBot"));
    append_line(out, " WinTop =" + window_edge(t.wintop) + std::string(7, ' ') +
                         label40("! Select bands to output: Ef+WinTop"));
}

// The strain matrix acts first and the b/a and c/a factors scale the finished y and z components;
// swapping the steps changes the result when strain mixes axes.
Vec3 to_task_representation(const Vec3& v, const WriterStructure& s) {
    Vec3 w{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) w[r] += s.strain[r][c] * v[c];
    w[1] *= s.btoa;
    w[2] *= s.ctoa;
    return w;
}

void append_file_sections(std::string& out, const bandmode::BandTaskSettings& t, const WriterStructure& s,
                          bool general_form) {
    // The flag switches only the coordinates between G and F editing; widths and decimals stay the
    // same.
    const auto number = [general_form](double v, int w, int d) {
        return general_form ? kernels::format_G(v, w, d) : format_F(v, w, d);
    };
    append_line(out, section_line("<SECTION=FILE>", "! WEIGHTS FILE:"));
    auto name_line = [&](std::string_view key, const std::string& name, std::string_view label) {
        const std::string n = zivazo::trimmed(name);
        // A name over 20 characters loses its label and is right-aligned in a 130-column field: 30
        // characters get 100 blanks in front. From 130 on there is no padding, and the test keeps
        // the unsigned subtraction from wrapping.
        if (n.size() <= 20)
            append_line(out, " " + std::string(key) + zivazo::padded(n, 20) + " " + label40(label));
        else
            append_line(out, " " + std::string(key) + std::string(n.size() < 130 ? 130 - n.size() : 0, ' ') + n);
    };
    name_line("EnrFile=", t.enrname, "! Energy Bands for weights");
    name_line("QupFile=", t.qupname, "! Quasiparticle bands for weights");
    name_line("PolFile=", t.polname, "! Green function poles for weights");

    append_line(out, section_line("<SECTION=CUBE>", "! DRAWING CUBE:"));
    for (const Vec3& v : t.cubevec) {
        const Vec3 w = to_task_representation(v, s);
        append_line(out, " " + number(w[0], 14, 7) + " , " + number(w[1], 14, 7) + " , " + number(w[2], 14, 7));
    }

    append_line(out, section_line("<SECTION=DIRS>", "! HIGH-SYMMETRY LINES:"));
    append_line(out, " " + std::string(7, ' ') + format_I(static_cast<long long>(t.dirs.size()), 3) +
                         std::string(15, ' ') + " ! # of directions in BZ");
    for (const bandmode::SymmetryLine& d : t.dirs) {
        append_line(out, std::string(" ") + d.start_label + "-" + d.end_label);
        const Vec3 a = to_task_representation(d.start, s);
        const Vec3 b = to_task_representation(d.end, s);
        std::string line = " ";
        for (int i = 0; i < 6; ++i) {
            if (i > 0) line += ",";
            // The first three numbers are the start point, the last three the end point, all on
            // one line.
            line += number(i < 3 ? a[static_cast<std::size_t>(i)] : b[static_cast<std::size_t>(i - 3)], 12, 5);
        }
        append_line(out, line);
    }

    // Unlike the cube and direction sections, this one is left out entirely when its list is
    // empty.
    if (!t.klst.empty()) {
        append_line(out, section_line("<SECTION=KLST>", "! EXTERNAL K POINTS:"));
        append_line(out, " " + std::string(7, ' ') + format_I(static_cast<long long>(t.klst.size()), 6) +
                             std::string(12, ' ') + " !# of external k-points");
        for (const Vec3& v : t.klst) {
            const Vec3 w = to_task_representation(v, s);
            append_line(out, " " + number(w[0], 21, 14) + "," + number(w[1], 21, 14) + "," + number(w[2], 21, 14));
        }
    }
}

void append_sort_names(std::string& out, const WriterStructure& s) {
    std::string line;
    for (int i = 0; i < s.nsort; ++i) {
        // A sort without a stored name still takes its ten columns, so later names keep their
        // positions.
        line += zivazo::padded(i < static_cast<int>(s.sortname.size()) ? s.sortname[static_cast<std::size_t>(i)] : "", 10);
        if ((i + 1) % 5 == 0) {
            append_line(out, line);
            line.clear();
        }
    }
    // Writes the unfinished last line, such as two names out of seven; with no sorts one empty
    // line is still written.
    if (!line.empty() || s.nsort == 0) append_line(out, line);
}

void append_l_lists(std::string& out, const WriterStructure& s) {
    for (const auto* lists : {&s.lsel, &s.nprinc}) {
        // Declared inside the loop so that the lsel record is closed before the nprinc record
        // begins.
        FreeRecord r(out);
        for (int a = 1; a <= s.natom; ++a)
            for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) r << (*lists)[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l)];
    }
}

// Takes the complete text, since the file is replaced as a whole. Any standard exception ends in
// TERMINATE with the path and cause instead of reaching the caller.
void replace_task_file(const std::filesystem::path& file, const std::string& text) {
    try {
        platform::replace_file_atomically(file, text);
    } catch (const std::exception& e) {
        engine::TERMINATE(std::string("Cannot write ") + file.string() + ": " + e.what());
    }
}

}  // namespace bands
