/*
 * Writes the symmetry group to a text file and reads it back in place of the computed one.
 * grpfile_step picks the direction from the mode. The writer emits control, description and
 * atom-operation sections, and the reader uses only the last of these, so its record order must
 * match in grpfile_lines and read_grpfile. What is read is collected in a separate group, checked
 * against the rotation table, the atoms and group closure, and only then moved into the caller's
 * GroupSetup.
 */
#include "scfsetup/grpfile.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/section_search.h"
#include "kernels/specfun.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "numtext/numtext.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace scfsetup {
namespace {

// Resizing also cuts: text longer than w loses its tail, so the comments after it stay in their
// column.
std::string pad(std::string s, std::size_t w) {
    s.resize(w, ' ');
    return s;
}

// The row of the text table whose element number is k; row 1 when none.
int row_of(const harmonics::RotationTextTable& t, int k) {
    int n = 0;
    kernels::read_first_int(t.cell(0, 1), n);
    // The bound on the row count keeps the scan within MAX_GROUP_ELEMENTS rows, whatever the
    // table's header cell says.
    for (int r = 1; r <= std::min(n, harmonics::MAX_GROUP_ELEMENTS); ++r) {
        int v = 0;
        if (kernels::read_first_int(t.cell(r, 2), v) && v == k) return r;
    }
    return 1;
}

// The descriptions come from the found system's table; the arbitrary
// system is always also the one in force, whose table is loaded.
harmonics::RotationTextTable description_table(const GroupSetup& g) {
    if (g.sys_found == 'A') return g.rot.text;
    harmonics::RotationTextTable t;
    if (g.sys_found == 'H')
        harmonics::LIB_ROTTAB_HEX(t);
    else
        harmonics::LIB_ROTTAB_CUB(t);
    return t;
}

// Appends the readable block for element e, translating its table row into axis, angle and
// inversion flag. The first letter of the row's code decides which cells are used; the defaults
// describe the unit element.
void element_lines(std::vector<std::string>& out, const harmonics::RotationTextTable& t, const GroupSetup& g, int e) {
    out.push_back("****  Element description                              ");
    const int r = row_of(t, g.group.irgrp(e));
    const std::string code = t.cell(r, 1);
    std::string axis = "0,0,0", angle = "0*pi", inv = "n";
    switch (code[0]) {
    case 'U': break;
    case 'A':
    case 'Z':
        axis = t.cell(r, 4);
        angle = t.cell(r, 3);
        break;
    case 'I': inv = "y"; break;
    // A combined element has no axis of its own in the row: the second number in cell 3 names
    // another element, and axis and angle come from that element's row, with inversion switched
    // on.
    case 'C': {
        int pair[2] = {0, 0};
        kernels::read_values(t.cell(r, 3), pair);
        const int r2 = row_of(t, pair[1]);
        axis = t.cell(r2, 4);
        angle = t.cell(r2, 3);
        inv = "y";
        break;
    }
    // For any other code the block ends here, with its heading line already in the output.
    default: return;
    }
    const auto shift = g.group.taugrp(e);
    const std::string shift_text = zivazo::RELS_TO_CHAR(shift[0], 1e-5) + "," + zivazo::RELS_TO_CHAR(shift[1], 1e-5) + "," +
                                   zivazo::RELS_TO_CHAR(shift[2], 1e-5);
    out.push_back(" Oper = " + pad(code, 40) + " ! Unit/Arb.axis/Z-axis/Combined     ");
    // This number is read from row r, so it equals irgrp(e) unless row_of fell back to row 1.
    out.push_back(" iKov = " + pad(t.cell(r, 2), 40) + " ! Kovalev element                   ");
    out.push_back(" Axis = " + pad(axis, 40) + " ! Rotational axis                   ");
    out.push_back(" Angle= " + pad(angle, 40) + " ! Angle                             ");
    out.push_back(" Inv  = " + inv + " ! Inversion [y/n]                   ");
    out.push_back(" Shift= " + shift_text + " ! Non-symmorphic shift              ");
}

// The leading space before each number separates the values for the list-directed reader.
std::string reals(std::initializer_list<double> v) {
    std::string s;
    for (double x : v) s += " " + kernels::list_directed_real(x);
    return s;
}

// Marked noreturn because the checks below go on to index with the values they have just tested;
// it relies on stop_in not coming back.
[[noreturn]] void bad_file(const std::string& path, int record, const std::string& what) {
    engine::stop_in("MAKEGRP", {"Group file GRPFILE " + path, "record " + std::to_string(record) + ": " + what},
                    "<MAKEGRP> WRONG DATA IN GRPFILE");
}

// Reads items record by record: every read starts on a fresh record and may
// run over further records.
class GratReader {
public:
    // first is a record number counted from 1. The records are held by reference, so the vector
    // must outlive the reader.
    GratReader(const std::vector<std::string>& records, int first, std::string path)
        : records_(records), next_(first), path_(std::move(path)) {}

