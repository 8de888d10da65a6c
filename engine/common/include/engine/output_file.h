#pragma once
// Opening a run's listing file (OUTFILE) for writing.

#include <fstream>
#include <string>
#include <string_view>

namespace engine {

// Closes `file` if it is open and opens `path` anew, empty; a file that
// cannot be created stops the run in `routine`, naming it with the system's
// reason.
void open_output_file(std::ofstream& file, const std::string& path, std::string_view routine);

}  // namespace engine
