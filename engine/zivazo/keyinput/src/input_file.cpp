#include "keyinput/input_file.h"

#include <utility>
#include <vector>

namespace zivazo {

namespace {

// Only messages read this: it never steers a computation.
std::vector<std::string>& open_files() {
    thread_local std::vector<std::string> files;
    return files;
}

}  // namespace

InputFileScope::InputFileScope(std::string path) { open_files().push_back(std::move(path)); }

InputFileScope::~InputFileScope() { open_files().pop_back(); }

std::string current_input_file() { return open_files().empty() ? "input FILE" : open_files().back(); }

}  // namespace zivazo
