#pragma once
// Heads of the valence panel that are filled shells far below the Fermi
// level (the 5d of lead).  The response run warns about them at set-up,
// naming the sort, the tail energies, the shell and the basis that serves.
// The depth is the atom's: the shell's level below the highest occupied
// level of the sort's configuration.  At set-up the linearisation energies
// are still the search's starting values (copper's 3d at the atom's
// -0.39 Ry), so the crystal's own are not to be had there.

#include <string>
#include <vector>

namespace zivazo {
struct IniSettings;
}  // namespace zivazo

namespace supercond {

// The depth (Ry) from which a filled d or f head is warned about.  In the
// atom lead's 5d lies 1.28 Ry below its 6p (in the crystal 1.28 Ry below
// the Fermi level, where the linearisation puts it); the d heads the
// response is known to serve lie much nearer the atom's top level
// (copper's 3d 0.04 Ry below its 4s, gold's 5d 0.08; in the copper crystal
// 0.20 Ry below the Fermi level).  Gallium's 3d (1.23) and indium's 4d
// (1.18) are warned about as lead's; zinc's 3d (0.31) and mercury's 5d
// (0.22) are not.
inline constexpr double kDeepHeadDepth = 1.0;

struct DeepHead {
    std::string sort;     // the sort's name, trimmed
    int n = 0, l = 0;     // the shell
    std::vector<int> tails;  // the tail energies (1-based) whose head it is
    double level = 0.0;   // the shell's level in the atom (Ry)
    int top_n = 0, top_l = 0;  // the atom's highest occupied shell
    double top_level = 0.0;    // and its level (Ry)
    double depth = 0.0;        // top_level less level (Ry)
};

// Every d or f head of the valence panel (bas(:) 1) whose shell is filled in the
// sort's configuration and lies there more than kDeepHeadDepth below the
// highest occupied level, unless another tail energy of the sort has a head of
// that l one shell up or more (the shell is then band states of its own tail
// energy, as the recipe for such metals makes it).
std::vector<DeepHead> deep_filled_heads(const zivazo::IniSettings& ini);

// Warns about each of deep_filled_heads (routine LRT_SETUP).
void warn_deep_filled_heads(const zivazo::IniSettings& ini);

}  // namespace supercond
