/*
 * Reads the control keys and the data section of a band-weight result file. The control keys come
 * first: they give the record mode and, for a cube mesh, a k-point count that overrides the one in
 * the data head. One entry then walks the k-point records behind the head to find the lowest and
 * highest band energy, while the other stops at the head and spreads its flags, indices and labels
 * over the atoms in the caller's buffers. Reads follow the order of the file, so values nobody
 * wants are still read to get past them.
 */
#include "readers/fat_readers.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "readers/scf_structure.h"
#include "readers/task_file_layout.h"
#include "sort_tables.h"

namespace nalbora::readers {

namespace {

constexpr int MAX_BANDS = 100000;
constexpr int MAX_KPOINTS = 10000000;

// Matches leading characters and is case-sensitive, so "atoms" gives 2 just as "atom" does. An
// empty or unknown word falls through to 1, the mode fat_mode also takes when the key is missing.
int mode_of(const std::string& value) {
    const auto is = [&](std::string_view word) { return value.compare(0, word.size(), word) == 0; };
    if (is("none") || is("false")) return 0;
    if (is("atom")) return 2;
    return 1;
}

}  // namespace

int fat_mode(ResultFile& file) {
    std::string value;
    const int mode = find_control_key(file, "fatdata=", value) ? mode_of(value) : 1;
    // Puts the file back at its start whether or not the key was found, so that the searches that
    // follow see the control lines again.
    file.rewind();
    return mode;
}

// Returns -1 when the mesh is no cube, which tells read_fat_head to keep the count in the file.
// Otherwise the result is the product of division + 1 over the three axes: divisions 2, 2 and 4
// give 3 * 3 * 5 = 45.
int fat_cube_blocks(ResultFile& file) {
    std::string value;
    if (!find_control_key(file, "k-grid=", value) || !value.starts_with("cube")) return -1;
    ControlLine where;
    if (!find_control_key(file, "ndiv(:)=", value, &where))
        file.fail(0, "the cube k-grid has no \"nDiv(:)=\" line in the control section.");
    const std::string& text = where.text;
    const std::size_t from = text.find('=') + 1;
    // Only the text between "=" and "!" is parsed. Without a "!" the length becomes huge and
    // substr stops at the end of the line.
    std::istringstream numbers(text.substr(from, text.find('!', from) - from));
    long long blocks = 1;
    for (int axis = 1; axis <= 3; ++axis) {
        std::string word;
        int div = 0;
        numbers >> word;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), div);
        // from_chars stops at the first character it cannot use, so the end test is what turns
        // down "4.0" or "4,". A line with fewer than three words leaves the word empty and fails
        // here too.
        if (word.empty() || ec != std::errc() || end != word.data() + word.size())
            file.fail(where.number, "the cube mesh division " + std::to_string(axis) + " \"" + word +
                                        "\" is not an integer.");
        blocks *= checked_count(file, where.number, div, 1, MAX_KPOINTS,
                                "The cube mesh division " + std::to_string(axis)) +
                  1;
        // Tested after each axis, so the running product stays small enough for long long and the
        // final cast to int cannot overflow.
        if (blocks > MAX_KPOINTS)
            file.fail(where.number, "the cube mesh has more than " + std::to_string(MAX_KPOINTS) + " points.");
    }
    return static_cast<int>(blocks);
}

FatHead read_fat_head(ResultFile& file, int cube_blocks) {
    FatHead h;
    peek_atom_count(file);
    {
        // The statement has its own scope so that it ends before the fixed-width fields below are
        // read from the same file.
        Statement st(file);
        read_atom_and_sort_counts(file, st, h.natom, h.nsort);
        h.nspin = checked_count(file, st.line(), st.integer("the spin count"), 1, 2, "The spin count");
        h.nspc = checked_count(file, st.line(), st.integer("the spin-matrix order"), 1, 2, "The spin-matrix order");
        read_sort_tables(file, st, h.natom, h.nsort, h.sort_of_atom, h.lmax_of_sort);
        st.integer("the band header");
        h.nbnd = checked_count(file, st.line(), st.integer("the band count"), 0, MAX_BANDS, "The band count");
        st.integer("the band header");
        // The band count stands twice, each time behind an integer that is read only to get past
        // it.
        const int nbnd2 = st.integer("the band count");
        if (nbnd2 != h.nbnd)
            file.fail(st.line(), "the two band counts " + std::to_string(h.nbnd) + " and " + std::to_string(nbnd2) +
                                     " differ.");
        h.nkp = checked_count(file, st.line(), st.integer("the k-point count"), 0, MAX_KPOINTS, "The k-point count");
        // The count in the file is read even for a cube, to keep the place in the statement, and
        // only then replaced.
        if (cube_blocks >= 0) h.nkp = cube_blocks;
        h.ndir = checked_count(file, st.line(), st.integer("the path line count"), 0, MAX_KPOINTS, "The path line count");
        h.ndiv = st.integer("the divisions");
        h.efermi = st.real("the Fermi energy");
    }
    h.sort_labels = read_fixed_fields(file, static_cast<std::size_t>(h.nsort), 10, 5, "the sort labels");
    const std::vector<std::string> letters =
        read_fixed_fields(file, 2 * static_cast<std::size_t>(h.ndir), 2, 20, "the corner letters");
    // Each path line has a start and an end field, with the letter in the second character. Three
    // lines give six fields, of which 0, 2, 4 and the last one, 5, are kept: four corners.
    for (int i = 0; i < h.ndir; ++i) h.corner_letters.push_back(letters[2 * static_cast<std::size_t>(i)][1]);
    if (h.ndir > 0) h.corner_letters.push_back(letters.back()[1]);
    h.flags = read_orbital_rows(file, h.sort_of_atom, h.lmax_of_sort, "the orbital flags");
    h.indices = read_orbital_rows(file, h.sort_of_atom, h.lmax_of_sort, "the orbital indices");
    return h;
}

