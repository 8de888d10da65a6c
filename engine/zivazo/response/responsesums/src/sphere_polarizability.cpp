/*
 * Converts the band sums stored per sphere into the change of density that they describe. For each
 * atom, spin slot and pair of tail energies it reads one record of coefficient products and uses
 * it twice. The first use multiplies in the radial functions and Gaunt coefficients and adds to
 * drhomt on the radial mesh; the second contracts with overlap integrals and adds to drholoc. The
 * sums must be complete before the call.
 */
#include "responsesums/sphere_polarizability.h"

#include "responsesums/polarizability_sums.h"

#include "harmonics/lblock.h"

#include <cstdlib>

namespace responsesums {

// Both outputs are only added to, so the caller must supply them initialised. Mode 5 returns with
// them untouched.
void PLZ_MTSPOL(const SpherePolarizabilityPass& in, ScratchRecords& sums, std::span<cplx> drhomt, std::span<cplx> drholoc) {
    if (in.mode == 5) return;
    const SphereShape& s = *in.shape;
    const SphereRecordShape& rs = in.record;
    std::vector<cplx> rec(static_cast<std::size_t>(sums.record_values()));
    for (int a = 1; a <= s.natom; ++a) {
        const int t = s.sort(a);
        const int lt = s.lmax_tail(a), lb = s.lmax_head(a), lv = in.lmaxv[static_cast<std::size_t>(t - 1)];
        const int nlb = s.nlb(a), nlt = s.nlt(a);
        const int nrad = in.mesh[static_cast<std::size_t>(t - 1)].nrad;
        const auto& tn = in.tnorm[static_cast<std::size_t>(t - 1)];
        for (const SpinSlot& slot : spin_slots(s.nspin, s.norbs)) {
            const int s1 = slot.s1, s2 = slot.s2;
            for (int k = 1; k <= s.nkap; ++k)
                for (int kp = 1; kp <= s.nkap; ++kp) {
                    sums.read(sphere_record(s, k, kp, a, slot.is, slot.isb), rec);
                    // The four accessors cut the record into column-major blocks. With nlb = 4 and
                    // nlt = 9, bb starts at 0, tb at 16, bt at 52 and tt at 88.
                    auto bb = [&](int i, int j) { return rec[static_cast<std::size_t>((i - 1) + nlb * (j - 1))]; };
                    auto tb = [&](int i, int j) { return rec[static_cast<std::size_t>(nlb * nlb + (i - 1) + nlt * (j - 1))]; };
                    auto bt = [&](int i, int j) { return rec[static_cast<std::size_t>(nlb * nlb + nlt * nlb + (i - 1) + nlb * (j - 1))]; };
                    auto tt = [&](int i, int j) { return rec[static_cast<std::size_t>(nlb * nlb + 2 * nlt * nlb + (i - 1) + nlt * (j - 1))]; };
                    for (int l = 0; l <= lt; ++l)
                        for (int lp = 0; lp <= lt; ++lp) {
                            const bool h = s.head(l, a, k), hp = s.head(lp, a, kp);
                            const auto A = in.radial(a, l, k, s1, false), B = in.radial(a, l, k, s1, true);
                            const auto Ap = in.radial(a, lp, kp, s2, false), Bp = in.radial(a, lp, kp, s2, true);
                            const double f = tn[static_cast<std::size_t>(l)], fp = tn[static_cast<std::size_t>(lp)];
                            for (int m = -l; m <= l; ++m)
                                for (int mp = -lp; mp <= lp; ++mp) {
                                    const int lm = l * l + l + m + 1, lpmp = lp * lp + lp + mp + 1;
                                    // Head coefficients are read only where the head exists. The
                                    // harmonics here run to the tail cutoff, and an index beyond
                                    // nlb would reach into a neighbouring element or block.
                                    const cplx dbb = h && hp ? bb(lm, lpmp) : cplx(), dbt = h ? bt(lm, lpmp) : cplx();
                                    const cplx dtb = hp ? tb(lm, lpmp) : cplx(), dtt = tt(lm, lpmp);
                                    for (int L = std::abs(l - lp); L <= std::min(l + lp, lv); L += 2) {
                                        // No harmonic of degree L has an order as large as |m -
                                        // mp| here, and LM would point into another degree.
                                        if (L < std::abs(m - mp)) continue;
                                        // lp - l - L is even because L moves in steps of two, so
                                        // the power of i is a sign: l = 1, lp = 0, L = 1 gives
                                        // i^-2 = -1.
                                        const cplx N = std::pow(cplx(0.0, 1.0), lp - l - L) * (*in.gaunt)(L / 2, lpmp, lm);
                                        if (N == cplx()) continue;
                                        // The order of the density component is mp - m. For L = 2,
                                        // m = 1, mp = 0 this gives LM = 6.
                                        const int LM = L * (L + 1) + (mp - m) + 1;
                                        for (int r = 0; r <= nrad; ++r) {
                                            const auto u = static_cast<std::size_t>(r);
                                            // This is the expanded product of two functions of the
                                            // form head minus tn times tail, hence the minus on
                                            // the mixed terms and the plus on the tail-tail term.
                                            const cplx X = std::conj(A[u]) * dbb * Ap[u] - fp * std::conj(A[u]) * dbt * Bp[u] -
                                                           f * std::conj(B[u]) * dtb * Ap[u] + f * fp * std::conj(B[u]) * dtt * Bp[u];
                                            drhomt[rs.radial(r, LM, a, slot.is, slot.isb)] += N * X;
                                        }
                                    }
                                }
                        }
                    for (int l = 0; l <= lb; ++l) {
                        const auto O = in.overlaps(k, l, kp, t, slot.is, slot.isb);
                        const bool both = s.head(l, a, k) && s.head(l, a, kp);
                        // Only equal l on both sides enters here, but m1 and m2 run independently,
                        // so l = 1 fills nine entries.
                        for (int m1 = -l; m1 <= l; ++m1)
                            for (int m2 = -l; m2 <= l; ++m2) {
                                const int i = l * l + l + m1 + 1, j = l * l + l + m2 + 1;
                                cplx add = tt(i, j) * O[3];
                                if (both) add += bb(i, j) * O[0] - bt(i, j) * O[1] - tb(i, j) * O[2];
                                drholoc[rs.local(harmonics::lblock_index(l, m1, m2), a, slot.is, slot.isb)] += add;
                            }
                    }
                }
        }
    }
}

}  // namespace responsesums
