// The band window's case files: the shared case-name rules and the
// extensions of the files a band set-up may leave in the temporary
// directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "wbshared/case_files.h"

namespace nalbora {

using wbshared::case_file;
using wbshared::case_name_of;
using wbshared::case_title_problem;
using wbshared::copy_file_atomically;
using wbshared::engine_command_line;

// The extensions of the files a set-up may leave in the
// temporary directory.
const std::vector<std::string>& case_extensions();

// Deletes the case's files of case_extensions().
int delete_case_files(const std::filesystem::path& directory, std::string_view case_name);

}  // namespace nalbora
