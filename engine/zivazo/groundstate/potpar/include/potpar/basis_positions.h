#pragma once
// Positions of the basis orbitals of a panel in the k-point matrices:
// numbered from 0 over the orbitals whose basis flag is set, in the order
// spin (outermost), tail energy, atom, l, m; every spin-2 position follows
// all spin-1 positions.

#include "potpar/stage_input.h"

#include <vector>

namespace potpar {

struct BasisPositions {
    int nlmto = 0;  // basis functions per spin
    int natom = 0, nkap = 0, nlm = 0;
    std::vector<int> pos;  // (L, atom, k, spin): position or −1

    int operator()(int L, int atom, int k, int spin) const {
        return pos[static_cast<std::size_t>(L + nlm * (atom + natom * (k + nkap * spin)))];
    }
};

BasisPositions basis_positions(const OrbitalSetup& setup, int ipan);

}  // namespace potpar
