#pragma once
// The defaults of an element from the atomic-data directory ("lmt." +
// symbol) as the atom pages load them: electron counts, the four valence
// channels, the semi-core states and the deep-core levels.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nalbora::setup {

struct ElementDefaults {
    std::string message;   // empty when the file was read
    std::string location;  // where the defaults come from, for the pages' location edit
    std::optional<std::string> zval, lmaxb, zsem;
    std::optional<std::array<int, 4>> mqn, bas, mnu;
    std::optional<std::array<std::string, 4>> enu, dnu;
    std::optional<std::vector<std::array<std::string, 2>>> semi;  // (l, energy) per state
    std::optional<std::vector<std::array<std::string, 6>>> conf;  // six words per level
};

// charge: the atom's "Charge" text.
ElementDefaults LoadElementDefaults(const std::string& charge, const std::filesystem::path& atomic_dir);

}  // namespace nalbora::setup
