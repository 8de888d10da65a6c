/*
 * Adds the sphere contributions to second-order terms that couple one displacement (m1, a1) with
 * every displacement (m2, a2), state by state. For each spin pair it loads the unperturbed blocks
 * and the radial records, then forms matrix products for all bands of a spin at once. These
 * products depend on the first displacement only, so the loop over the second one is left with
 * short sums over harmonics. Work buffers may be lent by the caller and grow as needed, and the
 * results accumulate over atoms, tail energies and spin pairs.
 */
#include "responsesums/sphere_second_order.h"

#include "engine/run_stop.h"
#include "lrt_setup/response_arrays.h"
#include "numkernels/complex_product.h"
#include "potpar/one_centre_records.h"

#include <algorithm>
#include <cblas.h>

namespace responsesums {
namespace {

// Negative values are not caught: they wrap to huge sizes, so callers clamp extents with std::max
// first.
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Element (kappa1, kappa2, l) of a per-l radial table at (atom, spin, spinor pair).
cplx per_l_at(const lrt_setup::WorkArray& w, int k1, int k2, int l, int a, int s, int o) {
    const auto& e = w.extents;
    // The first index runs fastest, and l counts from 0 while the others count from 1. With
    // extents 2 and 2 for the tail energies, k1 = 1, k2 = 2, l = 1 at the first atom, spin and
    // spinor pair is element 6.
    return w.v[uz((k1 - 1) + e[0] * ((k2 - 1) + e[1] * (l + e[2] * ((a - 1) + e[3] * ((s - 1) + e[4] * (o - 1))))))];
}

// The block of a one-centre record at (atom, kappa1, kappa2): element
// (i, j) at (i - 1) + extents[0] (j - 1).
const cplx* block_base(const lrt_setup::WorkArray& w, int a, int k1, int k2) {
    const auto& e = w.extents;
    if (w.v.empty()) return nullptr;  // read only where the pair has heads
    // The strides come from the record's own extents, which may exceed the harmonics the atom
    // uses. Callers therefore step columns by extents[0], not by nt.
    return w.v.data() + uz(e[0] * e[1] * ((a - 1) + e[2] * ((k1 - 1) + e[3] * (k2 - 1))));
}

}  // namespace

// Sets the extents and clears all coefficients. The factor 3 stands for the displacement
// components -1, 0 and 1, and atoms enters twice, once for the sphere and once for the displaced
// atom. A negative extent gives an empty table, though the members keep the value passed in.
void DisplacedCoefficients::resize(int lm, int atoms, int kap, int comps, int states) {
    nlm = lm;
    natom = atoms;
    nkap = kap;
    ncomp = comps;
    nstates = states;
    v.assign(uz(std::max(lm, 0)) * uz(std::max(atoms, 0)) * uz(std::max(kap, 0)) * 3u * uz(std::max(atoms, 0)) *
                 uz(std::max(comps, 0)) * uz(std::max(states, 0)),
             cplx());
}

// Counts the elements in use, not the reserved capacity of the vectors.
std::size_t SphereSecondOrderWork::bytes() const {
    std::size_t b = 0;
    for (const auto& blk : blocks) b += sizeof(cplx) * blk.size();
    for (const auto* v : {&m2, &m3, &w1, &w2, &w3, &w4, &w5, &w6}) b += sizeof(cplx) * v->size();
    return b;
}

// Handles one displacement (m1, a1) per call and does nothing unless mode is 4. The d2 arrays are
// added to, so they must be sized and initialised beforehand.
void PHN_D2SPH(int m1, int a1, const SphereSecondOrderInput& in, SecondOrderTerms& d2) {
    if (in.mode != 4) return;
    if (!in.shape || !in.ck || !in.ckq || !in.ctk || !in.ctq || !in.dc1 || !in.dc2 || !in.non_muffin_tin ||
        !in.read_slice || !in.records || !in.overlap)
        engine::stop_in("PHN_D2SPH", {"The sphere second-order terms lack their inputs."});
    const SphereShape& s = *in.shape;
    const int natom = s.natom, nspin = s.nspin, nkap = s.nkap;
    // The state count matters only when the panel has bands: 10 bands with two spins need d2.n of
    // at least 20.
    if (d2.natom != natom || (in.nbfil > 0 && d2.n < in.nbfil * nspin))
        engine::stop_in("PHN_D2SPH", {"The second-order arrays do not fit the states of the panel."});
    const CoefficientTable &ck = *in.ck, &ckq = *in.ckq, &ctk = *in.ctk, &ctq = *in.ctq;
    const DisplacedCoefficients &dc1 = *in.dc1, &dc2 = *in.dc2;
    lrt_setup::ResponseArrays& rec = *in.records;

    int ntx = 0;
    for (int t = 1; t <= natom; ++t) ntx = std::max(ntx, s.nlt(t));
    SphereSecondOrderWork own;
    // Without lent buffers a local set serves this call alone. A lent set keeps its memory from
    // call to call, which spares repeated allocation.
    SphereSecondOrderWork& work = in.work ? *in.work : own;
    std::vector<potpar::OneCentreBlocks>& nmt = work.blocks;
    nmt.resize(uz(natom) * uz(std::max(nkap, 0)) * uz(std::max(nkap, 0)));
    auto blocks = [&](int t, int k1, int k2) -> potpar::OneCentreBlocks& {
        return nmt[uz((t - 1) + natom * ((k1 - 1) + nkap * (k2 - 1)))];
    };
    int ltx = 0;
    for (int t = 1; t <= natom; ++t) ltx = std::max(ltx, s.lmax_tail(t));
    std::vector<cplx> ovl(uz(ltx + 1)), r1(uz(ltx + 1)), r2(uz(ltx + 1)), r3(uz(ltx + 1));
    std::vector<char> head1(uz(ltx + 1)), head2(uz(ltx + 1));
    std::vector<cplx> v3(uz(ntx)), v4(uz(ntx)), v5(uz(ntx)), v6(uz(ntx));
    std::vector<cplx> u_ok(uz(ntx)), u_vok(uz(ntx)), u_okq(uz(ntx)), u_vokq(uz(ntx));
    // (-1)^m1. The remainder of -1 is -1 in C++, so testing for zero handles negative m1
    // correctly.
    const double sign1 = (m1 % 2 == 0) ? 1.0 : -1.0;
    // l of each harmonic, and the head flags of one atom's harmonics at the
    // pair's two tail energies.
    std::vector<int> l_of(uz(ntx));
    for (int L = 1; L <= ntx; ++L) l_of[uz(L - 1)] = harmonic_l(L);
    std::vector<char> heads_k1(uz(ntx)), heads_k2(uz(ntx));
    using numkernels::times;

    for (int ic = 1; ic <= s.norbs; ++ic)
        for (int ii = 1; ii <= nspin; ++ii) {
            // The first spinor pair joins equal spins. For the second, nspin + 1 - ii picks the
            // opposite spin: with nspin = 2, ii = 1 gives s2 = 2.
            const int s1 = ii, s2 = ic == 1 ? ii : nspin + 1 - ii;
            const bool collinear = s1 == s2;
            for (int t = 1; t <= natom; ++t)
                for (int k1 = 1; k1 <= nkap; ++k1)
                    for (int k2 = 1; k2 <= nkap; ++k2) in.non_muffin_tin->get(ic - 1, ii - 1, t - 1, k1 - 1, k2 - 1, blocks(t, k1, k2));
            in.read_slice(ii, ic);
            // The test stands after the reads, so the slice is read even for a panel without
            // bands.
            if (in.nbfil <= 0) continue;
            // The records are looked up after read_slice has run for this spin pair, and again for
            // the next one.
            const lrt_setup::WorkArray &prm1 = rec["OCR_TT"], &prm2 = rec["OCR_BT"], &prm3 = rec["OCR_TB"];
            const lrt_setup::WorkArray &prl1 = rec["RMT_1"], &prl2 = rec["RMB_2"], &prl3 = rec["RMB_3"];
            for (int sp = 1; sp <= nspin; ++sp) {
                // With norbs = 1 a state has one spin and contributes only to its own slice.
                // Otherwise the states of every sp have components in both spins and enter each
                // spin pair.
                if (s.norbs == 1 && sp != s1) continue;
                const int nbands = in.nbfil;
                // The states of one spin lie nspin apart in every table.
                const int ib0 = sp;
                for (int k1 = 1; k1 <= nkap; ++k1)
                    for (int k2 = 1; k2 <= nkap; ++k2)
                        for (int t = 1; t <= natom; ++t) {
                            const int lt = s.lmax_tail(t);
                            // A negative cutoff means the sphere has no harmonics, and nt would be
                            // meaningless.
                            if (lt < 0) continue;
                            const int nt = (lt + 1) * (lt + 1), srt = s.sort(t);
                            potpar::OneCentreBlocks& b = blocks(t, k1, k2);
                            const cplx* pm1 = block_base(prm1, t, k1, k2);
                            const cplx* pm2 = block_base(prm2, t, k1, k2);
                            const cplx* pm3 = block_base(prm3, t, k1, k2);
                            const int e1 = prm1.extents[0], e2 = prm2.extents[0], e3 = prm3.extents[0];
                            for (std::size_t lp = 0; lp < uz(nt); ++lp) {
                                heads_k1[lp] = s.head(l_of[lp], t, k1) ? 1 : 0;
                                heads_k2[lp] = s.head(l_of[lp], t, k2) ? 1 : 0;
                            }
                            // The radial blocks' head columns (rows) outside the basis
                            // take no part: masked copies, nt x nt.
                            // The heads run to nh1 (nh2) harmonics, within the head tables' rows.
                            int nh1 = 0, nh2 = 0;
                            // nh1 and nh2 mark the last harmonic with a head, not the number of
                            // heads. With heads for l = 0 and l = 2 but not l = 1 the result is 9,
                            // and the mask below clears harmonics 2 to 4.
                            for (int c = 0; c < nt; ++c) {
                                if (heads_k1[uz(c)]) nh1 = c + 1;
                                if (heads_k2[uz(c)]) nh2 = c + 1;
                            }
                            std::vector<cplx>&m3 = work.m3, &m2 = work.m2;
                            // The buffers only grow, so they may hold older values past the
                            // current block. The loops below overwrite every element the products
                            // read.
                            m3.resize(std::max(m3.size(), uz(nt) * uz(nh2)));
                            m2.resize(std::max(m2.size(), uz(nt) * uz(nh1)));
                            for (int c = 0; c < nh2; ++c)
                                for (int r = 0; r < nt; ++r)
                                    m3[uz(r + nt * c)] = heads_k2[uz(c)] ? pm3[uz(r) + uz(e3) * uz(c)] : cplx();
                            for (int r = 0; r < nt; ++r)
                                for (int c = 0; c < nh1; ++c)
                                    m2[uz(c + nh1 * r)] = heads_k1[uz(c)] ? pm2[uz(c) + uz(e2) * uz(r)] : cplx();
                            // v1 = PM3 ck2, conj(v2) = PM2^H cq1, v3 = JJ c2, conj(v4) = JJ^H c1,
                            // conj(v5) = PM1^H tq1, v6 = PM1 tk2 for all the spin's bands at once.
                            const std::size_t wv = uz(nt) * uz(nbands);
                            std::vector<cplx>&w1 = work.w1, &w2 = work.w2, &w3 = work.w3, &w4 = work.w4, &w5 = work.w5,
                                              &w6 = work.w6;
                            for (auto* w : {&w1, &w2, &w3, &w4, &w5, &w6}) w->resize(std::max(w->size(), wv));
                            const cplx one(1.0, 0.0), zero(0.0, 0.0);
                            // y = op(a) x over k rows of x.
                            auto product = [&](bool conj_a, const cplx* a, int lda, int k, const cplx* x, std::size_t ldx,
                                               std::vector<cplx>& y) {
                                // Each result has nt rows and one column per band. In the
                                // conjugated case a has k rows, so k is the contracted dimension
                                // either way. The zero beta makes BLAS overwrite y, whatever an
                                // earlier atom left there.
                                cblas_zgemm(CblasColMajor, conj_a ? CblasConjTrans : CblasNoTrans, CblasNoTrans, nt, nbands, k,
                                            &one, a, lda, x, static_cast<int>(ldx), &zero, y.data(), nt);
                            };
                            // The distance between two consecutive bands of one spin. Neighbouring
                            // states lie index(..., 2) - index(..., 1) apart, and nspin of them
                            // make one band, so 50 values per state and two spins give 100.
                            auto stride = [&](const CoefficientTable& c) { return uz(nspin) * (c.index(1, 1, 1, 1, 2) - c.index(1, 1, 1, 1, 1)); };
                            const std::size_t dstride = uz(nspin) * (dc1.index(1, 1, 1, -1, 1, 1, 2) - dc1.index(1, 1, 1, -1, 1, 1, 1));
                            const std::size_t dstride2 = uz(nspin) * (dc2.index(1, 1, 1, -1, 1, 1, 2) - dc2.index(1, 1, 1, -1, 1, 1, 1));
                            // Without heads at a tail energy its head terms are zero.
                            if (nh2 > 0) product(false, m3.data(), nt, nh2, ck.v.data() + ck.index(1, t, k2, s2, ib0), stride(ck), w1);
                            else std::fill_n(w1.begin(), wv, cplx());
                            if (nh1 > 0) product(true, m2.data(), nh1, nh1, ckq.v.data() + ckq.index(1, t, k1, s1, ib0), stride(ckq), w2);
                            else std::fill_n(w2.begin(), wv, cplx());
                            // This side takes the displacement component m1 at k2 and s2, while
                            // the next product takes -m1 at k1 and s1 because it is conjugated
                            // later.
                            product(false, b.jj.data(), b.nt, nt, dc2.v.data() + dc2.index(1, t, k2, m1, a1, s2, ib0), dstride2, w3);
                            product(true, b.jj.data(), b.nt, nt, dc1.v.data() + dc1.index(1, t, k1, -m1, a1, s1, ib0), dstride, w4);
                            product(true, pm1, e1, nt, ctq.v.data() + ctq.index(1, t, k1, s1, ib0), stride(ctq), w5);
                            product(false, pm1, e1, nt, ctk.v.data() + ctk.index(1, t, k2, s2, ib0), stride(ctk), w6);
                            // The overlap parameters and per-l radial changes of the pair.
                            for (int l = 0; l <= lt && collinear; ++l) {
                                ovl[uz(l)] = in.overlap(k1, k2, l, srt, s2);
                                r1[uz(l)] = per_l_at(prl1, k1, k2, l, t, ii, ic);
                                head2[uz(l)] = s.head(l, t, k2);
                                head1[uz(l)] = s.head(l, t, k1);
                                // A missing head gives zero without a look into the head table, so
                                // that the factor is always defined.
                                r2[uz(l)] = head2[uz(l)] ? per_l_at(prl2, k1, k2, l, t, ii, ic) : cplx();
                                r3[uz(l)] = head1[uz(l)] ? per_l_at(prl3, k1, k2, l, t, ii, ic) : cplx();
                            }
                            for (int band = 1; band <= nbands; ++band) {
                                const int ib = sp + nspin * (band - 1);
                                // Start of this band's column in w1 to w6, which hold the bands of
                                // spin sp without gaps, unlike the coefficient tables.
                                const std::size_t col = uz(nt) * uz(band - 1);
                                // The factors each (m2, a2) meets, by harmonic: the
                                // current displacement's products and, for the
                                // collinear pair, the overlap and radial-record factors
                                // of the pair's own coefficient changes.
                                const cplx* dc2_own = &dc2.v[dc2.index(1, t, k2, m1, a1, s2, ib)];
                                const cplx* dc1_own = &dc1.v[dc1.index(1, t, k1, -m1, a1, s1, ib)];
                                for (int r = 0; r < nt; ++r) {
                                    const std::size_t i = uz(r);
                                    v3[i] = w3[col + i];
                                    // The k + q terms: the bra of the tail-tail (and, below,
                                    // the overlap) product is (-1)^m1 conj(DC1(-m1)), the bra
                                    // form of the displacement whose radial changes the same
                                    // terms take; with DC1(m1) they mixed m1 and -m1 (exact only
                                    // for m1 = 0).
                                    v4[i] = sign1 * std::conj(w4[col + i]);
                                    // Tail product minus head product, the sign with which heads
                                    // and tails combine. w2 and w5 came from conjugate-transposed
                                    // blocks, so conjugating them turns them into bra factors; v6
                                    // is the ket counterpart and needs none.
                                    v5[i] = std::conj(w5[col + i]) - std::conj(w2[col + i]);
                                    v6[i] = w6[col + i] - w1[col + i];
                                    if (!collinear) continue;
                                    const int L = r + 1;
                                    const std::size_t j = uz(l_of[i]);
                                    // Heads outside the basis take no part (and may lie beyond the table).
                                    const cplx hk2 = head2[j] ? ck(L, t, k2, s2, ib) : cplx();
                                    const cplx hq1 = head1[j] ? std::conj(ckq(L, t, k1, s1, ib)) : cplx();
                                    u_ok[i] = dc2_own[i] * ovl[j];
                                    // The same tail-minus-head difference for the radial records,
                                    // now diagonal in the harmonic, with r1 for the tails and r2
                                    // for the heads.
                                    u_vok[i] = ctk(L, t, k2, s2, ib) * r1[j] - hk2 * r2[j];
                                    // Carries the factor (-1)^m1 and the conjugate for the same
                                    // reason as v4.
                                    u_okq[i] = sign1 * std::conj(dc1_own[i]) * ovl[j];
                                    u_vokq[i] = std::conj(ctq(L, t, k1, s1, ib)) * r1[j] - hq1 * r3[j];
                                }
                                for (int a2 = 1; a2 <= natom; ++a2)
                                    for (int m2 = -1; m2 <= 1; ++m2) {
                                        // The sign (-1)^m2 belongs to the terms built from the
                                        // conjugated coefficients at -m2. It plays the part that
                                        // sign1 plays for the first displacement, so the k+q terms
                                        // below, which use the component m2 directly, go without
                                        // it.
                                        const double p = (m2 % 2 == 0) ? 1.0 : -1.0;
                                        // The terms of the radial records (the current
                                        // displacement's first-order potential) apart from
                                        // the unperturbed blocks between coefficient changes.
                                        const cplx* d1p = &dc1.v[dc1.index(1, t, k2, m2, a2, s2, ib)];
                                        const cplx* d2p = &dc2.v[dc2.index(1, t, k1, -m2, a2, s1, ib)];
                                        cplx hkq, hk, ok, okq, vhkq, vhk, vok, vokq;
                                        for (int r = 0; r < nt; ++r) {
                                            const std::size_t i = uz(r);
                                            const cplx d1 = d1p[i];
                                            const cplx d2b = std::conj(d2p[i]);
                                            // Terms with the unperturbed blocks and terms with the
                                            // radial records are summed apart, because the second
                                            // kind is also stored separately below.
                                            hkq += times(d1, v4[i]);
                                            vhkq += times(d1, v5[i]);
                                            hk += times(v3[i], d2b);
                                            vhk += times(v6[i], d2b);
                                        }
                                        // u_ok to u_vokq were filled for equal spins only, so this
                                        // loop must keep the same condition.
                                        if (collinear)
                                            for (int r = 0; r < nt; ++r) {
                                                const std::size_t i = uz(r);
                                                const cplx d1 = d1p[i];
                                                const cplx d2b = std::conj(d2p[i]);
                                                ok += times(d2b, u_ok[i]);
                                                vok += times(d2b, u_vok[i]);
                                                okq += times(d1, u_okq[i]);
                                                vokq += times(d1, u_vokq[i]);
                                            }
                                        // One element collects all spheres, tail-energy pairs and
                                        // spin pairs of this state, so the updates have to add
                                        // rather than assign.
                                        const std::size_t x = d2.index(m1, a1, m2, a2, ib, 2);
                                        d2.hkq[x] += hkq + vhkq;
                                        d2.hk[x] += p * (hk + vhk);
                                        // dvhk alone decides whether the radial-record parts are
                                        // kept, also for dvhkq, dvok and dvokq. The four arrays
                                        // must therefore be sized together.
                                        if (!d2.dvhk.empty()) {
                                            d2.dvhkq[x] += vhkq;
                                            d2.dvhk[x] += p * vhk;
                                        }
                                        if (!collinear) continue;
                                        // The overlap terms follow the pattern above: the k term
                                        // takes the sign p and the k+q term does not.
                                        d2.ok[x] += p * (ok + vok);
                                        d2.okq[x] += okq + vokq;
                                        if (!d2.dvhk.empty()) {
                                            d2.dvok[x] += p * vok;
                                            d2.dvokq[x] += vokq;
                                        }
                                    }
                            }
                }
            }
        }
}

}  // namespace responsesums
