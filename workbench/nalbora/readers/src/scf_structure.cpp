/*
 * Reads the counts, the sort pointers and the lattice data that open a density, potential or
 * atomic-data file, and hands them to callers in arrays they allocated. VIZ_SCFDIMS gives the
 * counts needed to size those arrays, and VIZ_SCFSTRU and VIZ_ATMDATA then fill them. Both work
 * through CrystalOut: blank the arrays, read the counts, check capacities, read the rest, copy
 * out. The read_ functions follow the file order and depend on it, because each takes up where the
 * previous one stopped.
 */
#include "readers/scf_structure.h"

#include <algorithm>

namespace nalbora::readers {

namespace {

const std::vector<std::string_view> kAnyKind = {"scffile", "potfile", "atmfile"};

void fill_blank(std::span<char> labels) { std::fill(labels.begin(), labels.end(), ' '); }

// Labels are fixed fields of ten characters without a terminator. Shorter text is padded with
// blanks and longer text is cut: atom 2, counted from 0, fills characters 20 to 29.
void put_label(std::span<char> labels, std::size_t atom, std::string_view text) {
    for (std::size_t k = 0; k < 10; ++k) labels[atom * 10 + k] = k < text.size() ? text[k] : ' ';
}

// The crystal that the density-file and atomic-data readers both hand back:
// blanked before the file is read, checked against the counts, filled once
// the file has been read whole.
struct CrystalOut {
    // These are references and spans, so the const methods below still write to the caller's
    // variables, which must outlive the object.
    int &natom, &nsort, &nspin, &nblock;
    std::span<int> sort_of_atom;
    std::span<double> charges, ratios, radii;
    std::span<char> labels;

