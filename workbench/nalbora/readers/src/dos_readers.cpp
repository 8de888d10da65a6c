/*
 * Reads the head of a density-of-states file and hands out its counts, energy mesh and orbital
 * tables. The work is split in two steps that must run in order on the same file: read_dos_head
 * reads the counts, sort tables and mesh, and read_orbital_tables continues from where it stopped,
 * using those counts as sizes. VIZ_DOSINFO returns the scalars, and VIZ_DOSDATA the tables laid
 * out per atom.
 */
#include "readers/dos_readers.h"

#include <algorithm>

#include "readers/scf_structure.h"
#include "sort_tables.h"

namespace nalbora::readers {

DosHead read_dos_head(ResultFile& file) {
    // Only the end of the control block is looked for; the key's value
    // matters to the per-energy readers alone.
    std::string ignored;
    find_control_key(file, "fatdata=", ignored);
    seek_section(file, "<section=data");
    DosHead h;
    // The four counts stand together on the first data line; they are read
    // once to size the rest and read again by the next statement.
    peek_atom_count(file);
    Statement st(file);
    read_atom_and_sort_counts(file, st, h.natom, h.nsort);
    h.nspin = checked_count(file, st.line(), st.integer("the spin count"), 1, 2, "The spin count");
    h.nspc = checked_count(file, st.line(), st.integer("the spin-matrix order"), 1, 2, "The spin-matrix order");
    // Off-diagonal spin blocks need both spin channels.
    if (h.nspin == 1 && h.nspc == 2) file.fail(st.line(), "one spin channel cannot carry spin-matrix order 2.");
    read_sort_tables(file, st, h.natom, h.nsort, h.sort_of_atom, h.lmax_of_sort);
    h.efermi = st.real("the Fermi energy");
    h.emin = st.real("the first mesh energy");
    h.emax = st.real("the last mesh energy");
    h.nenrdos = checked_count(file, st.line(), st.integer("the mesh size"), 0, 100000000, "The mesh size");
    return h;
}

// Needs nsort, sort_of_atom and lmax_of_sort already filled in `h`. Labels come one per sort,
// while flags and principal numbers come as one row per atom, in this order in the file.
void read_orbital_tables(ResultFile& file, DosHead& h) {
    h.sort_labels = read_fixed_fields(file, static_cast<std::size_t>(h.nsort), 10, 5, "the sort labels");
    h.flags = read_orbital_rows(file, h.sort_of_atom, h.lmax_of_sort, "the orbital flags");
    h.numbers = read_orbital_rows(file, h.sort_of_atom, h.lmax_of_sort, "the principal numbers");
}

// The orbital tables are read although none of them is returned, so a file damaged there is
// refused here already. The outputs are set after all reading and keep their old values on a
// fault.
void VIZ_DOSINFO(int& natom, int& nsort, int& nspin, int& nspc, int& nenrdos, double& emin, double& emax,
                 double& efermi, int& error, const std::string& path, std::string* why) {
    guarded_read(error, why, [&] {
        ResultFile file(path);
        DosHead h = read_dos_head(file);
        read_orbital_tables(file, h);
        natom = h.natom;
        nsort = h.nsort;
        nspin = h.nspin;
        nspc = h.nspc;
        nenrdos = h.nenrdos;
        emin = h.emin;
        emax = h.emax;
        efermi = h.efermi;
    });
}

void VIZ_DOSDATA(std::span<int> flags, std::span<int> numbers, int lmax, int& natom, std::span<char> labels,
                 int& error, const std::string& path, std::string* why) {
    // Cleared outside the guarded part, so after a fault the caller finds zeros and blanks; natom,
    // set last, keeps its old value.
    std::fill(flags.begin(), flags.end(), 0);
    std::fill(numbers.begin(), numbers.end(), 0);
    std::fill(labels.begin(), labels.end(), ' ');
    guarded_read(error, why, [&] {
        ResultFile file(path);
        if (lmax < 0) file.fail(0, "the moment limit " + std::to_string(lmax) + " is negative.");
        DosHead h = read_dos_head(file);
        read_orbital_tables(file, h);
        const auto na = static_cast<std::size_t>(h.natom);
        const auto width = static_cast<std::size_t>(lmax) + 1;
        check_capacity(file, flags.size(), width * na, "orbital flags");
        check_capacity(file, numbers.size(), width * na, "principal numbers");
        // Each label takes 10 characters, and the division rounds down: 25 characters have room
        // for two atoms.
        check_capacity(file, labels.size() / 10, na, "atom labels");
        for (std::size_t a = 0; a < na; ++a) {
            const std::size_t sort = static_cast<std::size_t>(h.sort_of_atom[a] - 1);
            for (std::size_t l = 0; l < width; ++l) {
                // Moments above the atom's own limit count as not carried. With lmax = 3 and atoms
                // that stop at l = 2, the second atom fills places 4 to 7 and place 7 is 0.
                const bool carried = l < h.flags[a].size() && h.flags[a][l] == 1;
                flags[a * width + l] = carried ? 1 : 0;
                numbers[a * width + l] = carried ? h.numbers[a][l] : 0;
            }
            for (std::size_t k = 0; k < 10; ++k) labels[a * 10 + k] = h.sort_labels[sort][k];
        }
        natom = h.natom;
    });
}

}  // namespace nalbora::readers
