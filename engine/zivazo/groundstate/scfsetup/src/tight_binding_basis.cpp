/*
 * Sizes the basis tables, swaps the basis in force for a small tight-binding one and back, and
 * fills the local Hubbard correction in that small basis. FTB_SWITCHBASIS works in place on panel
 * 1 and the first tail energy of a BasisDescription: mode 1 stashes what it overwrites in the
 * BasisSwitch object, mode 2 puts it back, so both calls need the same object and description.
 * HUBPOT_AUX reads the tight-binding flags directly from TightBindingShells, so it does not depend
 * on which basis is in force.
 */
#include "scfsetup/tight_binding_basis.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

namespace scfsetup {

// The flag and orbital tables are reset to zero on each call, whereas the per-panel counters are
// only resized, so values already set in NKAP, NBTOT and the others survive.
void BasisDescription::allocate() {
    const auto nl = static_cast<std::size_t>(lmaxbmx + 1);
    BASAT.assign(nl * static_cast<std::size_t>(natom * kmax * pmax), 0);
    BASSORT.assign(nl * static_cast<std::size_t>(nsort * kmax * pmax), 0);
    IORB.assign(static_cast<std::size_t>(nlmb() * natom * kmax * nspin * pmax), 0);
    IORB_S.assign(static_cast<std::size_t>(nlmb() * natom * kmax * nspin), 0);
    for (auto* v : {&NKAP, &NBFIRST, &NBFILL, &NBWIN, &NBTOT, &NBOFF}) v->resize(static_cast<std::size_t>(pmax), 0);
}

void PairMatrix::allocate(int nlmb_, int natom_, int nenvmx_, int nspin_, int norbs_) {
    nlmb = nlmb_;
    natom = natom_;
    nenvmx = nenvmx_;
    nspin = nspin_;
    norbs = norbs_;
    // The environment index has nenvmx + 1 places because it starts at 0, the place HUBPOT_AUX
    // uses for the on-site block.
    v.assign(static_cast<std::size_t>(nlmb * nlmb * natom * (nenvmx + 1) * nspin * norbs), {});
}

void BasisSwitch::FTB_SWITCHBASIS(int mode, BasisDescription& b, const TightBindingShells& tb) {
    const auto nl = static_cast<std::size_t>(b.lmaxbmx + 1);
    if (mode == 1) {
        // A second switch would save the tight-binding flags over the original ones, and the way
        // back would be lost.
        if (switched_) engine::stop_in("FTB_SWITCHBASIS", {"The tight-binding basis is already in force."});
        switched_ = true;
        save_basat_.assign(nl * static_cast<std::size_t>(b.natom), 0);
        save_bassort_.assign(nl * static_cast<std::size_t>(b.nsort), 0);
        // These must be read before the assignments below replace them.
        nbfirst_ = b.NBFIRST[0];
        nbfill_ = b.NBFILL[0];
        nbtot_ = b.NBTOT[0];
        nbwin_ = b.NBWIN[0];
        nboff_ = b.NBOFF[0];
        npan_ = b.NPAN;
        nkap1_ = b.NKAP[0];
        b.NBFILL[0] = b.NBTOT[0] = b.NBWIN[0] = tb.NTB;
        b.NBFIRST[0] = 1;
        // With one panel and one tail energy, loops bounded by NPAN and NKAP see only the slots
        // rewritten here; flags of other panels and tails stay in place and need no saving.
        b.NPAN = 1;
        b.NKAP[0] = 1;
        for (int a = 1; a <= b.natom; ++a)
            for (int l = 0; l <= b.lmaxb_atom(a); ++l) {
                // Flags are stored with stride lmaxbmx + 1 per atom: for lmaxbmx = 3, l = 1 of
                // atom 2 is element 1 + 4 * 1 = 5.
                save_basat_[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(a - 1)] = b.basat(l, a, 1, 1);
                b.basat(l, a, 1, 1) = tb.TBAS_ATOM[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(a - 1)];
            }
        for (int t = 1; t <= b.nsort; ++t)
            for (int l = 0; l <= b.lmaxb_sort[static_cast<std::size_t>(t - 1)]; ++l) {
                save_bassort_[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(t - 1)] = b.bassort(l, t, 1, 1);
                b.bassort(l, t, 1, 1) = tb.TBAS_SORT[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(t - 1)];
            }
        // The counter is not reset between spins, so spin 2 continues after the last orbital of
        // spin 1. The slot l*l + l + m + 1 packs the moments without gaps: l = 0 takes 1, l = 1
        // takes 2 to 4, l = 2 takes 5 to 9.
        int n = 0;
        for (int s = 1; s <= b.nspin; ++s)
            for (int a = 1; a <= b.natom; ++a)
                for (int l = 0; l <= b.lmaxb_atom(a); ++l)
                    if (b.basat(l, a, 1, 1))
                        for (int m = -l; m <= l; ++m) b.iorb(l * l + l + m + 1, a, 1, s, 1) = ++n;
        for (int s = 1; s <= b.nspin; ++s) {
            // Here each spin starts at its own offset: with NTB = 9 and NBOFF = 2, spin 2 begins
            // at 12.
            int c = (s - 1) * (tb.NTB + b.NBOFF[0]);
            for (int a = 1; a <= b.natom; ++a)
                for (int l = 0; l <= b.lmaxb_atom(a); ++l)
                    if (b.basat(l, a, 1, 1))
                        for (int m = -l; m <= l; ++m) b.iorb_s(l * l + l + m + 1, a, 1, s) = ++c;
        }
        return;
    }
    if (mode != 2) return;
    if (!switched_) engine::stop_in("FTB_SWITCHBASIS", {"No tight-binding basis to switch back from."});
    switched_ = false;
    // The counters come back first, since the renumbering below takes its bounds and spin offset
    // from NPAN, NKAP, NBTOT and NBOFF.
    b.NBFIRST[0] = nbfirst_;
    b.NBFILL[0] = nbfill_;
    b.NBTOT[0] = nbtot_;
    b.NBWIN[0] = nbwin_;
    b.NBOFF[0] = nboff_;
    b.NPAN = npan_;
    b.NKAP[0] = nkap1_;
    for (int a = 1; a <= b.natom; ++a)
        for (int l = 0; l <= b.lmaxb_atom(a); ++l)
            b.basat(l, a, 1, 1) = save_basat_[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(a - 1)];
    for (int t = 1; t <= b.nsort; ++t)
        for (int l = 0; l <= b.lmaxb_sort[static_cast<std::size_t>(t - 1)]; ++l)
            b.bassort(l, t, 1, 1) = save_bassort_[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(t - 1)];
    // Orbital numbers were not saved; they are rebuilt from the restored flags, in the order spin,
    // tail energy, atom, l, m, starting from 1 in each panel.
    for (int p = 1; p <= b.NPAN; ++p) {
        int c = 0;
        for (int s = 1; s <= b.nspin; ++s)
            for (int k = 1; k <= b.NKAP[static_cast<std::size_t>(p - 1)]; ++k)
                for (int a = 1; a <= b.natom; ++a)
                    for (int l = 0; l <= b.lmaxb_atom(a); ++l)
                        if (b.basat(l, a, k, p))
                            for (int m = -l; m <= l; ++m) b.iorb(l * l + l + m + 1, a, k, s, p) = ++c;
    }
    for (int s = 1; s <= b.nspin; ++s) {
        int c = (s - 1) * (b.NBTOT[0] + b.NBOFF[0]);
        for (int k = 1; k <= b.NKAP[0]; ++k)
            for (int a = 1; a <= b.natom; ++a)
                for (int l = 0; l <= b.lmaxb_atom(a); ++l)
                    if (b.basat(l, a, k, 1))
                        for (int m = -l; m <= l; ++m) b.iorb_s(l * l + l + m + 1, a, k, s) = ++c;
    }
    save_basat_.clear();
    save_bassort_.clear();
}

void HUBPOT_AUX(int scheme, int norbs, const BasisDescription& b, const TightBindingShells& tb,
                const std::vector<int>& nenv, const std::vector<std::vector<int>>& jatenv,
                const zivazo::hub::HubMatrices& mats, PairMatrix& v) {
    // For other schemes, or without correlated blocks, v is left exactly as the caller passed it.
    if ((scheme != zivazo::hub::SCHEME_LDAC && scheme != zivazo::hub::SCHEME_LDAU) || norbs <= 0) return;
    const auto nl = static_cast<std::size_t>(b.lmaxbmx + 1);
    auto in_basis = [&](int l, int a) { return tb.TBAS_ATOM[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(a - 1)] != 0; };
    const auto& vhub = mats.local[zivazo::hub::VHUB];
    const auto& vdbc = mats.local[zivazo::hub::VDBC];
    const auto& vcns = mats.local[zivazo::hub::VCNS];
    for (int blk = 1; blk <= norbs; ++blk)
        for (int s = 1; s <= b.nspin; ++s)
            for (int a = 1; a <= b.natom; ++a)
                for (int l = 0; l <= b.lmaxb_atom(a); ++l) {
                    if (!in_basis(l, a)) continue;
                    for (int m = -l; m <= l; ++m)
                        for (int e = 0; e <= nenv[static_cast<std::size_t>(a - 1)]; ++e) {
                            const int a2 = jatenv[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(e)];
                            for (int l2 = 0; l2 <= b.lmaxb_atom(a2); ++l2) {
                                if (!in_basis(l2, a2)) continue;
                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                    // Only pairs with both moments in the tight-binding basis are
                                    // written; other elements of v keep their earlier values.
                                    auto& x = v(l * l + l + m + 1, l2 * l2 + l2 + m2 + 1, a, e, s, blk);
                                    x = 0.0;
                                    // The correction is local and diagonal in l, so neighbours and
                                    // on-site pairs of different l stay zero. The potentials are
                                    // looked up by atom a alone, which relies on environment entry
                                    // 0 being that atom itself.
                                    if (e == 0 && l2 == l) {
                                        const int el = harmonics::lblock_index(l, m, m2);
                                        x = vhub(el, a, s, blk) - vdbc(el, a, s, blk) + vcns(el, a, s, blk);
                                    }
                                }
                            }
                        }
                }
}

}  // namespace scfsetup
