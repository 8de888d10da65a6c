// The orbital columns that the density-of-states and fat-band tables share:
// one column per dropped shell (the sum of its components) or per dropped
// component, in the order spin block, atom, shell.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "views/view_tree.h"

namespace nalbora::views {

// The atoms and shells as the readers give them: flags and principal
// numbers of l = 0..3 per atom, names in fields of 10 characters.
void fill_orbitals(OrbitalModel& model, int atoms, std::span<const int> flags, std::span<const int> numbers,
                   const std::string& labels);

// The tree's orbital selection; a curve that names no orbital refuses the
// build with a message naming the curve.
OrbitalSelection collect_orbitals(const ResultViewTree& tree);

struct OrbitalColumn {
    std::string title;        // the shell's or the component's label
    int block = 1;            // spin block (or total-moment branch)
    std::vector<int> series;  // 1-based numbers of the reader's series summed
};
std::vector<OrbitalColumn> orbital_columns(const ResultViewTree& tree, const OrbitalSelection& selection);

}  // namespace nalbora::views
