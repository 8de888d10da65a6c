/*
 * Adds a perturbation's matrix elements between band states at k + q (rows) and at k (columns) to
 * one PairMatrix, in two parts. PLZ_GETVEC sizes the matrix and adds the sphere part from radial
 * blocks held in scratch records; PLZ_PHASES adds the interstitial part from plane-wave
 * coefficients and does no sizing, so it needs a matrix that is already set up. Both walk the same
 * spin slots and number a state as (band - 1) nspin + spin. Both also do the costly contraction
 * once per state of one side, which leaves a plain sum for each band pair.
 */
#include "responsesums/band_pair_matrix.h"

#include "engine/run_stop.h"

#include <algorithm>

namespace responsesums {

// Records count from 1 with kappa fastest, then kappa', atom and slot. With natom = 2 and nkap =
// 2, slot 1, atom 2, kappa = 1 and kappa' = 2 give ((0 + 1) * 2 + 1) * 2 + 1 = 7. Whatever fills
// the set has to use this same order.
std::int64_t radial_record(const SphereShape& s, int p, int atom, int kappa, int kappap) {
    const std::int64_t nk = s.nkap;
    return ((static_cast<std::int64_t>(p - 1) * s.natom + atom - 1) * nk + kappap - 1) * nk + kappa;
}

namespace {

// With norbs = 1 only states of the slot's own spin take part. Otherwise each slot contributes to
// states of every spin index, so the state loops run over 1..nspin.
std::vector<int> side_spins(const SphereShape& s, int fixed) {
    if (s.norbs == 1) return {fixed};
    std::vector<int> all;
    for (int i = 1; i <= s.nspin; ++i) all.push_back(i);
    return all;
}

}  // namespace

// With A the head and T the tail coefficients, and a prime for the k + q side, an element is
// conj(A') BB A - conj(A') BT T - conj(T') TB A + conj(T') TT T. The factors to the right of
// conj(A') and conj(T') are gathered first into L1 and L2, so the lm by lm' product is done once
// per column state and not once per pair.
void PLZ_GETVEC(const SphereShape& s, const PairBands& b, ScratchRecords& radial, const SphereStates& st,
                PairMatrix& m) {
    m.resize(s.nspin * (b.nbtot + b.nbhb));
    const int nk = s.nkap;
    // When this is false L1 and L2 stay zero and the sums add nothing, though the records are
    // still read.
    const bool sums = b.ipan == 1 || b.mode == 4 || b.mode == 5;
    // Every atom's blocks of the slot, (kappa, kappa') per atom.
    std::vector<std::vector<cplx>> blocks(static_cast<std::size_t>(s.natom * nk * nk));
    auto block = [&](int a, int k, int kp) -> std::vector<cplx>& {
        return blocks[static_cast<std::size_t>((a - 1) * nk * nk + (k - 1) * nk + kp - 1)];
    };
    // L1, L2 of the column state: (lm, atom, kappa).
    int nltmax = 0;
    for (int a = 1; a <= s.natom; ++a) nltmax = std::max(nltmax, s.nlt(a));
    std::vector<cplx> l1(static_cast<std::size_t>(nltmax * s.natom * nk)), l2(l1);
    auto at = [&](int lm, int a, int k) { return static_cast<std::size_t>((lm - 1) + nltmax * ((a - 1) + s.natom * (k - 1))); };

    for (const SpinSlot& slot : spin_slots(s.nspin, s.norbs)) {
        const int s1 = slot.s1, s2 = slot.s2;  // k+q side, k side
        // A slot's records are all loaded before the state loops, so no band causes another read.
        for (int a = 1; a <= s.natom; ++a)
            for (int k = 1; k <= nk; ++k)
                for (int kp = 1; kp <= nk; ++kp) {
                    auto& v = block(a, k, kp);
                    v.resize(static_cast<std::size_t>(radial.record_values()));
                    radial.read(radial_record(s, slot.number, a, k, kp), v);
                }
        for (int sigma : side_spins(s, s2))
            for (int nu = b.first(); nu <= b.last(); ++nu) {
                const int beta = (nu - 1) * s.nspin + sigma;
                // Both arrays are summed into below, so they must be cleared for each column
                // state.
                std::fill(l1.begin(), l1.end(), cplx());
                std::fill(l2.begin(), l2.end(), cplx());
                for (int k = 1; k <= nk; ++k)
                    for (int a = 1; a <= s.natom; ++a) {
                        if (s.lmax_tail(a) < 0 || !sums) continue;
                        const int nlb = s.nlb(a), nlt = s.nlt(a);
                        for (int kp = 1; kp <= nk; ++kp) {
                            // A record holds BB (nlb x nlb), TB (nlt x nlb), BT (nlb x nlt) and TT
                            // (nlt x nlt) end to end, by columns. With nlb = 4 and nlt = 9, TB
                            // starts at 16, BT at 52 and TT at 88, 169 values in all.
                            const auto& v = block(a, k, kp);
                            auto bb = [&](int i, int j) { return v[static_cast<std::size_t>((i - 1) + nlb * (j - 1))]; };
                            auto tb = [&](int i, int j) { return v[static_cast<std::size_t>(nlb * nlb + (i - 1) + nlt * (j - 1))]; };
                            auto bt = [&](int i, int j) {
                                return v[static_cast<std::size_t>(nlb * nlb + nlt * nlb + (i - 1) + nlb * (j - 1))];
                            };
                            auto tt = [&](int i, int j) {
                                return v[static_cast<std::size_t>(nlb * nlb + 2 * nlt * nlb + (i - 1) + nlt * (j - 1))];
                            };
                            for (int lq = 1; lq <= nlt; ++lq) {
                                const bool hq = s.head(harmonic_l(lq), a, kp);
                                const cplx A = hq ? (*st.head2)(lq, a, kp, s2, beta) : cplx();
                                const cplx T = (*st.tail2)(lq, a, kp, s2, beta);
                                for (int lm = 1; lm <= nlt; ++lm) {
                                    const bool h = s.head(harmonic_l(lm), a, k);
                                    cplx w = tt(lm, lq) * T;  // W4 - W2 into L2
                                    if (hq) w -= tb(lm, lq) * A;
                                    l2[at(lm, a, k)] += w;
                                    if (h) {  // W1 - W3 into L1
                                        cplx x = -bt(lm, lq) * T;
                                        if (hq) x += bb(lm, lq) * A;
                                        l1[at(lm, a, k)] += x;
                                    }
                                }
                            }
                        }
                    }
                for (int sp : side_spins(s, s1))
                    for (int nup = b.first(); nup <= b.last(); ++nup) {
                        if (!b.taken(nu, nup)) continue;
                        const int betap = (nup - 1) * s.nspin + sp;
                        cplx sum;
                        for (int k = 1; k <= nk; ++k)
                            for (int a = 1; a <= s.natom; ++a)
                                for (int lm = 1; lm <= s.nlt(a); ++lm) {
                                    if (s.head(harmonic_l(lm), a, k))
                                        sum += std::conj((*st.head1)(lm, a, k, s1, betap)) * l1[at(lm, a, k)];
                                    sum += std::conj((*st.tail1)(lm, a, k, s1, betap)) * l2[at(lm, a, k)];
                                }
                        m(betap, beta) += sum;
                    }
            }
    }
}

void PLZ_PHASES(const SphereShape& s, const PairBands& b, const numkernels::PlaneWaveBox& box, int nplw,
                std::span<const cplx> dvint, const PlaneWaveTable& pwq, const PlaneWaveTable& pwk, int ngm,
                PairMatrix& m) {
    // A last plane wave of -1 means an empty interstitial list: the matrix keeps its sphere part
    // unchanged.
    if (nplw == -1) return;
    const auto column = static_cast<std::size_t>(nplw + 1);
    if (dvint.size() < column * static_cast<std::size_t>(s.nspin * s.norbs))
        engine::stop_in("PLZ_PHASES", {"The interstitial perturbation holds fewer than " + std::to_string(nplw + 1) +
                                       " plane waves per spin slot."});
    if (ngm >= 0 && (pwq.last < ngm || pwk.last < ngm))
        engine::stop_in("PLZ_PHASES", {"The plane-wave coefficients of the band states end below term " +
                                       std::to_string(ngm) + "."});
    std::vector<cplx> t1(static_cast<std::size_t>(std::max(ngm + 1, 0))), t2(t1);
    for (const SpinSlot& slot : spin_slots(s.nspin, s.norbs)) {
        const int s1 = slot.s1, s2 = slot.s2;
        // The potential side of a spin-flip slot carries the opposite sign
        // of the density side: -sqrt 2 for (1, 2), +sqrt 2 for (2, 1).
        const double h = s1 == s2 ? 1.0 : -density_slot_factor(s1, s2);
        // Each slot owns nplw + 1 values. With nspin = 2, isb = 2 and s2 = 1 the column is (2 - 1)
        // * 2 + 1 - 1 = 2, so the slice starts at 2 (nplw + 1).
        const auto v = dvint.subspan(column * static_cast<std::size_t>((slot.isb - 1) * s.nspin + s2 - 1), column);
        if (ngm < 0) continue;
        for (int sp : side_spins(s, s1))
            for (int nup = b.first(); nup <= b.last(); ++nup) {
                const int betap = (nup - 1) * s.nspin + sp;
                // The row state is conjugated before the map, so t1 already carries the bra and
                // pwk enters the sum below unconjugated. The map is done once per row state,
                // outside the loop over column states.
                for (int g = 0; g <= ngm; ++g) t2[static_cast<std::size_t>(g)] = std::conj(pwq(g, s1, betap));
                numkernels::FFT_PLWMAP(box, v, t2, t1, "L", 0, ngm, 0, ngm);
                for (int sigma : side_spins(s, s2))
                    for (int nu = b.first(); nu <= b.last(); ++nu) {
                        if (!b.taken(nu, nup)) continue;
                        const int beta = (nu - 1) * s.nspin + sigma;
                        cplx sum;
                        for (int g = 0; g <= ngm; ++g) sum += t1[static_cast<std::size_t>(g)] * pwk(g, s2, beta);
                        m(betap, beta) += h * sum;
                    }
            }
    }
}

}  // namespace responsesums
