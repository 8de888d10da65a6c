/*
 * Detects whether a shape file differs from the one a project was saved with, and chooses where an
 * edited copy of an installed file belongs.
 */
#include "trevik/objects/shape_files.h"

#include <filesystem>
#include <fstream>

namespace trevik {

// A 32-bit FNV-1a hash of the file's bytes, with 0 for a file that cannot be opened.
std::uint32_t ShapeFileHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::uint32_t h = 2166136261u;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last block is usually short and sets the fail state, but gcount still gives its
        // bytes.
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            h ^= static_cast<std::uint8_t>(buffer[i]);
            h *= 16777619u;
        }
    }
    return h;
}

std::string ChangedShapeNotice(const std::string& path, std::uint32_t stored, std::uint32_t current) {
    // A stored 0 means there is no hash to compare with.
    if (stored == 0 || path.empty() || current == stored) return {};
    return "The file " + path + " has changed since the project was saved; the object shows the file as it is now.";
}

std::string ShapeEditTarget(const std::string& path, const std::string& app_dir, const std::string& user_dir) {
    namespace fs = std::filesystem;
    if (app_dir.empty() || user_dir.empty()) return path;
    std::error_code error;
    const fs::path file = fs::weakly_canonical(path, error);
    const fs::path root = fs::weakly_canonical(app_dir, error);
    const fs::path relative = file.lexically_relative(root);
    // With /opt/app as root, /opt/app/x/a.pol gives x/a.pol and moves to the user folder, while
    // /opt/application/a.pol starts with .. and stays.
    if (relative.empty() || *relative.begin() == "..") return path;
    return (fs::path(user_dir) / relative).string();
}

}  // namespace trevik
