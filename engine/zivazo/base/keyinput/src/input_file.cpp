/*
 * Keeps a per-thread stack of the input files being read, so that a message can name the file and
 * line a record came from. A scope pushes its path when built and pops the top entry when
 * destroyed, so scopes must end in reverse order. The lookups use the innermost entry, and yield
 * no line until set_image has given it records.
 */
#include "keyinput/input_file.h"

#include <functional>
#include <utility>
#include <vector>

namespace zivazo {

namespace {

struct OpenFile {
    std::string path;
    // A view, not a copy: the records must stay at their addresses while lookups use it.
    std::span<const Record> image;
};

// Only messages read this: it never steers a computation.
std::vector<OpenFile>& open_files() {
    thread_local std::vector<OpenFile> files;
    return files;
}

}  // namespace

InputFileScope::InputFileScope(std::string path) { open_files().push_back({std::move(path), {}}); }

InputFileScope::~InputFileScope() { open_files().pop_back(); }

void InputFileScope::set_image(std::span<const Record> image) { open_files().back().image = image; }

std::string current_input_file() { return open_files().empty() ? "input FILE" : open_files().back().path; }

std::string input_place(const Record* record) {
    if (open_files().empty()) return {};
    const int line = current_input_line(record);
    return (line > 0 ? "Line " + std::to_string(line) + " of " : "In ") + open_files().back().path + ".";
}

int current_input_line(const Record* record) {
    if (open_files().empty() || record == nullptr) return 0;
    const std::span<const Record> image = open_files().back().image;
    if (image.empty()) return 0;
    // Records are compared by address: only one of the image's own counts.
    const std::less<const Record*> before;
    // std::less orders pointers even into unrelated arrays; the subtraction below is defined only
    // within one.
    if (before(record, image.data()) || !before(record, image.data() + image.size())) return 0;
    return static_cast<int>(record - image.data()) + 1;
}

std::string cut_short_note(const Record* record) {
    const int line = current_input_line(record);
    if (line <= 0) return {};
    const std::span<const Record> image = open_files().back().image;
    // Only the image's last record can show a file cut short.
    if (static_cast<std::size_t>(line) != image.size()) return {};
    // The section that holds the line: the nearest header at or above it.
    std::string section;
    for (std::size_t k = static_cast<std::size_t>(line); k-- > 0 && section.empty();) {
        const std::string low = lower_without_blanks(image[k]);
        if (low.rfind("<section=", 0) != 0) continue;
        // The name starts after the 9 characters of "<section=": "<section=ctrl,x>" gives "ctrl".
        const std::size_t end = low.find_first_of(">,", 9);
        section = low.substr(9, end == std::string::npos ? std::string::npos : end - 9);
    }
    const std::string& path = open_files().back().path;
    const std::string what = section.empty() ? "its records are" : "its section <" + section + "> is";
    return path + " ends at line " + std::to_string(line) + ", before " + what +
           " complete (a file cut short?): restore the file's end from a copy or complete the section, and rerun.";
}

}  // namespace zivazo
