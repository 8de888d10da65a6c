/*
 * Numbers the orbital and spin pairs (m1 m2; s1 s2) of the correlated shells as channels. The
 * constructor checks the shell tables, lists the shells and the atoms that carry them, then fills
 * the channel list and its inverse table side by side. The call operator reads that table and
 * answers 0 for a pair outside the correlated shells.
 */
#include "susceptibility/chi_channels.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace susceptibility {

namespace {
std::size_t at(long long i) { return static_cast<std::size_t>(i); }
}  // namespace

// Atoms count from 1. An atom or l out of range is simply not correlated, so callers can ask
// without testing first.
bool CorrelatedShells::correlated(int atom, int l) const {
    if (atom < 1 || atom > natom()) return false;
    const std::size_t a = at(atom - 1);
    if (!corrat[a] || l < 0 || l > lmaxb[a]) return false;
    return static_cast<std::size_t>(l) < corrl[a].size() && corrl[a][at(l)];
}

ChiChannels::ChiChannels(CorrelatedShells shells) : shells_(std::move(shells)) {
    const int na = shells_.natom(), ns = shells_.nspin;
    if (ns < 1 || ns > 2 || static_cast<int>(shells_.corrat.size()) != na || static_cast<int>(shells_.corrl.size()) != na)
        engine::stop_in("SETCHI", {"The correlated-shell tables do not fit " + std::to_string(na) + " atoms and " +
                                       std::to_string(ns) + " spins."});
    int lmax = -1;
    for (int a = 1; a <= na; ++a)
        for (int l = 0; l <= shells_.lmaxb[at(a - 1)]; ++l)
            if (shells_.correlated(a, l)) {
                if (l > 3)
                    engine::stop_in("SETCHI", {"Atom " + std::to_string(a) + " has a correlated shell l = " +
                                                   std::to_string(l) + "; the channels go up to l = 3."});
                lmax = std::max(lmax, l);
            }
    nlbkb_ = lblock_length(std::max(lmax, 0));
    index_.assign(at(static_cast<long long>(nlbkb_) * na * ns * ns), 0);
    site_.assign(at(na), 0);
    for (int a = 1; a <= na; ++a) {
        bool any = false;
        for (int l = 0; l <= shells_.lmaxb[at(a - 1)]; ++l)
            if (shells_.correlated(a, l)) {
                any = true;
                shell_list_.push_back({a, l, 0, 0, 1, 1});
            }
        // Sites number only the atoms with a correlated shell, from 1, and the others keep 0: if
        // atoms 2 and 5 are correlated, they become sites 1 and 2.
        if (any) site_[at(a - 1)] = ++ncsite_;
    }
    // The loop order fixes the numbering: s1 outermost, then s2, shell, m1, and m2 fastest. A
    // single d shell gives 25 channels with one spin and 4 x 25 = 100 with two, the first 25
    // having s1 = s2 = 1.
    for (int s1 = 1; s1 <= ns; ++s1)
        for (int s2 = 1; s2 <= ns; ++s2)
            for (const Channel& sh : shell_list_)
                for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                    for (int m2 = -sh.l; m2 <= sh.l; ++m2) {
                        list_.push_back({sh.atom, sh.l, m1, m2, s1, s2});
                        const long long i = (lblock_slot(sh.l, m1, m2) - 1) +
                                            static_cast<long long>(nlbkb_) * ((sh.atom - 1) + na * ((s1 - 1) + ns * (s2 - 1)));
                        index_[at(i)] = nchi();
                    }
}

int ChiChannels::operator()(int l, int m1, int m2, int atom, int s1, int s2) const {
    // The bounds come before the slot is formed, since an m beyond l would land on another pair's
    // slot. The index formula below must stay the same as the constructor's.
    if (!shells_.correlated(atom, l) || s1 < 1 || s2 < 1 || s1 > shells_.nspin || s2 > shells_.nspin || m1 < -l ||
        m1 > l || m2 < -l || m2 > l)
        return 0;
    const int na = shells_.natom(), ns = shells_.nspin;
    return index_[at((lblock_slot(l, m1, m2) - 1) +
                     static_cast<long long>(nlbkb_) * ((atom - 1) + na * ((s1 - 1) + ns * (s2 - 1))))];
}

}  // namespace susceptibility
