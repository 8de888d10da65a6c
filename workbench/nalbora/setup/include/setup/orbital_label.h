#pragma once
// Orbital-state labels ("Fe@1::3d") as the HUBFILE and HOPFILE writers and
// readers check them.

#include <optional>
#include <string>

namespace nalbora::setup {

struct OrbitalLabel {
    std::string name;
    int atom = 0, spin = 0, n = 0, l = 0, m = 0;
};

// Parses a label with the orbital names of harmonics 1..4 (0 or another
// value: without names); nullopt when the label is refused.
std::optional<OrbitalLabel> parse_orbital_label(const std::string& label, int harmonics);

}  // namespace nalbora::setup
