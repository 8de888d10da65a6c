/*
 * Adds the LDA+U potentials to the one-centre records of the first panel. hubbard_input_from
 * gathers the scheme, the potential matrices and a flag for each atom's correlated shells;
 * BND_PARIO then reads each block, adds the potential weighted with the radial integrals and
 * writes it back. The flag hubbard_added on the records keeps a second call from adding it twice.
 */
#include "potpar/hubbard_terms.h"

#include "engine/run_stop.h"

#include <string>

namespace potpar {

// Atoms count from 0; one beyond the table counts as uncorrelated.
bool HubbardInput::atom_correlated(int atom) const {
    if (atom >= static_cast<int>(shell_correlated.size())) return false;
    for (char c : shell_correlated[static_cast<std::size_t>(atom)])
        if (c) return true;
    return false;
}

// The matrices are pointed at, not copied, so hub must outlive the result.
HubbardInput hubbard_input_from(const zivazo::hub::HubState& hub, int natom) {
    HubbardInput in;
    in.scheme = hub.ctrl.scheme;
    in.vhub = &hub.mats.local[zivazo::hub::VHUB];
    in.vdbc = &hub.mats.local[zivazo::hub::VDBC];
    in.vcns = &hub.mats.local[zivazo::hub::VCNS];
    // The correlation tables run over (lm, atom) up to the HUBFILE's largest l.
    const auto& idx = hub.corr.coridx;
    const int nlm = natom > 0 ? static_cast<int>(idx.size()) / natom : 0;
    // Ends at the largest l whose (l + 1)^2 components fit: nlm = 16 gives 3, and nlm = 0 leaves
    // -1 and empty shell lists.
    int lmax = -1;
    while ((lmax + 2) * (lmax + 2) <= nlm) ++lmax;
    in.shell_correlated.assign(static_cast<std::size_t>(natom), std::vector<char>(static_cast<std::size_t>(lmax + 1), 0));
    // One nonzero index among the 2l + 1 components marks the whole shell.
    for (int a = 0; a < natom; ++a)
        for (int l = 0; l <= lmax; ++l)
            for (int m = -l; m <= l; ++m)
                if (idx[static_cast<std::size_t>(l * (l + 1) + m + nlm * a)] != 0)
                    in.shell_correlated[static_cast<std::size_t>(a)][static_cast<std::size_t>(l)] = 1;
    return in;
}

void BND_PARIO(const StageContext& ctx, const HubbardInput& hub, OneCentreRecords& records, int ipan) {
    ctx.poll_abort();
    // The terms belong to panel 0 alone and go in once, since the records are changed in place.
    if ((hub.scheme != 1 && hub.scheme != 2) || ipan != 0 || records.hubbard_added) return;
    const OrbitalSetup& s = ctx.setup;
    const ParameterArrays& A = ctx.arrays;
    const int K = s.nkap.at(0);
    OneCentreBlocks blk;
    for (int a = 0; a < s.natom(); ++a) {
        if (!hub.atom_correlated(a)) continue;
        const int t = s.atom_sort[static_cast<std::size_t>(a)];
        const SortOrbitals& so = ctx.sort(t);
        const auto& shells = hub.shell_correlated[static_cast<std::size_t>(a)];
        for (int b = 0; b < s.norbs; ++b)
            for (int sp = 0; sp < s.nspin; ++sp)
                for (int k1 = 0; k1 < K; ++k1)
                    for (int k2 = 0; k2 < K; ++k2) {
                        records.get(b, sp, a, k1, k2, blk);
                        for (int l = 0; l <= so.lmaxb && l < static_cast<int>(shells.size()); ++l) {
                            if (!shells[static_cast<std::size_t>(l)]) continue;
                            // Blocks with an H side take the term only where that tail energy is
                            // in the atom's basis: k1 decides for the first side, k2 for the
                            // second.
                            const bool hb = s.is_atom_basis(l, a, k1, 0), hk = s.is_atom_basis(l, a, k2, 0);
                            const cplx prjj = A.PRJJ(k1, k2, l, t, 0, sp, b), prhj = A.PRHJ(k1, k2, l, t, 0, sp, b);
                            const cplx prjh = A.PRJH(k1, k2, l, t, 0, sp, b), prhh = A.PRHH(k1, k2, l, t, 0, sp, b);
                            // Skips the (2l' + 1)^2 elements of all smaller shells: 0, 1, 10, 35
                            // for l = 0 to 3.
                            const int base = l * (2 * l - 1) * (2 * l + 1) / 3;
                            for (int nu = 0; nu <= 2 * l; ++nu)
                                for (int mu = 0; mu <= 2 * l; ++mu) {
                                    // mu runs fastest: l = 2, mu = 1, nu = 3 gives 10 + 1 + 15 =
                                    // 26.
                                    const int e = base + mu + (2 * l + 1) * nu;
                                    if (e >= hub.vhub->nlm())
                                        engine::stop_in("BND_PARIO", {"The LDA+U matrices of atom " + std::to_string(a + 1) +
                                                                      " do not reach shell l = " + std::to_string(l) + "."});
                                    const cplx u = (*hub.vhub)(e, a + 1, sp + 1, b + 1) - (*hub.vdbc)(e, a + 1, sp + 1, b + 1) +
                                                   (*hub.vcns)(e, a + 1, sp + 1, b + 1);
                                    const int L1 = l * l + mu, L2 = l * l + nu;
                                    blk.JJ(L1, L2) += prjj * u;
                                    if (hb) blk.HJ(L1, L2) += prhj * u;
                                    if (hk) blk.JH(L1, L2) += prjh * u;
                                    if (hb && hk) blk.HH(L1, L2) += prhh * u;
                                }
                        }
                        records.put(b, sp, a, k1, k2, blk);
                    }
    }
    // Set after the last atom, so the flag stands for a complete pass.
    records.hubbard_added = true;
}

}  // namespace potpar
