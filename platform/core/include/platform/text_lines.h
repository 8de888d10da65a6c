#pragma once
// Reading text written on either platform: a line ends at LF, and a CR
// right before it is dropped.  A last line without LF still counts; a final
// LF does not start another line.

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace platform {

// Like std::getline, with the trailing CR dropped.
bool read_line(std::istream& in, std::string& line);

// Assembles lines from blocks of text (a file, a child's output): a line ends
// at LF, a CR right before the LF is dropped.  The unfinished tail waits for
// the next block.
class LineAssembler {
public:
    std::vector<std::string> feed(std::string_view block);
    // The unfinished last line (CR dropped), if any, at the end of the text.
    std::optional<std::string> finish();

private:
    std::string pending_;
};

std::vector<std::string> split_text_lines(std::string_view text);
// Throws FileError naming the file when it cannot be read.
std::vector<std::string> read_text_lines(const std::filesystem::path& file);

// Every tab becomes one blank, so readers treat a tab as a blank.
std::string tabs_to_blanks(std::string_view text);

}  // namespace platform