    // Fills all of values or stops the run. Whatever is left on the last record used is dropped,
    // because the next call opens a new one: reading three integers from the records "48 0" and "2
    // 7" takes 48, 0, 2 and skips 7.
    template <class T>
    void read(std::span<T> values, const char* what) {
        std::string text;
        // Kept so that a premature end of file is reported at the record where this item began.
        const int start = next_;
        std::size_t got = 0;
        while (got < values.size()) {
            if (next_ > static_cast<int>(records_.size()))
                bad_file(path_, start, std::string("the file ends before ") + what + ".");
            text = records_[static_cast<std::size_t>(next_ - 1)];
            ++next_;
            kernels::ListDirectedReader r(text);
            for (; got < values.size(); ++got) {
                kernels::ListStatus st;
                if constexpr (std::is_same_v<T, int>)
                    st = r.next_int(values[got]);
                else if constexpr (std::is_same_v<T, double>)
                    st = r.next_double(values[got]);
                else
                    st = r.next_complex(values[got]);
                // The record is used up but got keeps its value, so the outer loop goes on filling
                // from the next record; a blank record is passed over in the same way.
                if (st == kernels::ListStatus::end) break;
                if (st != kernels::ListStatus::ok) bad_file(path_, next_ - 1, std::string("cannot read ") + what + ".");
            }
        }
    }
    // Number of the record consumed last, for error messages raised after a read.
    int record() const { return next_ - 1; }

private:
    const std::vector<std::string>& records_;
    int next_;
    std::string path_;
};

}  // namespace

// Builds the whole file as lines in memory. The ELEM section is for the human reader: read_grpfile
// does not look at it, so editing an axis or angle there changes nothing on reading.
std::vector<std::string> grpfile_lines(const GroupSetup& g) {
    std::vector<std::string> out;
    out.push_back("<FILE=GRPFILE,INPUT=MODERN>");
    out.push_back(std::string(55, '*'));
    out.push_back("<SECTION=CTRL> ! Control parameters");
    out.push_back(std::string(" fSys = ") + g.sys_found + " ! Rotational system, Cubic/Hexagonal");
    out.push_back(" nSys =" + kernels::format_I(g.group.NGRP, 3) + " ! # of elements found               ");
    out.push_back("<SECTION=ELEM> ! Group elements                    ");
    const auto table = description_table(g);
    for (int e = 1; e <= g.group.NGRP; ++e) element_lines(out, table, g, e);
    out.push_back("<SECTION=GRAT> ! Operations with Atoms             ");
    const auto& s = g.group;
    // Header of the section: number of elements, inversion element, number of atoms. The reader
    // takes them as head[0], head[1] and head[2].
    out.push_back(" " + kernels::list_directed_int(s.NGRP) + " " + kernels::list_directed_int(g.GRP_KINV) + " " +
                  kernels::list_directed_int(s.natom));
    // Each item gets a line of its own because every read starts on a fresh record. An element
    // takes 8 lines plus 2 per atom, so 12 lines in a cell with two atoms.
    for (int e = 1; e <= s.NGRP; ++e) {
        out.push_back(" " + kernels::list_directed_int(s.irgrp(e)));
        const auto t = s.taugrp(e);
        out.push_back(reals({t[0], t[1], t[2]}));
        out.push_back(" " + kernels::list_directed_complex(s.sphase(1, e)));
        out.push_back(" " + kernels::list_directed_complex(s.sphase(2, e)));
        // The spin matrix is written row by row, unlike its storage; the reader's slot table
        // undoes this.
        for (auto [i, j] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}})
            out.push_back(" " + kernels::list_directed_complex(s.uspingrp(i, j, e)));
        for (int a = 1; a <= s.natom; ++a) {
            out.push_back(" " + kernels::list_directed_int(s.ipatom(a, e)));
            const auto d = s.rdc(a, e);
            out.push_back(reals({d[0], d[1], d[2]}));
        }
    }
    return out;
}

