/*
 * Shared steps for readers whose files start with atom and sort tables. The counts must be read
 * first, as they bound the loops in read_sort_tables, whose results in turn give the row lengths
 * for read_orbital_rows.
 */
#include "sort_tables.h"

#include <cstddef>
#include <string>

#include "readers/scf_structure.h"

namespace nalbora::readers {

// Reads one integer as a test, then steps back so the caller can read it again. The inner scope
// ends the statement before the file is moved.
void peek_atom_count(ResultFile& file) {
    {
        Statement st(file);
        st.integer("the atom count");
    }
    file.step_back();
}

void read_atom_and_sort_counts(ResultFile& file, Statement& st, int& natom, int& nsort) {
    natom = checked_count(file, st.line(), st.integer("the atom count"), 1, MAX_ATOMS, "The atom count");
    nsort = checked_count(file, st.line(), st.integer("the sort count"), 1, MAX_ATOMS, "The sort count");
}

// Continues in the caller's statement and appends, so both vectors should arrive empty.
void read_sort_tables(ResultFile& file, Statement& st, int natom, int nsort, std::vector<int>& sort_of_atom,
                      std::vector<int>& lmax_of_sort) {
    for (int a = 0; a < natom; ++a)
        sort_of_atom.push_back(checked_count(file, st.line(), st.integer("the sort pointers"), 1, nsort,
                                             "The sort of atom " + std::to_string(a + 1)));
    for (int s = 0; s < nsort; ++s)
        lmax_of_sort.push_back(checked_count(file, st.line(), st.integer("the orbital limits"), 0, MAX_LMAX,
                                             "The highest orbital moment of sort " + std::to_string(s + 1)));
    // Unused, but consumed so that st ends up past them.
    for (int s = 0; s < nsort; ++s) st.integer("the sort numbers");
}

// Sorts 1, 2, 1 with limits 2 and 3 give rows of 3, 4 and 3 numbers.
std::vector<std::vector<int>> read_orbital_rows(ResultFile& file, const std::vector<int>& sort_of_atom,
                                                const std::vector<int>& lmax_of_sort, std::string_view what) {
    Statement st(file);
    std::vector<std::vector<int>> rows;
    for (const int sort : sort_of_atom) {
        rows.emplace_back();
        st.integers(static_cast<std::size_t>(lmax_of_sort[static_cast<std::size_t>(sort - 1)]) + 1, rows.back(), what);
    }
    return rows;
}

}  // namespace nalbora::readers
