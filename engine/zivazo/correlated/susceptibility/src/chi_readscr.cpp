/*
 * Builds the partial occupancies of the correlated shells in dhub from the band coefficients and
 * the k-point weights. CHI_READSCR clears the shell blocks, reads one k-point at a time through
 * in.read, adds the weighted products of coefficients band by band, and last averages the result
 * over the space group. The band loop runs only for the LMTO and ftb methods; with another method
 * the cleared blocks go straight to the averaging.
 */
#include "susceptibility/chi_readscr.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace susceptibility {

void CHI_READSCR(std::span<cplx> dhub, const ChiArrays& A, const ChiChannels& ch, const ReadscrInput& in) {
    const ChiDims& d = A.dims();
    const int ns = d.nspin, nall = d.nall();
    const numkernels::LocalMatrixShape& sh = in.shape;
    // These sizes are tested before any write, since the loops below index dhub and wgtkpt without
    // further checks.
    if (dhub.size() < sh.size() || sh.nspin != ns || sh.norbs != d.norbs || in.basis == nullptr ||
        in.wgtkpt.size() < std::size_t(nall) * std::size_t(in.nk))
        engine::stop_in("CHI_READSCR", {"The partial-occupancy tables do not fit " + std::to_string(ns) + " spins, " +
                                            std::to_string(in.nk) + " k-points and " + std::to_string(d.nbas) + " bands."});
    // Spin pair of block o: o = 1 gives (s, s), another o gives (s, ns + 1 - s), so with two spins
    // (1, 2) and (2, 1).
    auto spins = [ns](int o, int s) { return o == 1 ? std::pair{s, s} : std::pair{s, ns + 1 - s}; };
    for (int o = 1; o <= d.norbs; ++o)
        for (int s = 1; s <= ns; ++s)
            for (const Channel& c : ch.shell_list())
                for (int m1 = -c.l; m1 <= c.l; ++m1)
                    for (int m2 = -c.l; m2 <= c.l; ++m2) dhub[sh.index(lblock_slot(c.l, m1, m2) - 1, c.atom, s, o)] = cplx{};
    const bool lmto = lmto_method(d.method);
    const bool tb = d.method == ChiMethod::ftb;
    const std::size_t nheads = std::size_t(d.nlmb()) * std::size_t(d.natom) * std::size_t(d.nkap) * std::size_t(ns) * std::size_t(nall);
    const std::size_t ntails = std::size_t(d.nlmt()) * std::size_t(d.natom) * std::size_t(d.nkap) * std::size_t(ns) * std::size_t(nall);
    BandSolution sol;
    for (int k = 1; k <= in.nk && (lmto || tb); ++k) {
        in.read(k, sol);
        // Tails are used by the LMTO methods alone, so their count is tested only there.
        if (sol.heads.size() != nheads || (lmto && sol.tails.size() != ntails))
            engine::stop_in("CHI_READSCR", {"The band solutions of k-point " + std::to_string(k) + " hold " +
                                                std::to_string(sol.heads.size()) + " head coefficients where the run has " +
                                                std::to_string(nheads) + "."});
        for (int B = 1; B <= nall; ++B) {
            const double x = in.wgtkpt[std::size_t(B - 1) + std::size_t(nall) * std::size_t(k - 1)];
            // Written as a negated comparison so that a NaN weight is skipped too. The absolute
            // value keeps negative weights in the sum.
            if (!(std::abs(x) > 1e-8)) continue;
            // Bands alternate in spin: with ns = 2, bands 1, 3, 5 belong to spin 1 and 2, 4, 6 to
            // spin 2.
            const int sb = (B - 1) % ns + 1;
            for (int o = 1; o <= d.norbs; ++o)
                for (int s = 1; s <= ns; ++s) {
                    const auto [u, v] = spins(o, s);
                    // With norbs = 2 every band feeds every spin pair. Otherwise a band counts
                    // only for the diagonal pair of its own spin.
                    if (!(d.norbs == 2 || (u == v && u == sb))) continue;
                    for (int k1 = 1; k1 <= d.nkap; ++k1)
                        for (int k2 = 1; k2 <= d.nkap; ++k2)
                            for (const Channel& c : ch.shell_list()) {
                                const int a = c.atom, l = c.l, t = in.basis->sort[std::size_t(a - 1)];
                                const bool f1 = in.basis->flag(l, a, k1), f2 = in.basis->flag(l, a, k2);
                                // Without tails nothing is left to add unless both orbitals are
                                // flagged.
                                if (tb && !(f1 && f2)) continue;
                                cplx o1, o2, o3, ot;
                                if (lmto) {
                                    o1 = A.ovrb1[A.ovr_at(d.lmxb, k1, k2, l, t, u, v)];
                                    o2 = A.ovrb2[A.ovr_at(d.lmxb, k1, k2, l, t, u, v)];
                                    o3 = A.ovrb3[A.ovr_at(d.lmxb, k1, k2, l, t, u, v)];
                                    ot = A.ovrt[A.ovr_at(d.lmxt, k1, k2, l, t, u, v)];
                                }
                                for (int m1 = -l; m1 <= l; ++m1)
                                    for (int m2 = -l; m2 <= l; ++m2) {
                                        const int L1 = lm_index(l, m1), L2 = lm_index(l, m2);
                                        const cplx X = sol.heads[A.vecb_at(L1, a, k1, u, B)];
                                        const cplx Xp = sol.heads[A.vecb_at(L2, a, k2, v, B)];
                                        cplx add = Xp * std::conj(X);
                                        if (lmto) {
                                            const cplx Y = sol.tails[A.vect_at(L1, a, k1, u, B)];
                                            const cplx Yp = sol.tails[A.vect_at(L2, a, k2, v, B)];
                                            // The tail product is added whatever the flags say.
                                            // Head terms come in only for flagged orbitals: with
                                            // f1 alone set, add is Yp * ot * conj(Y) - Yp * o3 *
                                            // conj(X). The two mixed terms carry the minus sign.
                                            add = Yp * ot * std::conj(Y);
                                            if (f1 && f2) add += Xp * o1 * std::conj(X);
                                            if (f1) add -= Yp * o3 * std::conj(X);
                                            if (f2) add -= Xp * o2 * std::conj(Y);
                                        }
                                        dhub[sh.index(lblock_slot(l, m1, m2) - 1, a, s, o)] += x * add;
                                    }
                            }
                }
        }
    }
    std::vector<cplx> work(sh.size());
    if (in.rotations == nullptr || in.group == nullptr)
        engine::stop_in("CHI_READSCR", {"No space group to average the partial occupancies over."});
    // Runs once, after the sums over all k-points and bands are complete; work is a buffer of the
    // full shape size.
    numkernels::VUR_BLKACC2(*in.rotations, *in.group, sh, dhub, work, 1.0, in.check_abort);
}

}  // namespace susceptibility
