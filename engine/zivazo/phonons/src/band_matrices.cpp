/*
 * Builds the band-by-band first-order matrices of one displacement component for one energy panel:
 * A from the one-centre blocks and B from the overlaps. The expansion coefficients of the states
 * are first contracted with those blocks and overlaps, which does not involve the component; the
 * result is then multiplied with the component's site terms. A caller that needs several
 * components can make the projections once and pass them to the first PHN_D1BAND, while the second
 * makes them anew on each call. Both steps need the same input, because mode, panel and band
 * window decide which entries are filled.
 */
#include "phonons/band_matrices.h"

#include "engine/run_stop.h"
#include "numkernels/complex_product.h"

#include <algorithm>
#include <array>
#include <cblas.h>
#include <cmath>

namespace phonons {

namespace {

// The tail harmonics' extent of the cell: the most of any atom.
int most_tails(const responsesums::SphereShape& s) {
    // This extent is the common row length of the arrays below. An atom with fewer harmonics
    // leaves its last rows at zero, so products over the full length gain nothing from them.
    int nltx = 0;
    for (int t = 1; t <= s.natom; ++t) nltx = std::max(nltx, s.nlt(t));
    return nltx;
}

// Spin indices of the states whose coefficients are projected in a slot. With norbs = 1 that is
// the single spin s2; otherwise both, which counts on nspin = 2 because a state's number is (b -
// 1) * nspin + sp.
std::vector<int> own_spins(const responsesums::SphereShape& s, const responsesums::SpinSlot& slot) {
    return s.norbs == 1 ? std::vector<int>{slot.s2} : std::vector<int>{1, 2};
}

// The same choice for the states on the site terms' side, which take the slot's spin s1 when norbs
// = 1.
std::vector<int> other_spins(const responsesums::SphereShape& s, const responsesums::SpinSlot& slot) {
    return s.norbs == 1 ? std::vector<int>{slot.s1} : std::vector<int>{1, 2};
}

}  // namespace

// Sums over kp and the harmonics, for each slot and state, into four vectors by (L, t, k): pj2 and
// pj1 from the one-centre blocks, oc2 and oc1 from the overlaps. Those numbered 2 use the
// coefficients as they are, those numbered 1 their conjugates with the two kappas exchanged. In
// mode 2 the result stays empty; PHN_D1BAND returns in that mode before it looks at it.
BandProjections band_projections(const BandMatrixInput& in, potpar::OneCentreRecords& nmt) {
    BandProjections pr;
    if (in.mode == 2) return pr;
    const responsesums::SphereShape& s = *in.shape;
    const int nst = s.nspin * (in.nbas + in.nbh);
    // Mode 5 fills only the bands nbfirst to nblast. The arrays still have room for the full set
    // of states, so a state's offset does not depend on the window, and states outside it stay
    // zero.
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    // The block sums feed only A. PHN_D1BAND adds to A under conditions no wider than these, so
    // when this is false the zeros left in pj1 and pj2 do not reach it.
    const bool projections = in.ipan == 1 || in.mode == 4 || in.mode == 5;
    const int nk = s.nkap;
    const int nltx = most_tails(s);
    // L runs fastest, then the atom, then kappa. With nltx = 9 and natom = 2, (L, t, k) = (3, 2,
    // 2) lies at 2 + 9 * (1 + 2 * 1) = 29. PHN_D1BAND repeats this layout, and the two must stay
    // alike.
    auto at = [&](int L, int t, int k) { return static_cast<std::size_t>((L - 1) + nltx * ((t - 1) + s.natom * (k - 1))); };
    const std::size_t size = static_cast<std::size_t>(nltx * s.natom * nk);
    const std::vector<responsesums::SpinSlot> slots = responsesums::spin_slots(s.nspin, s.norbs);
    pr.size = size;
    pr.nstates = nst;
    for (auto* v : {&pr.pj1, &pr.pj2, &pr.oc1, &pr.oc2}) v->assign(size * static_cast<std::size_t>(nst) * slots.size(), cplx());
    std::vector<potpar::OneCentreBlocks> blocks(static_cast<std::size_t>(s.natom * nk * nk));
    auto blk = [&](int t, int k, int kp) -> potpar::OneCentreBlocks& {
        return blocks[static_cast<std::size_t>((t - 1) + s.natom * ((k - 1) + nk * (kp - 1)))];
    };
    // Per atom: l and the head flags of each of its tail harmonics.
    std::vector<int> l_of(static_cast<std::size_t>(nltx) + 1);
    for (int L = 1; L <= nltx; ++L) l_of[static_cast<std::size_t>(L)] = responsesums::harmonic_l(L);
    std::vector<char> heads(size);
    for (int k = 1; k <= nk; ++k)
        for (int t = 1; t <= s.natom; ++t)
            for (int L = 1; L <= s.nlt(t); ++L) heads[at(L, t, k)] = s.head(l_of[static_cast<std::size_t>(L)], t, k) ? 1 : 0;
    // The one-centre overlaps of the slot's spin, the same for every band:
    // (TT, TH, HT) of (k, kp, l) and of (kp, k, l), by (L, t, k) and kp.
    std::vector<std::array<cplx, 3>> ov(size * static_cast<std::size_t>(nk)), ovr(ov.size());
    auto ov_at = [&](int L, int t, int k, int kp) { return at(L, t, k) + size * static_cast<std::size_t>(kp - 1); };
    using numkernels::times;
    for (std::size_t is = 0; is < slots.size(); ++is) {
        const responsesums::SpinSlot& slot = slots[is];
        const int s1 = slot.s1, s2 = slot.s2;
        // The blocks of this slot overwrite those of the slot before, so they must be loaded
        // before its states are summed. Both orders of (k, kp) are needed, since the conjugated
        // sums read (kp, k).
        for (int t = 1; t <= s.natom; ++t)
            for (int k = 1; k <= nk; ++k)
                for (int kp = 1; kp <= nk; ++kp) nmt.get(slot.isb - 1, slot.is - 1, t - 1, k - 1, kp - 1, blk(t, k, kp));
        // Overlaps join equal spins only. In a slot with s1 != s2 the tables keep what an earlier
        // slot left, and the same test in the sums below keeps them from being read.
        if (s1 == s2)
            for (int k = 1; k <= nk; ++k)
                for (int t = 1; t <= s.natom; ++t)
                    for (int L = 1; L <= s.nlt(t) && s.lmax_tail(t) >= 0; ++L)
                        for (int kp = 1; kp <= nk; ++kp) {
                            const int l = l_of[static_cast<std::size_t>(L)];
                            ov[ov_at(L, t, k, kp)] = in.overlaps(k, kp, l, s.sort(t), s2);
                            ovr[ov_at(L, t, k, kp)] = in.overlaps(kp, k, l, s.sort(t), s2);
                        }
        for (int sp : own_spins(s, slot))
            for (int b1 = first; b1 <= last; ++b1) {
                // Spin runs fastest in the state number: with nspin = 2, band 3 and spin 1 give i
                // = 2 * 2 + 1 = 5.
                const int i = (b1 - 1) * s.nspin + sp;
                const std::size_t row = pr.row(is, i);
                cplx* pj1 = pr.pj1.data() + row;
                cplx* pj2 = pr.pj2.data() + row;
                cplx* oc1 = pr.oc1.data() + row;
                cplx* oc2 = pr.oc2.data() + row;
                // The sums below in the order of the plain loops, each
                // product with the operations of std::complex's operator*.
                for (int k = 1; k <= nk; ++k)
                    for (int t = 1; t <= s.natom; ++t) {
                        const int lt = s.lmax_tail(t), nl = s.nlt(t);
                        // A negative tail cut-off means the atom has no tail expansion; its
                        // entries then stay zero.
                        for (int L = 1; L <= nl && lt >= 0; ++L) {
                            cplx p2, p1, o2, o1;
                            for (int kp = 1; kp <= nk; ++kp) {
                                const cplx* t2 = &in.tail2->v[in.tail2->index(1, t, kp, s2, i)];
                                const cplx* t1 = &in.tail1->v[in.tail1->index(1, t, kp, s1, i)];
                                // The head pointers are made by offset, without forming a
                                // reference to an element, and are read only where hd is set.
                                const cplx* h2 = in.head2->v.data() + in.head2->index(1, t, kp, s2, i);
                                const cplx* h1 = in.head1->v.data() + in.head1->index(1, t, kp, s1, i);
                                const char* hd = &heads[at(1, t, kp)];
                                if (projections) {
                                    const potpar::OneCentreBlocks& bk = blk(t, k, kp);
                                    const potpar::OneCentreBlocks& bkp = blk(t, kp, k);
                                    // JJ(L, L2) and JH(L, L2) along L2, HJ(L2, L) and JJ(L2, L) down L2.
                                    const cplx* jj = bk.jj.data() + (L - 1);
                                    // The blocks are stored by columns, so a step along L2 is nt
                                    // elements: with nt = 9, JH(2, 3) lies at 1 + 9 * 2 = 19. The
                                    // exchanged blocks are read down column L in steps of one,
                                    // which gives the transposed element without a copy.
                                    const cplx* jh = bk.jh.data() + (L - 1);
                                    const cplx* jjr = bkp.jj.data() + static_cast<std::size_t>(bkp.nt) * static_cast<std::size_t>(L - 1);
                                    const cplx* hjr = bkp.hj.data() + static_cast<std::size_t>(bkp.nb) * static_cast<std::size_t>(L - 1);
                                    const std::size_t njj = static_cast<std::size_t>(bk.nt), njh = static_cast<std::size_t>(bk.nt);
                                    for (int L2 = 1; L2 <= nl; ++L2) {
                                        const std::size_t c = static_cast<std::size_t>(L2 - 1);
                                        p2 += times(jj[njj * c], t2[c]);
                                        p1 += times(jjr[c], std::conj(t1[c]));
                                        if (hd[c]) {
                                            // Heads enter with the sign opposite to the tails,
                                            // here and in the overlap sums.
                                            p2 -= times(jh[njh * c], h2[c]);
                                            p1 -= times(hjr[c], std::conj(h1[c]));
                                        }
                                    }
                                }
                                if (s1 == s2) {
                                    const std::array<cplx, 3>& o = ov[ov_at(L, t, k, kp)];
                                    const std::array<cplx, 3>& orv = ovr[ov_at(L, t, k, kp)];
                                    // The overlap couples a harmonic only with itself, so one
                                    // coefficient per kp is enough where the blocks need a sum
                                    // over L2.
                                    const std::size_t c = static_cast<std::size_t>(L - 1);
                                    o2 += times(o[0], t2[c]);
                                    o1 += times(orv[0], std::conj(t1[c]));
                                    if (hd[c]) {
                                        o2 -= times(o[1], h2[c]);
                                        // With k and kp exchanged the head stands on the left,
                                        // hence the HT entry here and the TH entry in o2.
                                        o1 -= times(orv[2], std::conj(h1[c]));
                                    }
                                }
                            }
                            pj2[at(L, t, k)] = p2;
                            pj1[at(L, t, k)] = p1;
                            oc2[at(L, t, k)] = o2;
                            oc1[at(L, t, k)] = o1;
                        }
                    }
            }
    }
    return pr;
}

// Forms the matrices of component ipol by three matrix products per spin slot. A pair of states
// gets two parts: g2, from the conjugated site terms of -ipol, goes to (j, i), and g3, from the
// plain site terms of ipol, goes to (i, j). In mode 2 A and B are left untouched.
void PHN_D1BAND(int ipol, const BandMatrixInput& in, const BandProjections& pr, const SiteTerms& d1,
                responsesums::PairMatrix& A, responsesums::PairMatrix& B) {
    if (in.mode == 2) return;
    const responsesums::SphereShape& s = *in.shape;
    const int nst = s.nspin * (in.nbas + in.nbh);
    // The projections are addressed by state number, so a set of another size would be read at
    // wrong offsets.
    if (pr.nstates != nst) engine::stop_in("PHN_D1BAND", {"The band projections were made for another panel."});
    A.resize(nst);
    B.resize(nst);
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    // An empty window must leave here: with no states the leading dimension nj of the products
    // would be 0, which BLAS does not accept.
    if (last < first) return;
    // The sign (-1)^ipol that goes with conjugating a spherical component into its opposite. In
    // C++ -1 % 2 is -1, so comparing with 0 gives S = -1 for ipol = -1 as well as for ipol = 1.
    const double S = (ipol % 2 == 0) ? 1.0 : -1.0;
    const int nk = s.nkap;
    const int nltx = most_tails(s);
    const int nx = static_cast<int>(pr.size);
    auto at = [&](int L, int t, int k) { return static_cast<std::size_t>((L - 1) + nltx * ((t - 1) + s.natom * (k - 1))); };
    std::vector<int> l_of(static_cast<std::size_t>(nltx) + 1);
    for (int L = 1; L <= nltx; ++L) l_of[static_cast<std::size_t>(L)] = responsesums::harmonic_l(L);
    const std::vector<responsesums::SpinSlot> slots = responsesums::spin_slots(s.nspin, s.norbs);
    const std::size_t rows = pr.size;
    for (std::size_t is = 0; is < slots.size(); ++is) {
        const responsesums::SpinSlot& slot = slots[is];
        const int s1 = slot.s1, s2 = slot.s2;
        // The slot's states: i on the projections' side, j on the site terms'.
        std::vector<int> own, other;
        for (int sp : own_spins(s, slot))
            for (int b = first; b <= last; ++b) own.push_back((b - 1) * s.nspin + sp);
        for (int sp : other_spins(s, slot))
            for (int b = first; b <= last; ++b) other.push_back((b - 1) * s.nspin + sp);
        const int ni = static_cast<int>(own.size()), nj = static_cast<int>(other.size());
        // Twice the states: columns 0 to ni - 1 hold the part for A and columns ni to 2 ni - 1 the
        // part for B, so one product serves both matrices.
        const std::size_t wi = static_cast<std::size_t>(2 * ni), wj = static_cast<std::size_t>(nj);
        // Columns by state, rows (L, t, kappa) in the projections' layout:
        // [pj2 | oc2], [pj1 | oc1] and the heads [eps h | h] of the states i
        // (zero where a pair has no head term: complex eps, no head, or
        // unequal spins); the site terms a2, a3 and a1 of the states j.
        std::vector<cplx> hamilton(rows * wi), ket(rows * wi), heads(rows * wi);
        std::vector<cplx> a2(rows * wj), a3(rows * wj), a1(rows * wj);
        for (int c = 0; c < ni; ++c) {
            const int i = own[static_cast<std::size_t>(c)];
            const std::size_t row = pr.row(is, i);
            const std::size_t h = rows * static_cast<std::size_t>(c), o = rows * static_cast<std::size_t>(c + ni);
            std::copy_n(pr.pj2.data() + row, rows, hamilton.data() + h);
            std::copy_n(pr.oc2.data() + row, rows, hamilton.data() + o);
            std::copy_n(pr.pj1.data() + row, rows, ket.data() + h);
            std::copy_n(pr.oc1.data() + row, rows, ket.data() + o);
            if (s1 != s2) continue;
            for (int k = 1; k <= nk; ++k) {
                const cplx eps = in.ekap[static_cast<std::size_t>(k - 1)];
                if (eps.imag() != 0.0) continue;
                for (int t = 1; t <= s.natom; ++t) {
                    if (s.lmax_tail(t) < 0) continue;
                    const std::size_t h2 = in.head2->index(1, t, k, s2, i);
                    for (int L = 1; L <= s.nlt(t); ++L) {
                        if (!s.head(l_of[static_cast<std::size_t>(L)], t, k)) continue;
                        const cplx v = in.head2->v[h2 + static_cast<std::size_t>(L - 1)];
                        heads[h + at(L, t, k)] = v * eps;
                        heads[o + at(L, t, k)] = v;
                    }
                }
            }
        }
        for (int c = 0; c < nj; ++c) {
            const int j = other[static_cast<std::size_t>(c)];
            const std::size_t col = rows * static_cast<std::size_t>(c);
            for (int k = 1; k <= nk; ++k) {
                // The conditions for a1 match those for the head columns above, so a head row is
                // filled on both sides or on neither.
                const bool real = in.ekap[static_cast<std::size_t>(k - 1)].imag() == 0.0;
                for (int t = 1; t <= s.natom; ++t) {
                    if (s.lmax_tail(t) < 0) continue;
                    // a2 is conjugated in its product and so is taken at -ipol; a3 enters
                    // unconjugated and is taken at ipol.
                    const cplx* a2s = &d1.t2[d1.index(d1.nlt, 1, t, k, s1, j, -ipol)];
                    const cplx* a3s = &d1.t3[d1.index(d1.nlt, 1, t, k, s2, j, ipol)];
                    // The head site terms have their own row extent, nlb. Only the offset is
                    // formed here; an element is read just for harmonics that have a head.
                    const std::size_t a1s = d1.index(d1.nlb, 1, t, k, s1, j, -ipol);
                    for (int L = 1; L <= s.nlt(t); ++L) {
                        const std::size_t x = col + at(L, t, k), c1 = static_cast<std::size_t>(L - 1);
                        a2[x] = a2s[c1];
                        a3[x] = a3s[c1];
                        if (real && s1 == s2 && s.head(l_of[static_cast<std::size_t>(L)], t, k)) a1[x] = d1.t1[a1s + c1];
                    }
                }
            }
        }
        // g2 = a2^H [pj2 | oc2] - a1^H [eps h | h], g3 = a3^T [pj1 | oc1].
        std::vector<cplx> g2(wj * wi), g3(wj * wi);
        const cplx one(1.0, 0.0), minus(-1.0, 0.0), zero(0.0, 0.0);
        cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nj, 2 * ni, nx, &one, a2.data(), nx, hamilton.data(), nx,
                    &zero, g2.data(), nj);
        // Here beta is 1, which adds to the g2 that the call above set with beta 0, so the two
        // calls cannot change places.
        cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nj, 2 * ni, nx, &minus, a1.data(), nx, heads.data(), nx,
                    &one, g2.data(), nj);
        // Transposed without conjugation: a3 is used as it stands, and pj1 and oc1 were already
        // built from conjugated coefficients.
        cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, nj, 2 * ni, nx, &one, a3.data(), nx, ket.data(), nx, &zero,
                    g3.data(), nj);
        for (int c = 0; c < ni; ++c) {
            const int i = own[static_cast<std::size_t>(c)];
            const int b1 = (i - 1) / s.nspin + 1;
            for (int r = 0; r < nj; ++r) {
                const int j = other[static_cast<std::size_t>(r)];
                const int b2 = (j - 1) / s.nspin + 1;
                // In panel 1 outside modes 4 and 5, A is limited to pairs that join the two band
                // ranges. With nblast1 = 4 and nbfirst1 = 3, (2, 5) and (5, 2) pass, while (1, 2)
                // and (5, 6) do not. The test is symmetric in b1 and b2.
                const bool full = in.mode == 4 || in.mode == 5 ||
                                  (in.ipan == 1 && ((b1 <= in.nblast1 && b2 >= in.nbfirst1) ||
                                                    (b1 >= in.nbfirst1 && b2 <= in.nblast1)));
                const std::size_t h = static_cast<std::size_t>(r) + wj * static_cast<std::size_t>(c);
                const std::size_t o = static_cast<std::size_t>(r) + wj * static_cast<std::size_t>(c + ni);
                if (full) {
                    // Added, not set: an element can receive g2 from one pair and g3 from the
                    // exchanged pair, and later slots may add more.
                    A(j, i) += S * g2[h];
                    A(i, j) += g3[h];
                }
                B(j, i) += S * g2[o];
                B(i, j) += g3[o];
            }
        }
    }
}

void PHN_D1BAND(int ipol, const BandMatrixInput& in, potpar::OneCentreRecords& nmt, const SiteTerms& d1,
                responsesums::PairMatrix& a, responsesums::PairMatrix& b) {
    if (in.mode == 2) return;
    // The projections live only for this call, so another component reads the one-centre records
    // again.
    PHN_D1BAND(ipol, in, band_projections(in, nmt), d1, a, b);
}

}  // namespace phonons
