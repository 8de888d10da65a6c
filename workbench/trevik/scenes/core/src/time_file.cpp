/*
 * Moves a list of time functions to and from a text file and checks a bare file name. Line n of
 * the file belongs to slot n of the list, so reader and writer must be given lists in the same
 * order. Reading reports its outcome as an enum, writing as an error text that is empty on
 * success.
 */
#include "trevik/scenes/time_file.h"

#include <fstream>
#include <sstream>

#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "platform/text_lines.h"
#include "trevik/scenes/time_fun.h"

namespace trevik {

TimeFileRead ReadTimeFile(const std::string& path, const TimeFileFunctions& functions) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TimeFileRead::missing;
    std::string line;
    for (CTimeFun* function : functions) {
        // Functions set before the lines run out keep their new text, so a short file leaves the
        // list partly updated.
        if (!platform::read_line(in, line)) {
            platform::ask("File read error!", platform::PromptKind::ok, platform::PromptSeverity::error);
            return TimeFileRead::short_file;
        }
        lorvex::RemoveComments(line);
        if (function != nullptr) function->SetExpression(line);
    }
    return TimeFileRead::read;
}

std::string WriteTimeFile(const std::string& path, const TimeFileFunctions& functions) {
    std::string content;
    for (const CTimeFun* function : functions) {
        // A null slot still writes its newline, just as reading uses up a line for it; otherwise
        // the later functions would shift by one.
        if (function != nullptr) content += function->Text();
        content += '\n';
    }
    try {
        platform::replace_file_atomically(path, std::string_view(content));
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

std::string CheckPlainFileName(const std::string& name) {
    if (name.find_first_not_of(' ') == std::string::npos) return "The name is empty.";
    if (name == "." || name == "..") return "The name may not be \"" + name + "\".";
    for (char c : name) {
        // Where char is signed, a byte above 0x7f would be negative and wrongly count as a control
        // character.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "The name holds a control character.";
        if (std::string_view("/*?[]").find(c) != std::string_view::npos)
            return std::string("The name may not hold the character '") + c + "'.";
    }
    return {};
}

}  // namespace trevik