void write_grpfile(const std::string& path, const GroupSetup& g) {
    std::vector<zivazo::Record> records;
    for (const auto& line : grpfile_lines(g)) records.push_back(zivazo::make_record(line));
    zivazo::ALIGN_COMMENTS(path, records);
}

// tau holds the atom positions and is the sort of each atom, so is needs at least as many entries
// as tau. g keeps its old group until every check has passed.
void read_grpfile(const std::string& path, GroupSetup& g, std::span<const int> is, const std::vector<lattice::Vec3>& tau) {
    const auto records = zivazo::read_records(path);
    // The lower-case copy serves only the section search, so headings match in any case; the data
    // are read from the untouched records.
    std::vector<std::string> lower(records);
    for (auto& r : lower) std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto ext = kernels::LOCATE_SECTION(lower, "<section=grat", "<section=", "");
    if (ext.NSEC == 0) engine::TERMINATE("<MAKEGRP> MISSING INFO IN GRPFILE");

    // Starts on the record after the section heading.
    GratReader rd(records, ext.ISTART + 1, path);
    int head[3] = {0, 0, 0};
    rd.read(std::span<int>(head), "the element and atom counts");
    const int natom = static_cast<int>(tau.size());
    // The atom count is compared first, since the limit on the element count and all array sizes
    // below depend on natom.
    if (head[2] != natom) engine::TERMINATE("<MAKEGRP> NATOM MISMATCH IN GRPFILE");
    const int ngrp = head[0];
    // Translations repeat a rotation at most once per atom.
    if (ngrp < 1 || ngrp > harmonics::MAX_GROUP_ELEMENTS * natom)
        bad_file(path, rd.record(), "element count " + std::to_string(ngrp) + " outside 1 .. " +
                                        std::to_string(harmonics::MAX_GROUP_ELEMENTS * natom) + ".");
    if (head[1] < 0 || head[1] > harmonics::MAX_GROUP_ELEMENTS)
        bad_file(path, rd.record(), "inversion element " + std::to_string(head[1]) + " outside 0 .. 48.");

    // The tolerance and lattice are not in the file and are carried over from the group in force.
    numkernels::SpaceGroup s;
    s.NGRP = ngrp;
    s.natom = natom;
    s.tol = g.group.tol;
    s.lattice = g.group.lattice;
    const auto ng = static_cast<std::size_t>(ngrp), na = static_cast<std::size_t>(natom);
    s.IRGRP.assign(ng, 0);
    s.TAUGRP.assign(3 * ng, 0.0);
    s.SPHASE.assign(2 * ng, 0.0);
    s.USPINGRP.assign(4 * ng, 0.0);
    // The atom index runs fastest. With two atoms, atom index 0 of element index 1 has its image
    // at 2 and its translation from 6 onwards.
    s.IPATOM.assign(na * ng, 0);
    s.RDC.assign(3 * na * ng, 0.0);
    // Marks the element numbers present in the rotation table in force, since the rotation
    // matrices are later looked up by these numbers. The extra entry lets numbers counted from 1
    // be used directly as indices.
    std::vector<bool> in_table(harmonics::MAX_GROUP_ELEMENTS + 1, false);
    int table_rows = 0;
    kernels::read_first_int(g.rot.text.cell(0, 1), table_rows);
    for (int r = 1; r <= std::min(table_rows, harmonics::MAX_GROUP_ELEMENTS); ++r) {
        int k = 0;
        if (kernels::read_first_int(g.rot.text.cell(r, 2), k) && k >= 1 && k <= harmonics::MAX_GROUP_ELEMENTS)
            in_table[static_cast<std::size_t>(k)] = true;
    }
    for (std::size_t e = 0; e < ng; ++e) {
        int kov = 0;
        rd.read(std::span<int>(&kov, 1), "an element number");
        // The range tests come first and short-circuit, so in_table is never indexed outside its
        // size.
        if (kov < 1 || kov > harmonics::MAX_GROUP_ELEMENTS || !in_table[static_cast<std::size_t>(kov)])
            bad_file(path, rd.record(), "element number " + std::to_string(kov) + " is not in the rotation table.");
        s.IRGRP[e] = kov;
        rd.read(std::span<double>(&s.TAUGRP[3 * e], 3), "a shift");
        rd.read(std::span<numkernels::cplx>(&s.SPHASE[2 * e], 1), "a spin phase");
        rd.read(std::span<numkernels::cplx>(&s.SPHASE[2 * e + 1], 1), "a spin phase");
        // File order (1,1), (1,2), (2,1), (2,2); storage by columns.
        const std::size_t slot[4] = {0, 2, 1, 3};
        // Storage by columns puts (i,j) at (i-1) + 2(j-1), so (1,2), the second item in the file,
        // lands in slot 2.
        for (std::size_t k : slot) rd.read(std::span<numkernels::cplx>(&s.USPINGRP[4 * e + k], 1), "a spin matrix");
        for (std::size_t a = 0; a < na; ++a) {
            int image = 0;
            rd.read(std::span<int>(&image, 1), "an atom image");
            // Must precede the sort comparison, which uses image as an index.
            if (image < 1 || image > natom)
                bad_file(path, rd.record(), "atom image " + std::to_string(image) + " outside 1 .. " + std::to_string(natom) + ".");
            // A symmetry operation may only exchange atoms of the same sort.
            if (is[static_cast<std::size_t>(image - 1)] != is[a])
                bad_file(path, rd.record(), "atom " + std::to_string(a + 1) + " is mapped onto atom " +
                                                std::to_string(image) + " of another sort.");
            s.IPATOM[a + na * e] = image;
            rd.read(std::span<double>(&s.RDC[3 * (a + na * e)], 3), "a lattice translation");
        }
    }
    // A NaN shift would pass the test below, because comparing NaN with 1e-4 gives false; it has
    // to be caught here.
    for (const double v : s.TAUGRP)
        if (!std::isfinite(v)) bad_file(path, ext.ISTART, "a shift is not a finite number.");
    // Every element must carry every atom onto its image: M(TAU(K) - t) = TAU(IPATOM) + RDC.
    for (int e = 1; e <= ngrp; ++e)
        for (int a = 1; a <= natom; ++a) {
            const auto& x = tau[static_cast<std::size_t>(a - 1)];
            const auto t = s.taugrp(e);
            lattice::Vec3 m{};
            // The shift is taken off before the rotation. As an example, inversion without shift
            // takes an atom at x = 0.5 to -0.5; if its image is itself, the stored translation
            // must be -1, as -0.5 - 0.5 + 1 = 0. The nine matrix entries start at index 1 of the
            // span.
            kernels::LIB_ROTVEC(x[0] - t[0], x[1] - t[1], x[2] - t[2], m[0], m[1], m[2],
                                g.rot.u(s.irgrp(e)).subspan(1, 9), 1);
            const auto& y = tau[static_cast<std::size_t>(s.ipatom(a, e) - 1)];
            const auto d = s.rdc(a, e);
            for (int c = 0; c < 3; ++c)
                if (std::abs(m[static_cast<std::size_t>(c)] - y[static_cast<std::size_t>(c)] - d[static_cast<std::size_t>(c)]) > 1e-4)
                    bad_file(path, ext.ISTART, "element " + std::to_string(e) + " does not carry atom " + std::to_string(a) +
                                                   " onto atom " + std::to_string(s.ipatom(a, e)) + ".");
        }
    // The closure test runs on a copy holding the new group; afterwards only its group member is
    // taken over, so the rest of g does not pick up changes made to the copy.
    GroupSetup trial = g;
    trial.group = s;
    if (!close_group(trial))
        engine::stop_in("MAKEGRP", {"Group file GRPFILE " + path,
                                    "holds elements whose products are not among them: the set is not a group."},
                        "<MAKEGRP> GROUP IN GRPFILE IS NOT CLOSED");
    g.group = std::move(trial.group);
    // Set together with the group, since it must refer to the elements just read and not to the
    // replaced ones.
    g.GRP_KINV = head[1];
    engine::write_line("");
    engine::write_line(" Group elements overwritten by GRPFILE :" + kernels::format_I(ngrp, 4));
    engine::write_line("");
}

// Any mode other than write or read leaves both the file and g alone. Writing takes g as const;
// only reading can replace its group.
void grpfile_step(int grpmode, const std::string& path, GroupSetup& g, std::span<const int> is,
                  const std::vector<lattice::Vec3>& tau) {
    if (grpmode == GRPMODE_WRITE)
        write_grpfile(path, g);
    else if (grpmode == GRPMODE_READ)
        read_grpfile(path, g, is, tau);
}

}  // namespace scfsetup
