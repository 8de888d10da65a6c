#include "keyinput/input_file.h"

#include <functional>
#include <utility>
#include <vector>

namespace zivazo {

namespace {

struct OpenFile {
    std::string path;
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
    if (before(record, image.data()) || !before(record, image.data() + image.size())) return 0;
    return static_cast<int>(record - image.data()) + 1;
}

}  // namespace zivazo
