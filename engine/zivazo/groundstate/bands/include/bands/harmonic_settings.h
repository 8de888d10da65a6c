#pragma once
// Fermi-surface harmonics asked for by the linear-response input: the
// highest l ("l-wave") and the kind ("tbharm").  A run without such input
// forms no harmonic norms.

#include <string_view>

namespace supercond {

struct HarmonicSettings {
    bool active = false;  // set when the linear-response input asks for norms
    int lwav = 0;         // 0 s, 1 p, 2 d
    int kharm = -1;       // 1 tbcub, 2 tbhex, 3 cubic, 4 fscub, 5 fsvel; -1 none
    int nh() const { return (lwav + 1) * (lwav + 1); }
};

// The "tbharm" word as a kind: "auto" 1, otherwise the last of "tbcub",
// "tbhex", "cubic", "fscub", "fsvel" that the word contains; -1 for none.
int harmonic_kind(std::string_view word);

}  // namespace supercond
