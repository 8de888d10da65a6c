#pragma once
// Test support: a file's whole contents, byte for byte (empty when the file
// cannot be read), for comparing what a run wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace engine::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace engine::testing