    void clear() const {
        std::fill(sort_of_atom.begin(), sort_of_atom.end(), 0);
        std::fill(charges.begin(), charges.end(), 0.0);
        std::fill(ratios.begin(), ratios.end(), 0.0);
        std::fill(radii.begin(), radii.end(), 0.0);
        fill_blank(labels);
    }
    void check(const ResultFile& file, const ScfCounts& c) const;
    // std::copy tests no bounds, so check() has to pass before this is called. Labels are not
    // touched here: they stay blank unless the caller sets them, as VIZ_ATMDATA does.
    void fill(const ScfCounts& c, const std::vector<int>& sorts, const StructureBlock& s) const {
        std::copy(sorts.begin(), sorts.end(), sort_of_atom.begin());
        std::copy(s.charges.begin(), s.charges.end(), charges.begin());
        std::copy(s.radii.begin(), s.radii.end(), radii.begin());
        std::copy(s.ratios.begin(), s.ratios.end(), ratios.begin());
        natom = c.natom;
        nsort = c.nsort;
        nspin = c.nspin;
        nblock = c.nblock;
    }
};

}  // namespace

// A larger buffer than needed is accepted, and its tail keeps what it held. Callers write or index
// right after this test, so they rely on file.fail not returning.
void check_capacity(const ResultFile& file, std::size_t have, std::size_t need, std::string_view what) {
    if (have < need)
        file.fail(0, "the file holds " + std::to_string(need) + " " + std::string(what) + ", more than the " +
                         std::to_string(have) + " the caller allocated.");
}

// Charges and radii are sized by sort, pointers and labels by atom. The label buffer is counted in
// fields of ten, so 25 characters hold two labels.
void CrystalOut::check(const ResultFile& file, const ScfCounts& c) const {
    check_capacity(file, sort_of_atom.size(), static_cast<std::size_t>(c.natom), "atoms");
    check_capacity(file, labels.size() / 10, static_cast<std::size_t>(c.natom), "atom labels");
    check_capacity(file, charges.size(), static_cast<std::size_t>(c.nsort), "nuclear charges");
    check_capacity(file, radii.size(), static_cast<std::size_t>(c.nsort), "sphere radii");
    check_capacity(file, ratios.size(), 2, "lattice ratios");
}

// The four counts share one statement in this order. Spins and blocks are limited to 1 or 2, which
// lets other code treat the first and last index as the full set.
ScfCounts read_counts(ResultFile& file) {
    Statement st(file);
    ScfCounts c;
    c.natom = checked_count(file, st.line(), st.integer("the atom count"), 1, MAX_ATOMS, "The atom count");
    c.nsort = checked_count(file, st.line(), st.integer("the sort count"), 1, MAX_ATOMS, "The sort count");
    c.nspin = checked_count(file, st.line(), st.integer("the spin count"), 1, 2, "The spin count");
    c.nblock = checked_count(file, st.line(), st.integer("the block count"), 1, 2, "The block count");
    return c;
}

// Returns one sort number per atom, from 1 to nsort. That range is what allows other readers to
// index per-sort tables with the number minus 1.
std::vector<int> read_sort_pointers(ResultFile& file, const ScfCounts& counts) {
    Statement st(file);
    std::vector<int> sorts;
    for (int a = 0; a < counts.natom; ++a)
        sorts.push_back(checked_count(file, st.line(), st.integer("the sort pointers"), 1, counts.nsort,
                                      "The sort of atom " + std::to_string(a + 1)));
    return sorts;
}

// Everything here belongs to a single statement, so the strain block, the first position array and
// the sort vectors are read even though they are dropped. Two position arrays follow each other
// and the second is the one kept: for 2 atoms, 6 numbers are passed over and the next 6 stored.
StructureBlock read_structure(ResultFile& file, const ScfCounts& c) {
    Statement st(file);
    StructureBlock s;
    for (double& v : s.translations) v = st.real("the translation vectors");
    for (double& v : s.reciprocal) v = st.real("the reciprocal vectors");
    s.alat = st.real("the lattice constant");
    for (double& v : s.ratios) v = st.real("the lattice ratios");
    std::vector<double> dropped;
    st.reals(18, dropped, "the strain block");
    st.reals(3 * static_cast<std::size_t>(c.natom), dropped, "the first position array");
    st.reals(3 * static_cast<std::size_t>(c.natom), s.positions, "the atom positions");
    st.reals(static_cast<std::size_t>(c.nsort), s.charges, "the nuclear charges");
    st.reals(static_cast<std::size_t>(c.nsort), s.radii, "the sphere radii");
    st.reals(3 * static_cast<std::size_t>(c.nsort), dropped, "the sort vectors");
    return s;
}

void VIZ_SCFDIMS(int& natom, int& nsort, int& nspin, int& nblock, int& error, const std::string& path,
                 std::string* why) {
    // The outputs are zeroed first and assigned only once all four counts have been read, so a
    // failure on the way leaves zeros and not a partial set.
    natom = nsort = nspin = nblock = 0;
    guarded_read(error, why, [&] {
        ResultFile file(path);
        open_versioned(file, kAnyKind);
        const ScfCounts c = read_counts(file);
        natom = c.natom;
        nsort = c.nsort;
        nspin = c.nspin;
        nblock = c.nblock;
    });
}

void VIZ_SCFSTRU(int& natom, int& nsort, int& nspin, int& nblock, std::span<int> sort_of_atom,
                 std::span<double> charges, std::span<double> ratios, std::span<double> radii, std::span<char> labels,
                 int& error, const std::string& path, std::string* why) {
    const CrystalOut out{natom, nsort, nspin, nblock, sort_of_atom, charges, ratios, radii, labels};
    // Blanking comes before the file is opened and fill() comes last, so an error while reading
    // leaves the arrays blank instead of holding half a crystal.
    out.clear();
    guarded_read(error, why, [&] {
        ResultFile file(path);
        open_versioned(file, kAnyKind);
        const ScfCounts c = read_counts(file);
        out.check(file, c);
        const std::vector<int> sorts = read_sort_pointers(file, c);
        const StructureBlock s = read_structure(file, c);
        out.fill(c, sorts, s);
    });
}

// Adds shell tables and sort names to the crystal data. Both shell tables hold one row of
// lmax_shown + 1 entries per atom, whatever the atom's own orbital limit is: with lmax_shown = 3,
// atom 1 (from 0) and l = 2 is entry 6.
void VIZ_ATMDATA(int& natom, int& nsort, int& nspin, int& nblock, int lmax_shown, std::span<int> sort_of_atom,
                 std::span<double> charges, std::span<double> ratios, std::span<double> radii,
                 std::span<char> labels, std::span<int> shell_flags, std::span<int> shell_numbers, int& error,
                 const std::string& path, std::string* why) {
    const CrystalOut out{natom, nsort, nspin, nblock, sort_of_atom, charges, ratios, radii, labels};
    out.clear();
    std::fill(shell_flags.begin(), shell_flags.end(), 0);
    std::fill(shell_numbers.begin(), shell_numbers.end(), 0);
    guarded_read(error, why, [&] {
        ResultFile file(path);
        // Tested before the row width is formed from it, since -1 would give rows of width 0 and
        // smaller values would wrap to huge unsigned ones.
        if (lmax_shown < 0) file.fail(0, "the moment limit " + std::to_string(lmax_shown) + " is negative.");
        open_versioned(file, {"atmfile"}, true);
        const ScfCounts c = read_counts(file);
        const auto na = static_cast<std::size_t>(c.natom);
        const auto width = static_cast<std::size_t>(lmax_shown) + 1;
        out.check(file, c);
        check_capacity(file, shell_flags.size(), width * na, "shell flags");
        check_capacity(file, shell_numbers.size(), width * na, "shell numbers");
        const std::vector<int> sorts = read_sort_pointers(file, c);
        const StructureBlock s = read_structure(file, c);
        const std::vector<std::string> names = read_fixed_fields(file, static_cast<std::size_t>(c.nsort), 10, 5,
                                                                 "the sort names");
        std::vector<int> lmax;
        {
            Statement st(file);
            for (int k = 0; k < c.nsort; ++k)
                lmax.push_back(checked_count(file, st.line(), st.integer("the orbital limits"), 0, MAX_LMAX,
                                             "The highest orbital moment of sort " + std::to_string(k + 1)));
        }
        std::vector<std::vector<int>> flags(na), numbers(na);
        {
            Statement st(file);
            // Rows in the file are as long as the limit of the atom's sort requires, so they
            // differ between atoms, and a wrong limit would shift every later row.
            for (std::size_t a = 0; a < na; ++a) st.integers(lmax[sorts[a] - 1] + 1, flags[a], "the shell flags");
        }
        {
            Statement st(file);
            for (std::size_t a = 0; a < na; ++a)
                st.integers(lmax[sorts[a] - 1] + 1, numbers[a], "the shell numbers");
        }
        for (std::size_t a = 0; a < na; ++a) {
            // Copies the overlap of the two limits. If the sort stops at l = 2 and the caller
            // asked for 3, the last entry stays 0; if the caller asked for 1, the flag for l = 2
            // is ignored. A shell number is passed on only where the flag is 1, so elsewhere it
            // reads 0.
            for (std::size_t l = 0; l < width && l < flags[a].size(); ++l)
                if (flags[a][l] == 1) {
                    shell_flags[a * width + l] = 1;
                    shell_numbers[a * width + l] = numbers[a][l];
                }
            // Names are stored per sort, so atoms of one sort receive the same label.
            put_label(labels, a, names[sorts[a] - 1]);
        }
        out.fill(c, sorts, s);
    });
}

}  // namespace nalbora::readers
