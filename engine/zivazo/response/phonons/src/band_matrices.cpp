/*
 * Builds the first-order change of a panel's band matrices for one displacement component: A
 * collects the Hamiltonian side and B the overlap side. band_projections first contracts the
 * one-centre records and overlaps with the states' head and tail coefficients, which needs no
 * knowledge of the displacement. PHN_D1BAND then multiplies those projections with the site terms
 * of the displaced atom, slot by slot over the spin pairs, and adds the products into both
 * triangles. The two steps share one row layout (L, atom, kappa) and one state numbering, so they
 * must be given the same panel input. Mode 2 does no work in either step.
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
    // Taking the largest extent gives every atom equally many rows, so (L, atom, kappa) has a
    // fixed stride. Atoms with fewer harmonics leave their surplus rows zero. Without atoms the
    // result is 0.
    int nltx = 0;
    for (int t = 1; t <= s.natom; ++t) nltx = std::max(nltx, s.nlt(t));
    return nltx;
}

// The distance between the columns of one spin's states in a coefficient
// table: nspin states of the whole table.
int table_stride(const responsesums::CoefficientTable& c, int nspin) {
    // The stride is measured from the table's own index function, so it follows the table's
    // layout. With nspin 2 it is the distance from state 1 to state 3, the next state of the same
    // spin, and serves as the leading dimension in the BLAS calls.
    return static_cast<int>(c.index(1, 1, 1, 1, 1 + nspin) - c.index(1, 1, 1, 1, 1));
}

// Spins of the states on the projections' side. With norbs 1 a state has one spin and must match
// the slot's second label; otherwise the states of both labels enter every slot.
std::vector<int> own_spins(const responsesums::SphereShape& s, const responsesums::SpinSlot& slot) {
    return s.norbs == 1 ? std::vector<int>{slot.s2} : std::vector<int>{1, 2};
}

// Spins of the states on the site terms' side, the counterpart of own_spins: with norbs 1 it is
// the slot's first label, so a slot with s1 different from s2 couples states of opposite spin.
std::vector<int> other_spins(const responsesums::SphereShape& s, const responsesums::SpinSlot& slot) {
    return s.norbs == 1 ? std::vector<int>{slot.s1} : std::vector<int>{1, 2};
}

}  // namespace

// Fills four arrays by (row, state, slot): pj2 and pj1 from the non-muffin-tin blocks, oc2 and oc1
// from the one-centre overlaps. The index 2 arrays use coefficient set 2 as it stands; the index 1
// arrays end up built from the conjugate of set 1. None of this depends on ipol or on the site
// terms, so one result serves several perturbations of the panel.
BandProjections band_projections(const BandMatrixInput& in, potpar::OneCentreRecords& nmt) {
    BandProjections pr;
    if (in.mode == 2) return pr;
    const responsesums::SphereShape& s = *in.shape;
    const int nst = s.nspin * (in.nbas + in.nbh);
    // Mode 5 works on the window nbfirst..nblast only, other modes on all nbas + nbh bands. The
    // arrays are still sized for all states, so a state keeps its number in either case.
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    // Elsewhere pj1 and pj2 stay zero. This matches PHN_D1BAND, which adds to A only in modes 4
    // and 5 or on panel 1; the two conditions must be changed together.
    const bool projections = in.ipan == 1 || in.mode == 4 || in.mode == 5;
    const int nk = s.nkap;
    const int nltx = most_tails(s);
    // Row of (L, atom, kappa) from 0, L fastest. With nltx 9 and two atoms, (3, 2, 1) gives 2 + 9
    // = 11 and (3, 2, 2) gives 2 + 9 (1 + 2) = 29. PHN_D1BAND repeats this formula and has to
    // agree with it.
    auto at = [&](int L, int t, int k) { return static_cast<std::size_t>((L - 1) + nltx * ((t - 1) + s.natom * (k - 1))); };
    const std::size_t size = static_cast<std::size_t>(nltx * s.natom * nk);
    const std::vector<responsesums::SpinSlot> slots = responsesums::spin_slots(s.nspin, s.norbs);
    pr.size = size;
    pr.nstates = nst;
    // The zeros matter: the sums below accumulate over kp, and atoms without tails, bands outside
    // the range and slots of unequal spins are passed over and must count as nothing.
    for (auto* v : {&pr.pj1, &pr.pj2, &pr.oc1, &pr.oc2}) v->assign(size * static_cast<std::size_t>(nst) * slots.size(), cplx());
    std::vector<potpar::OneCentreBlocks> blocks(static_cast<std::size_t>(s.natom * nk * nk));
    auto blk = [&](int t, int k, int kp) -> potpar::OneCentreBlocks& {
        return blocks[static_cast<std::size_t>((t - 1) + s.natom * ((k - 1) + nk * (kp - 1)))];
    };
    // Per atom: l and the head flags of each of its tail harmonics.
    std::vector<int> l_of(static_cast<std::size_t>(nltx) + 1);
    for (int L = 1; L <= nltx; ++L) l_of[static_cast<std::size_t>(L)] = responsesums::harmonic_l(L);
    std::vector<char> heads(size);
    // The flags depend on the kappa of the head, so each kappa has its own set. Rows beyond an
    // atom's own harmonics stay 0.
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
        // The blocks are reloaded for each slot, and the labels, counted from 1 here, are passed
        // counted from 0. Both orders (k, kp) and (kp, k) are needed below, so the whole square is
        // read before any band is touched.
        for (int t = 1; t <= s.natom; ++t)
            for (int k = 1; k <= nk; ++k)
                for (int kp = 1; kp <= nk; ++kp) nmt.get(slot.isb - 1, slot.is - 1, t - 1, k - 1, kp - 1, blk(t, k, kp));
        // Slots of unequal spins have no one-centre part. The values of an earlier slot then
        // remain in ov and ovr, which is harmless because the loop that reads them is left under
        // the same condition.
        if (s1 == s2)
            for (int k = 1; k <= nk; ++k)
                for (int t = 1; t <= s.natom; ++t)
                    for (int L = 1; L <= s.nlt(t) && s.lmax_tail(t) >= 0; ++L)
                        for (int kp = 1; kp <= nk; ++kp) {
                            const int l = l_of[static_cast<std::size_t>(L)];
                            ov[ov_at(L, t, k, kp)] = in.overlaps(k, kp, l, s.sort(t), s2);
                            ovr[ov_at(L, t, k, kp)] = in.overlaps(kp, k, l, s.sort(t), s2);
                        }
        if (last < first) continue;
        const int nb1 = last - first + 1;
        for (int sp : own_spins(s, slot)) {
            // First state of this spin in the band range: with first = 4, nspin = 2 and sp = 2 it
            // is 3 * 2 + 2 = 8. The following columns are states 10, 12 and so on.
            const int i0 = (first - 1) * s.nspin + sp;
            const std::size_t row0 = pr.row(is, i0);
            // The states of one spin lie nspin apart, in the tables and in the projections.
            const int ldp = static_cast<int>(size) * s.nspin;
            for (int k = 1; k <= nk; ++k)
                for (int t = 1; t <= s.natom; ++t) {
                    const int lt = s.lmax_tail(t), nl = s.nlt(t);
                    if (lt < 0 || nl <= 0) continue;
                    cplx* pj2 = pr.pj2.data() + row0 + at(1, t, k);
                    cplx* pj1 = pr.pj1.data() + row0 + at(1, t, k);
                    cplx* oc2 = pr.oc2.data() + row0 + at(1, t, k);
                    cplx* oc1 = pr.oc1.data() + row0 + at(1, t, k);
                    // kappa k labels the projection and kp the coefficients, so each kp adds its
                    // share to the same rows. The head flags are therefore taken at kp, not at k.
                    for (int kp = 1; kp <= nk; ++kp) {
                        const cplx* t2 = &in.tail2->v[in.tail2->index(1, t, kp, s2, i0)];
                        const cplx* t1 = &in.tail1->v[in.tail1->index(1, t, kp, s1, i0)];
                        const cplx* h2 = in.head2->v.data() + in.head2->index(1, t, kp, s2, i0);
                        const cplx* h1 = in.head1->v.data() + in.head1->index(1, t, kp, s1, i0);
                        const int ld2 = table_stride(*in.tail2, s.nspin), ld1 = table_stride(*in.tail1, s.nspin);
                        const int lh2 = table_stride(*in.head2, s.nspin), lh1 = table_stride(*in.head1, s.nspin);
                        const char* hd = &heads[at(1, t, kp)];
                        // The heads of (t, kp) run to nh; the others take no part.
                        int nh = 0;
                        // nh is the position of the last head, not the number of heads. If l = 0
                        // and l = 2 have heads but l = 1 has none, nh is 9 and columns 2 to 4 are
                        // left zero in the masked copies.
                        for (int c = 0; c < nl; ++c)
                            if (hd[c]) nh = c + 1;
                        if (projections) {
                            const potpar::OneCentreBlocks& bk = blk(t, k, kp);
                            const potpar::OneCentreBlocks& bkp = blk(t, kp, k);
                            // pj2 = JJ t2 - JH h2 and conj(pj1) = JJ'^H t1 - HJ'^H h1, JJ' and
                            // HJ' the blocks of (kp, k), the heads' columns (rows) masked.
                            const cplx one(1.0, 0.0), minus(-1.0, 0.0);
                            // Both products add to their targets (beta is one), which carries the
                            // sum over kp. ldp steps over the states of the other spin, so one
                            // call handles all bands of this spin.
                            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nl, nb1, nl, &one, bk.jj.data(), bk.nt, t2,
                                        ld2, &one, pj2, ldp);
                            cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nl, nb1, nl, &one, bkp.jj.data(), bkp.nt,
                                        t1, ld1, &one, pj1, ldp);
                            if (nh > 0) {
                                // The copies are zero where a harmonic has no head, so whatever
                                // the head tables or blocks hold there cannot enter. They keep the
                                // leading dimensions of the source blocks, though only nl tail and
                                // nh head entries are used.
                                std::vector<cplx> jh(static_cast<std::size_t>(bk.nt) * static_cast<std::size_t>(nh));
                                std::vector<cplx> hj(static_cast<std::size_t>(bkp.nb) * static_cast<std::size_t>(nl));
                                for (int c = 0; c < nh; ++c)
                                    if (hd[c])
                                        for (int r = 0; r < nl; ++r) {
                                            jh[static_cast<std::size_t>(r + bk.nt * c)] = bk.jh[static_cast<std::size_t>(r + bk.nt * c)];
                                            hj[static_cast<std::size_t>(c + bkp.nb * r)] = bkp.hj[static_cast<std::size_t>(c + bkp.nb * r)];
                                        }
                                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nl, nb1, nh, &minus, jh.data(), bk.nt, h2,
                                            lh2, &one, pj2, ldp);
                                cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nl, nb1, nh, &minus, hj.data(), bkp.nb,
                                            h1, lh1, &one, pj1, ldp);
                            }
                        }
                        if (s1 != s2) continue;
                        // The overlaps depend on l alone, so this part is diagonal in L and needs
                        // no matrix product: oc2 gains TT t2 - TH h2. oc1 uses the overlaps of
                        // (kp, k) with conjugated coefficients, so unlike pj1 it is already in its
                        // final form and must not be conjugated at the end.
                        for (int L = 1; L <= nl; ++L) {
                            const std::array<cplx, 3>& o = ov[ov_at(L, t, k, kp)];
                            const std::array<cplx, 3>& orv = ovr[ov_at(L, t, k, kp)];
                            const std::size_t c = static_cast<std::size_t>(L - 1);
                            const bool head = hd[c] != 0;
                            for (int n = 0; n < nb1; ++n) {
                                const std::size_t x = c + static_cast<std::size_t>(ldp) * static_cast<std::size_t>(n);
                                oc2[x] += times(o[0], t2[c + static_cast<std::size_t>(ld2) * static_cast<std::size_t>(n)]);
                                oc1[x] += times(orv[0], std::conj(t1[c + static_cast<std::size_t>(ld1) * static_cast<std::size_t>(n)]));
                                if (head) {
                                    oc2[x] -= times(o[1], h2[c + static_cast<std::size_t>(lh2) * static_cast<std::size_t>(n)]);
                                    oc1[x] -= times(orv[2], std::conj(h1[c + static_cast<std::size_t>(lh1) * static_cast<std::size_t>(n)]));
                                }
                            }
                        }
                    }
                }
        }
    }
    // The Hamiltonian side's bra projections were summed conjugated.
    for (cplx& v : pr.pj1) v = std::conj(v);
    return pr;
}

// Adds the change for component ipol to A and B from finished projections. Each pair of states
// receives two contributions: the changed state j as the conjugated factor goes to (j, i), and as
// the unconjugated factor to (i, j).
void PHN_D1BAND(int ipol, const BandMatrixInput& in, const BandProjections& pr, const SiteTerms& d1,
                responsesums::PairMatrix& A, responsesums::PairMatrix& B) {
    if (in.mode == 2) return;
    const responsesums::SphereShape& s = *in.shape;
    const int nst = s.nspin * (in.nbas + in.nbh);
    // Only the state count is compared. The row count is also taken from pr, so the caller must
    // pass projections made from the same input.
    if (pr.nstates != nst) engine::stop_in("PHN_D1BAND", {"The band projections were made for another panel."});
    // Both matrices are sized before the test for an empty band range, so they fit the panel even
    // when nothing is added.
    A.resize(nst);
    B.resize(nst);
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    if (last < first) return;
    // Conjugating a spherical component turns mu into -mu with the factor (-1)^mu. For ipol = 1
    // the conjugated terms are therefore read at mu = -1 and get S = -1; for ipol = 0 they are
    // read at 0 with S = 1.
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
        // Twice the width: the first ni columns lead to A and the last ni to B, so a single
        // product yields both.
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
                // A tail energy with an imaginary part gives no head term. The rows stay zero, and
                // the same test on the site-term side keeps a1 zero there too.
                if (eps.imag() != 0.0) continue;
                for (int t = 1; t <= s.natom; ++t) {
                    if (s.lmax_tail(t) < 0) continue;
                    const std::size_t h2 = in.head2->index(1, t, k, s2, i);
                    for (int L = 1; L <= s.nlt(t); ++L) {
                        if (!s.head(l_of[static_cast<std::size_t>(L)], t, k)) continue;
                        const cplx v = in.head2->v[h2 + static_cast<std::size_t>(L - 1)];
                        // The same head coefficient enters the Hamiltonian half times the tail
                        // energy and the overlap half alone.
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
                const bool real = in.ekap[static_cast<std::size_t>(k - 1)].imag() == 0.0;
                for (int t = 1; t <= s.natom; ++t) {
                    if (s.lmax_tail(t) < 0) continue;
                    // t2 and t1 are taken at -ipol because they are conjugated in the product, t3
                    // at ipol because it is not. The spin labels follow the same split: s1 for the
                    // conjugated side, s2 for the other.
                    const cplx* a2s = &d1.t2[d1.index(d1.nlt, 1, t, k, s1, j, -ipol)];
                    const cplx* a3s = &d1.t3[d1.index(d1.nlt, 1, t, k, s2, j, ipol)];
                    const std::size_t a1s = d1.index(d1.nlb, 1, t, k, s1, j, -ipol);
                    for (int L = 1; L <= s.nlt(t); ++L) {
                        const std::size_t x = col + at(L, t, k), c1 = static_cast<std::size_t>(L - 1);
                        a2[x] = a2s[c1];
                        a3[x] = a3s[c1];
                        // t1 has only the heads' range of harmonics, a shorter one than the tails'
                        // where nlb is below nlt, so the head test also keeps the read inside its
                        // column.
                        if (real && s1 == s2 && s.head(l_of[static_cast<std::size_t>(L)], t, k)) a1[x] = d1.t1[a1s + c1];
                    }
                }
            }
        }
        // g2 = a2^H [pj2 | oc2] - a1^H [eps h | h], g3 = a3^T [pj1 | oc1].
        std::vector<cplx> g2(wj * wi), g3(wj * wi);
        const cplx one(1.0, 0.0), minus(-1.0, 0.0), zero(0.0, 0.0);
        // This call must come first: its beta of zero sets g2, and the next call subtracts the
        // head part from it.
        cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nj, 2 * ni, nx, &one, a2.data(), nx, hamilton.data(), nx,
                    &zero, g2.data(), nj);
        cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nj, 2 * ni, nx, &minus, a1.data(), nx, heads.data(), nx,
                    &one, g2.data(), nj);
        // A plain transpose, since a3 enters unconjugated and the conjugate of the other state is
        // already contained in pj1 and oc1.
        cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, nj, 2 * ni, nx, &one, a3.data(), nx, ket.data(), nx, &zero,
                    g3.data(), nj);
        for (int c = 0; c < ni; ++c) {
            const int i = own[static_cast<std::size_t>(c)];
            // Band of a state: with nspin 2, states 5 and 6 both give band 3.
            const int b1 = (i - 1) / s.nspin + 1;
            for (int r = 0; r < nj; ++r) {
                const int j = other[static_cast<std::size_t>(r)];
                const int b2 = (j - 1) / s.nspin + 1;
                // Outside modes 4 and 5, A takes only pairs on panel 1 with one band up to nblast1
                // and the other from nbfirst1 on. With nbfirst1 = 4 and nblast1 = 6, bands (3, 4)
                // and (2, 8) pass, while (2, 3) and (7, 8) do not.
                const bool full = in.mode == 4 || in.mode == 5 ||
                                  (in.ipan == 1 && ((b1 <= in.nblast1 && b2 >= in.nbfirst1) ||
                                                    (b1 >= in.nbfirst1 && b2 <= in.nblast1)));
                const std::size_t h = static_cast<std::size_t>(r) + wj * static_cast<std::size_t>(c);
                const std::size_t o = static_cast<std::size_t>(r) + wj * static_cast<std::size_t>(c + ni);
                if (full) {
                    A(j, i) += S * g2[h];
                    A(i, j) += g3[h];
                }
                // B has no such restriction and is filled for every pair of the range. The sign S
                // belongs to g2 alone, because g3 was formed from the component ipol itself.
                B(j, i) += S * g2[o];
                B(i, j) += g3[o];
            }
        }
    }
}

// Convenience form for a single perturbation: it makes the projections anew on each call. For
// several components or atoms of one panel, calling band_projections once and passing the result
// saves that work.
void PHN_D1BAND(int ipol, const BandMatrixInput& in, potpar::OneCentreRecords& nmt, const SiteTerms& d1,
                responsesums::PairMatrix& a, responsesums::PairMatrix& b) {
    // Returning here leaves a and b untouched and the records unread.
    if (in.mode == 2) return;
    PHN_D1BAND(ipol, in, band_projections(in, nmt), d1, a, b);
}

}  // namespace phonons
