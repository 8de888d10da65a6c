#pragma once
// The orbital groups of one solver run of a correlated shell: the labels of
// its 4l+2 spin-orbitals (spin-up 1..2l+1, then spin-down; 0 leaves a
// spin-orbital out, equal labels make a group of degenerate orbitals) turned
// into spin channels, groups, group sizes and each spin-orbital's group,
// checked on the occupation configurations over the groups.

#include <span>
#include <vector>

namespace hirsch_fye {

struct RunGroups {
    int NST = 0;            // spin-orbitals in the run
    int NSP = 1;            // spin channels solved one after the other
    int NGRP = 0;           // groups per channel
    std::vector<int> NDEG;  // NGRP sizes within one channel
    std::vector<int> IGRP;  // 4l+2 entries: group 1..NGRP, -1 when out of the run
};

// Labels outside 0..4l+2 and groupings that cannot hold the run's electrons
// stop the run ("Wrong KSTATES pointer for this solver", "# of electrons
// mismatch", and the enumeration checks).  The caller polls the abort file.
RunGroups IMP_RUNGROUPS(int l, std::span<const int> labels, int nspin);

}  // namespace hirsch_fye
