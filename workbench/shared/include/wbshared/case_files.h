// Case names and the files of a case in the temporary directory.
//
// A workbench window's title becomes its case name (line breaks and blanks
// removed) and every file of its set-up is case name + "." + extension in
// the temporary directory.  Because titles become file names, a title that
// could address other files is refused before anything is created or
// deleted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wbshared {

// The case name of a title: lorvex::RemoveBlanksAndContinuations.
std::string case_name_of(std::string_view title);

// Why a title cannot name a case: empty when it can.  Refused: a case name
// that is empty, "." or "..", or holds '/', '\\', a wildcard ('*', '?', '[',
// ']'), '|' or a control character.
std::string case_title_problem(std::string_view title);

// The file of a case: directory / (case + "." + extension).
std::filesystem::path case_file(const std::filesystem::path& directory, std::string_view case_name,
                                std::string_view extension);

// Deletes exactly the case's named files (case + "." + each of the
// workbench's extensions, the run's control, log and abort files among
// them), never a pattern match: "Fe" leaves "Fe.1.ini" and "Fe2.ini" alone.  Returns the
// number of files removed.
int delete_case_files(const std::filesystem::path& directory, std::string_view case_name,
                      const std::vector<std::string>& extensions);

// Copies `from` over `to` through a temporary file in the target's folder, so
// a failed copy leaves `to` as it was.  False on failure.
bool copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// The engine's command line: six fields joined by '|' - working directory,
// scratch directory, atomic-data directory, control, log and abort files.
// Directories end with '/'.
std::string engine_command_line(const std::filesystem::path& working_dir, const std::filesystem::path& scratch_dir,
                                const std::filesystem::path& atomic_dir, std::string_view case_name);

}  // namespace wbshared
