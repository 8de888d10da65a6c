#pragma once
// The product-orbital channels of the susceptibility matrices: one channel
// is a pair (m1, m2) of orbitals of one correlated shell (atom, l) with a
// spin pair (s1, s2).  Within a shell the pair is an element of the
// l-blocked matrix, slot(l, m1, m2) = l(2l-1)(2l+1)/3 + (m1 + l + 1) +
// (2l+1)(m2 + l), m1 fastest.  Channels are numbered 1..nchi spin s1
// outermost, then s2, atom, l, m1 and m2 innermost, so that consecutive
// numbers lie 2l + 1 slots apart; every index is checked when the table is
// built, so the sums that look channels up need no checks of their own.

#include "harmonics/lblock.h"

#include <vector>

namespace susceptibility {

using harmonics::lblock_length;
// Slot of (m1, m2) in the l-blocked matrix, from 1 (the files' numbering).
constexpr int lblock_slot(int l, int m1, int m2) { return harmonics::lblock_index(l, m1, m2) + 1; }
// lm index of (l, m), from 1.
constexpr int lm_index(int l, int m) { return l * l + l + m + 1; }

// The correlated shells: per atom the basis lmax of its sort (-1 for none),
// whether the atom is correlated, and per l whether the shell is.
struct CorrelatedShells {
    int nspin = 1;
    std::vector<int> lmaxb;
    std::vector<bool> corrat;
    std::vector<std::vector<bool>> corrl;  // [atom][l], l = 0..lmaxb
    int natom() const { return static_cast<int>(lmaxb.size()); }
    // Atoms and l from 1 and 0; false outside the tables.
    bool correlated(int atom, int l) const;
};

struct Channel {
    int atom = 0, l = 0, m1 = 0, m2 = 0, s1 = 1, s2 = 1;
};

class ChiChannels {
public:
    ChiChannels() = default;
    // Stops naming the atom when the tables do not fit one another, or a
    // correlated shell lies above l = 3.
    explicit ChiChannels(CorrelatedShells shells);
    int nchi() const { return static_cast<int>(list_.size()); }
    const CorrelatedShells& shells() const { return shells_; }
    // The channel number of (m1, m2) of shell l of `atom` with spins s1, s2:
    // 1..nchi, 0 when the shell carries none.
    int operator()(int l, int m1, int m2, int atom, int s1, int s2) const;
    const Channel& channel(int c) const { return list_[static_cast<std::size_t>(c - 1)]; }
    // The correlated shells as (atom, l), atom by atom, l rising.
    const std::vector<Channel>& shell_list() const { return shell_list_; }
    // Rank of a correlated atom among the correlated atoms (1, 2, ...), 0 otherwise.
    int site(int atom) const { return site_[static_cast<std::size_t>(atom - 1)]; }
    int ncsite() const { return ncsite_; }
    int nlbkb() const { return nlbkb_; }

private:
    CorrelatedShells shells_;
    int nlbkb_ = 0, ncsite_ = 0;
    std::vector<int> index_;  // (slot, atom, s1, s2), slot fastest
    std::vector<Channel> list_;
    std::vector<Channel> shell_list_;
    std::vector<int> site_;
};

}  // namespace susceptibility
