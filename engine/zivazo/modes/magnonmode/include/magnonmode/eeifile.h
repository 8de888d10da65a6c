#pragma once
// EEIFILE, the result of the magnon run's interaction-matrix task (eeimat):
// the two electron-electron interaction matrices of the q-point's fields
// after MAG_SYMKER, the Fermi-surface matrix (double-delta sums of the
// first-order matrix elements of the self-consistent fields, plane 3) and
// the velocity matrix (planes 1..3: the velocity products at k, at k + q and
// across).  A text file, one line per pair of computed fields, written to a
// temporary name and renamed, so a killed run leaves no partial file.

#include "lrt_kernel/interaction_sums.h"

#include <array>
#include <functional>
#include <string>

namespace magnonmode {

struct InteractionFileContent {
    std::string qvector;        // the q-point label of the run
    std::array<double, 3> q{};  // its vector, units 2 pi / A
    double omega = 0.0;         // OmegaHi, Ry
    const lrt_kernel::InteractionMatrices* matrices = nullptr;
    int nptb = 0;
    std::function<bool(int my, int iptb)> computed;  // the fields of the run
    std::function<char(int my)> label;               // "m", "n", "p", "v"
};

std::string interaction_file_text(const InteractionFileContent& c);

// Writes the text to `name`; a write that fails stops the run naming it
// (the file keeps its previous contents).
void write_interaction_file(const std::string& name, const InteractionFileContent& c);

}  // namespace magnonmode
