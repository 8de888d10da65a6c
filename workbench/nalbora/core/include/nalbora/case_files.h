// Case names and the files of a case in the temporary directory.
//
// A band window's title becomes its case name (line breaks and blanks
// removed) and every file of its set-up is case name + "." + extension in
// the temporary directory.  Because titles become file names, a title that
// could address other files is refused before anything is created or
// deleted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nalbora {

// The case name of a title: lorvex::RemoveBlanksAndContinuations.
std::string case_name_of(std::string_view title);

// Why a title cannot name a case: empty when it can.  Refused: a case name
// that is empty, "." or "..", or holds '/', '\\', a wildcard ('*', '?', '[',
// ']'), '|' or a control character.
std::string case_title_problem(std::string_view title);

// The file of a case: directory / (case + "." + extension).
std::filesystem::path case_file(const std::filesystem::path& directory, std::string_view case_name,
                                std::string_view extension);

// The three-letter extensions of the files a set-up may leave in the
// temporary directory.
const std::vector<std::string>& case_extensions();

// Deletes exactly the case's named files (case + "." + each extension of
// case_extensions(), and the run's control, log and abort files), never a
// pattern match: "Fe" leaves "Fe.1.ini" and "Fe2.ini" alone.  Returns the
// number of files removed.
int delete_case_files(const std::filesystem::path& directory, std::string_view case_name);

// Copies `from` over `to` through a temporary file in the target's folder, so
// a failed copy leaves `to` as it was.  False on failure.
bool copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace nalbora
