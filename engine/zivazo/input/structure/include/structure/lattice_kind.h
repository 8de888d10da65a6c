#pragma once
// The ten lattice kinds the structure reader recognises, and their default
// high-symmetry lines.  Both come from the reference structure files
// "str.<kind>" of the atomic-data directory; a missing file only skips its
// kind.

#include "structure/structure_record.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {

// Index 1 to 10; index 0 stands for no kind.
inline constexpr std::array<std::string_view, 11> LATTICE_KIND_NAMES{
    "", "bcc", "bct", "bco", "fcc", "fct", "fco", "scc", "sct", "sco", "hcp"};

struct LatticeKind {
    int kind = 0;    // 0 to 10
    int nlines = 0;  // the reference file's number of high-symmetry lines
};

// `prefix` is the atomic-data directory followed by "str.".  `tran` are the
// primitive translations before the b/a, c/a scaling.  First match wins.
LatticeKind STR_LATKIND(const std::string& prefix, const std::array<Vec3, 3>& tran, double btoa,
                        double ctoa);

// The `count` lines of kind `kind` from its reference file.
std::vector<SymmetryLine> STR_DEFDIRS(const std::string& prefix, int kind, int count);

}  // namespace zivazo
