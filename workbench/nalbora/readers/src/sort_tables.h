// The opening of the data sections of the DOS, fat-band and response files:
// the atom and sort counts, the sort of each atom, the highest orbital moment
// of each sort, and the per-atom rows of orbital integers that follow the
// sort labels.
#pragma once

#include <string_view>
#include <vector>

#include "readers/result_file.h"

namespace nalbora::readers {

// Reads the atom count once, to make sure the first data line holds a count
// at all, and leaves the file on that line for the statement that reads the
// counts together.
void peek_atom_count(ResultFile& file);

// The atom and sort counts, each checked, from the statement `st`.
void read_atom_and_sort_counts(ResultFile& file, Statement& st, int& natom, int& nsort);

// Within `st`: the 1-based sort of each atom, the highest moment of each
// sort (both checked), then the sort numbers, which are skipped.
void read_sort_tables(ResultFile& file, Statement& st, int natom, int nsort, std::vector<int>& sort_of_atom,
                      std::vector<int>& lmax_of_sort);

// One statement: for each atom, one integer per l = 0..lmax of its sort.
std::vector<std::vector<int>> read_orbital_rows(ResultFile& file, const std::vector<int>& sort_of_atom,
                                                const std::vector<int>& lmax_of_sort, std::string_view what);

}  // namespace nalbora::readers