FatHead open_fat_head(ResultFile& file) {
    const bool older = older_engine_file(file);
    const int cube_blocks = fat_cube_blocks(file);
    seek_section(file, "<section=data");
    FatHead h = read_fat_head(file, cube_blocks);
    h.older = older;
    return h;
}

void VIZ_FATINFO(int& natom, int& nsort, int& nspin, int& nspc, int& nkp, int& npts, double& emin, double& emax,
                 double& efermi, int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        const int mode = fat_mode(file);
        const FatHead h = open_fat_head(file);
        // Without any energies these start values are returned as they are, and emin is then above
        // emax.
        double low = 1e15, high = -1e15;
        const auto nbnd = static_cast<std::size_t>(h.nbnd);
        for (int k = 0; k < h.nkp; ++k) {
            {
                Statement st(file);
                for (int c = 0; c < 3; ++c) st.real("the k-point");
                for (std::size_t e = 0; e < nbnd * static_cast<std::size_t>(h.nspin); ++e) {
                    const double energy = st.real("the band energies");
                    low = std::min(low, energy);
                    high = std::max(high, energy);
                }
            }
            // The weights are parsed and dropped, because they stand between this k-point's
            // energies and the next. In mode 0 nothing is read here.
            if (mode == 1) {
                for (int c = 0; c < h.orbital_records(); ++c)
                    for (int a = 0; a < h.natom; ++a)
                        for (int l = 0; l <= h.lmax_of_sort[h.sort_of_atom[a] - 1]; ++l) {
                            // No record is read for a flag of 0; reading one would consume the
                            // record of the next flagged orbital.
                            if (h.flags[a][l] == 0) continue;
                            Statement st(file);
                            // For l = 2, ten bands and one spin this is 25 * 10 = 250 complex
                            // values.
                            const std::size_t n = static_cast<std::size_t>((2 * l + 1) * (2 * l + 1)) * nbnd *
                                                  static_cast<std::size_t>(h.nspin);
                            for (std::size_t x = 0; x < n; ++x) st.complex("the orbital blocks");
                        }
            } else if (mode == 2) {
                Statement st(file);
                const std::size_t n = static_cast<std::size_t>(h.natom) * nbnd * static_cast<std::size_t>(h.nspin);
                for (std::size_t x = 0; x < n; ++x) st.real("the atom weights");
            }
        }
        // Assigned after the last record has been parsed, so a fault on the way leaves the
        // caller's numbers untouched.
        natom = h.natom;
        nsort = h.nsort;
        nspin = h.nspin;
        nspc = h.nspc;
        nkp = h.nkp;
        npts = h.ndir + 1;
        emin = low;
        emax = high;
        efermi = h.efermi;
    });
}

void VIZ_FATDATA(std::span<int> flags, std::span<int> indices, int lmax, int& natom, int& npts,
                 std::span<char> labels, std::span<char> letters, int& error, const std::string& path,
                 std::string* why) {
    // Cleared before the guarded read, so the buffers hold zeros and blanks even when the file
    // cannot be read.
    std::fill(flags.begin(), flags.end(), 0);
    std::fill(indices.begin(), indices.end(), 0);
    std::fill(labels.begin(), labels.end(), ' ');
    std::fill(letters.begin(), letters.end(), ' ');
    guarded_read(error, why, [&] {
        ResultFile file(path);
        if (lmax < 0) file.fail(0, "the moment limit " + std::to_string(lmax) + " is negative.");
        fat_mode(file);
        const FatHead h = open_fat_head(file);
        const auto na = static_cast<std::size_t>(h.natom);
        const auto width = static_cast<std::size_t>(lmax) + 1;
        check_capacity(file, flags.size(), width * na, "orbital flags");
        check_capacity(file, indices.size(), width * na, "orbital indices");
        // Counts whole ten-character slots: 25 characters have room for two labels.
        check_capacity(file, labels.size() / 10, na, "atom labels");
        check_capacity(file, letters.size(), h.corner_letters.size(), "corner letters");
        for (std::size_t a = 0; a < na; ++a) {
            const std::size_t sort = static_cast<std::size_t>(h.sort_of_atom[a] - 1);
            for (std::size_t l = 0; l < width; ++l) {
                // Rows are lmax + 1 wide whatever the file holds: with lmax = 3, l = 2 of the
                // second atom lands at 1 * 4 + 2 = 6. Moments above the atom's own limit become 0,
                // and those above lmax are dropped.
                const bool carried = l < h.flags[a].size() && h.flags[a][l] == 1;
                flags[a * width + l] = carried ? 1 : 0;
                indices[a * width + l] = carried ? h.indices[a][l] : 0;
            }
            for (std::size_t k = 0; k < 10; ++k) labels[a * 10 + k] = h.sort_labels[sort][k];
        }
        std::copy(h.corner_letters.begin(), h.corner_letters.end(), letters.begin());
        natom = h.natom;
        npts = h.ndir + 1;
    });
}

}  // namespace nalbora::readers
