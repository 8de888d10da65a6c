#pragma once
// Reading text written on either platform: a line ends at LF, and a CR
// right before it is dropped.  A last line without LF still counts; a final
// LF does not start another line.

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace platform {

// Like std::getline, with the trailing CR dropped.
bool read_line(std::istream& in, std::string& line);

std::vector<std::string> split_text_lines(std::string_view text);
// Throws FileError naming the file when it cannot be read.
std::vector<std::string> read_text_lines(const std::filesystem::path& file);

// Every tab becomes one blank, so readers treat a tab as a blank.
std::string tabs_to_blanks(std::string_view text);

}  // namespace platform
