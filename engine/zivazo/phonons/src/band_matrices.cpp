#include "phonons/band_matrices.h"

#include <cmath>

namespace phonons {

void PHN_D1BAND(int ipol, const BandMatrixInput& in, potpar::OneCentreRecords& nmt, const SiteTerms& d1,
                responsesums::PairMatrix& A, responsesums::PairMatrix& B) {
    if (in.mode == 2) return;
    const responsesums::SphereShape& s = *in.shape;
    const int nst = s.nspin * (in.nbas + in.nbh);
    A.resize(nst);
    B.resize(nst);
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    const double S = (ipol % 2 == 0) ? 1.0 : -1.0;
    const bool projections = in.ipan == 1 || in.mode == 4 || in.mode == 5;
    const int nk = s.nkap;
    int nltx = 0;
    for (int t = 1; t <= s.natom; ++t) nltx = std::max(nltx, s.nlt(t));
    auto at = [&](int L, int t, int k) { return static_cast<std::size_t>((L - 1) + nltx * ((t - 1) + s.natom * (k - 1))); };
    const std::size_t size = static_cast<std::size_t>(nltx * s.natom * nk);
    std::vector<cplx> pj1(size), pj2(size), oc1(size), oc2(size);
    std::vector<potpar::OneCentreBlocks> blocks(static_cast<std::size_t>(s.natom * nk * nk));
    auto blk = [&](int t, int k, int kp) -> potpar::OneCentreBlocks& {
        return blocks[static_cast<std::size_t>((t - 1) + s.natom * ((k - 1) + nk * (kp - 1)))];
    };
    for (const auto& slot : responsesums::spin_slots(s.nspin, s.norbs)) {
        const int s1 = slot.s1, s2 = slot.s2;
        for (int t = 1; t <= s.natom; ++t)
            for (int k = 1; k <= nk; ++k)
                for (int kp = 1; kp <= nk; ++kp) nmt.get(slot.isb - 1, slot.is - 1, t - 1, k - 1, kp - 1, blk(t, k, kp));
        const std::vector<int> own = s.norbs == 1 ? std::vector<int>{s2} : std::vector<int>{1, 2};
        const std::vector<int> other = s.norbs == 1 ? std::vector<int>{s1} : std::vector<int>{1, 2};
        for (int sp : own)
            for (int b1 = first; b1 <= last; ++b1) {
                const int i = (b1 - 1) * s.nspin + sp;
                std::fill(pj1.begin(), pj1.end(), cplx());
                std::fill(pj2.begin(), pj2.end(), cplx());
                std::fill(oc1.begin(), oc1.end(), cplx());
                std::fill(oc2.begin(), oc2.end(), cplx());
                for (int k = 1; k <= nk; ++k)
                    for (int t = 1; t <= s.natom; ++t) {
                        const int lt = s.lmax_tail(t), sort = s.sort(t);
                        for (int L = 1; L <= s.nlt(t) && lt >= 0; ++L) {
                            const int l = responsesums::harmonic_l(L);
                            cplx p2, p1, o2, o1;
                            for (int kp = 1; kp <= nk; ++kp) {
                                if (projections) {
                                    auto& bk = blk(t, k, kp);
                                    auto& bkp = blk(t, kp, k);
                                    for (int L2 = 1; L2 <= s.nlt(t); ++L2) {
                                        const int l2 = responsesums::harmonic_l(L2);
                                        p2 += bk.JJ(L - 1, L2 - 1) * (*in.tail2)(L2, t, kp, s2, i);
                                        p1 += bkp.JJ(L2 - 1, L - 1) * std::conj((*in.tail1)(L2, t, kp, s1, i));
                                        if (s.head(l2, t, kp)) {
                                            p2 -= bk.JH(L - 1, L2 - 1) * (*in.head2)(L2, t, kp, s2, i);
                                            p1 -= bkp.HJ(L2 - 1, L - 1) * std::conj((*in.head1)(L2, t, kp, s1, i));
                                        }
                                    }
                                }
                                if (s1 == s2) {
                                    const auto ov = in.overlaps(k, kp, l, sort, s2);
                                    const auto ovr = in.overlaps(kp, k, l, sort, s2);
                                    o2 += ov[0] * (*in.tail2)(L, t, kp, s2, i);
                                    o1 += ovr[0] * std::conj((*in.tail1)(L, t, kp, s1, i));
                                    if (s.head(l, t, kp)) {
                                        o2 -= ov[1] * (*in.head2)(L, t, kp, s2, i);
                                        o1 -= ovr[2] * std::conj((*in.head1)(L, t, kp, s1, i));
                                    }
                                }
                            }
                            pj2[at(L, t, k)] = p2;
                            pj1[at(L, t, k)] = p1;
                            oc2[at(L, t, k)] = o2;
                            oc1[at(L, t, k)] = o1;
                        }
                    }
                for (int spp : other)
                    for (int b2 = first; b2 <= last; ++b2) {
                        const int j = (b2 - 1) * s.nspin + spp;
                        const bool full = in.mode == 4 || in.mode == 5 ||
                                          (in.ipan == 1 && ((b1 <= in.nblast1 && b2 >= in.nbfirst1) ||
                                                            (b1 >= in.nbfirst1 && b2 <= in.nblast1)));
                        for (int k = 1; k <= nk; ++k) {
                            const cplx eps = in.ekap[static_cast<std::size_t>(k - 1)];
                            for (int t = 1; t <= s.natom; ++t)
                                for (int L = 1; L <= s.nlt(t) && s.lmax_tail(t) >= 0; ++L) {
                                    const int l = responsesums::harmonic_l(L);
                                    const bool R = eps.imag() == 0.0 && s.head(l, t, k) && s1 == s2;
                                    const cplx a2 = d1.t2[d1.index(d1.nlt, L, t, k, s1, j, -ipol)];
                                    const cplx a3 = d1.t3[d1.index(d1.nlt, L, t, k, s2, j, ipol)];
                                    const cplx a1 = R ? d1.t1[d1.index(d1.nlb, L, t, k, s1, j, -ipol)] : cplx();
                                    const cplx h = (*in.head2)(R ? L : 1, t, k, s2, i);
                                    if (full) {
                                        A(j, i) += S * pj2[at(L, t, k)] * std::conj(a2);
                                        A(i, j) += a3 * pj1[at(L, t, k)];
                                        if (R) A(j, i) -= S * h * std::conj(a1) * eps;
                                    }
                                    B(j, i) += S * oc2[at(L, t, k)] * std::conj(a2);
                                    B(i, j) += a3 * oc1[at(L, t, k)];
                                    if (R) B(j, i) -= S * h * std::conj(a1);
                                }
                        }
                    }
            }
    }
}

}  // namespace phonons
