#pragma once
// Opening a run's listing file (OUTFILE) for writing, and clearing away the
// file an earlier run left under a name this run writes.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace engine {

// Closes `file` if it is open and opens `path` anew, empty; a file that
// cannot be created stops the run in `routine`, naming it with the system's
// reason.
void open_output_file(std::ofstream& file, const std::string& path, std::string_view routine);

// Deletes the file an earlier run left under `name` and prints
// "<indent blanks><name> DELETED !"; nothing is printed when there is none.
// A folder under that name is the user's and is never removed: the run
// stops in `routine`, since it could not write its file there either.  A
// file that cannot be deleted, or a name whose presence cannot be told,
// stops the run too, naming the file and the system's reason, so that no
// earlier run's file is taken for this run's.
void delete_earlier_file(const std::string& name, std::string_view routine, std::size_t indent);

}  // namespace engine
