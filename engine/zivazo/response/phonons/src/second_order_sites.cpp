/*
 * Computes second-order site terms of the dynamical matrix from second gradients of
 * structure-constant expansions. A table of angular factors is built once, SecondGradientMap turns
 * it into short lists of nonzero terms for one atom and energy, and PHN_D2SITE contracts the
 * resulting gradients with projections of the states. The projections come in two families, one
 * from the non-muffin-tin blocks and one from the one-centre overlaps, and end in the nmt and ocp
 * arrays. SecondOrderTerms must be sized before PHN_D2SITE runs.
 */
#include "phonons/second_order_sites.h"

#include "numkernels/complex_product.h"
#include "potpar/one_centre_records.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cblas.h>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace phonons {
namespace {

constexpr double kFourPiThird = 4.1887902047863905;
// One-based harmonic number: (0, 0) gives 1, (1, -1) gives 2 and (2, 2) gives 9.
int lm_of(int l, int m) { return l * (l + 1) + m + 1; }

}  // namespace

// Each entry is a product of two Gaunt coefficients, one per gradient step, with the intermediate
// l being l + 1 or l - 1. Kind 1 ends at l - 2, kinds 2 and 3 return to l, and kind 4 ends at l +
// 2. A negative lt is treated as 0.
SecondGradientTable make_second_gradient_table(int lt, const harmonics::GauntTable& gaunt) {
    SecondGradientTable tab;
    tab.lt = std::max(lt, 0);
    lt = tab.lt;
    // Kinds 3 and 4 couple l + 1 and l + 2 <= lt + 1 (kind 4 stops below lt).
    if (gaunt.lg < lt + 1) throw std::invalid_argument("second-gradient table: Gaunt table too short");
    // 36 is nine pairs (mu, nu) times four kinds. Combinations that fail the range tests below
    // keep this zero, and SecondGradientMap skips them later.
    tab.t.assign(static_cast<std::size_t>((lt + 1) * (lt + 1)) * 36u, 0.0);
    auto G = [&](int a, int b) { return gaunt(0, a, b); };
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int l = 0; l <= lt; ++l)
                for (int m = -l; m <= l; ++m) {
                    // p is the m after the first step and r the m after both. For l = 1, m = 1, mu
                    // = nu = -1 they are 2 and 3, so only kind 4 can contribute, through l = 2 to
                    // l = 3.
                    const int L = lm_of(l, m), p = m - nu, r = m - nu - mu;
                    const double dl = l;
                    // Up to l + 1 and back to l. The range tests keep lm_of from being called with
                    // an m that its l does not have.
                    if (std::abs(p) <= l + 1 && std::abs(r) <= l)
                        tab.t[tab.index(L, mu, nu, 3)] = kFourPiThird * G(L, lm_of(l + 1, p)) * G(lm_of(l + 1, p), lm_of(l, r));
                    // Two steps up, with the factor (2l + 1)(2l + 3), which is 15 for l = 1. The
                    // last l is left out, because l + 2 would exceed the Gaunt range demanded
                    // above.
                    if (l < lt && std::abs(p) <= l + 1 && std::abs(r) <= l + 2)
                        tab.t[tab.index(L, mu, nu, 4)] = (2 * dl + 1) * (2 * dl + 3) * kFourPiThird *
                                                         G(L, lm_of(l + 1, p)) * G(lm_of(l + 1, p), lm_of(l + 2, r));
                    // Two steps down. From l = 2 on the divisor (2l - 1)(2l - 3) is positive: 3 at
                    // l = 2 and 15 at l = 3.
                    if (l >= 2 && std::abs(p) <= l - 1 && std::abs(r) <= l - 2)
                        tab.t[tab.index(L, mu, nu, 1)] = kFourPiThird * G(L, lm_of(l - 1, p)) *
                                                         G(lm_of(l - 1, p), lm_of(l - 2, r)) /
                                                         ((2 * dl - 1) * (2 * dl - 3));
                    // Down to l - 1 and back to l, so l = 0 has no such term.
                    if (l >= 1 && std::abs(p) <= l - 1 && std::abs(r) <= l)
                        tab.t[tab.index(L, mu, nu, 2)] = kFourPiThird * G(L, lm_of(l - 1, p)) * G(lm_of(l - 1, p), lm_of(l, r));
                }
    return tab;
}

// Resolves the table into lists of output place, source place and factor, so that apply needs no
// angular tests when it runs for band after band. The map belongs to one set of cut-offs, energy,
// radius and alat; ntxd tells how many energy-derivative rows the caller will supply.
SecondGradientMap::SecondGradientMap(const SecondGradientTable& tab, int lmaxt, int lmaxb, cplx e, double rs,
                                     double alat, bool real_energy, std::size_t ntxd)
    : real_energy_(real_energy) {
    if (lmaxt > tab.lt) throw std::invalid_argument("second gradients: tail cut-off beyond the table");
    // nlt and nlb count harmonics; a head cut-off of -1 gives none, hence an empty derivative
    // result.
    const int nlt = (lmaxt + 1) * (lmaxt + 1), nlb = (lmaxb + 1) * (lmaxb + 1);
    ntail_ = static_cast<std::size_t>(nlt) * 9u;
    nhead_ = static_cast<std::size_t>(std::max(nlb, 0)) * 9u;
    const double rs2 = rs * rs;
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int l = 0; l <= lmaxt; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int L = lm_of(l, m), r = m - mu - nu;
                    // L runs fastest, then mu, then nu. With nlt = 9, L = 2, mu = 0 and nu = 1 the
                    // place is 1 + 9 * (1 + 3 * 2) = 64. PHN_D2SITE relies on this layout when it
                    // forms its offsets.
                    const std::size_t at = static_cast<std::size_t>((L - 1) + nlt * ((mu + 1) + 3 * (nu + 1)));
                    // The derivative result has nlb harmonics per (mu, nu), not nlt, so it needs
                    // its own index. It is used only where l <= lmaxb.
                    const std::size_t atd = static_cast<std::size_t>((L - 1) + nlb * ((mu + 1) + 3 * (nu + 1)));
                    const bool head_range = real_energy && l <= lmaxb;
                    for (int kind = 1; kind <= 4; ++kind) {
                        const double T = tab(L, mu, nu, kind);
                        if (std::abs(T) < 1e-12) continue;
                        const int lt = kind == 1 ? l - 2 : kind == 4 ? l + 2 : l;
                        // Without this test an m outside its l would land on another harmonic:
                        // lm_of(1, 2) is 5, the same number as (2, -2).
                        if (std::abs(r) > lt) continue;
                        const std::size_t target = static_cast<std::size_t>(lm_of(lt, r) - 1);
                        // The power of e follows the change of l: e squared for two steps down, e
                        // for a return to l, and none for two steps up. The factor rs2 multiplies
                        // or divides to match.
                        const cplx f = kind == 1 ? T * e * e * rs2 : kind == 4 ? cplx(T / rs2) : T * e;
                        // Derivative of f with respect to e, term by term: T e^2 rs2 gives 2 T e
                        // rs2, T e gives T, and the energy-free kind 4 gives zero.
                        const cplx fd = kind == 1 ? 2.0 * T * e * rs2 : kind == 4 ? cplx() : cplx(T);
                        // Kind 4 at l = lmaxt would need sources at lmaxt + 2, beyond the lmaxt +
                        // 1 that PHN_D2SITE supplies in txp.
                        if (kind != 4 || l < lmaxt) tails_.push_back({at, target, f});
                        // Kind 4 at the basis l takes the energy derivatives
                        // at lmaxb + 2, where txd holds them.
                        if (head_range && (kind != 4 || l < lmaxb || target < ntxd))
                            heads_.push_back({atd, target, alat * alat * alat * f, alat * fd});
                    }
                }
}

// Both results are negated sums over the stored lists and are reset on entry. For an energy that
// is not real the function returns early and leaves ggd as it was, so callers must not read it
// then.
void SecondGradientMap::apply(std::span<const cplx> txp, std::span<const cplx> txd, std::vector<cplx>& ggt,
                              std::vector<cplx>& ggd) const {
    ggt.assign(ntail_, cplx());
    using numkernels::times;
    for (const Tail& c : tails_) ggt[c.out] -= times(c.f, txp[c.source]);
    if (!real_energy_) return;
    ggd.assign(nhead_, cplx());
    // Product rule: the factor times the derivative of the expansion plus the derivative of the
    // factor times the expansion. The powers of alat were already put in by the constructor.
    for (const Head& c : heads_) ggd[c.out] -= times(c.f3, txd[c.source]) + times(c.fd, txp[c.source]);
}

// One-shot form that builds the map and applies it once. For many bands with the same atom and
// energy it is cheaper to keep a map, as PHN_D2SITE does.
void second_gradients(const SecondGradientTable& tab, int lmaxt, int lmaxb, cplx e, double rs, double alat,
                      bool real_energy, std::span<const cplx> txp, std::span<const cplx> txd, std::vector<cplx>& ggt,
                      std::vector<cplx>& ggd) {
    SecondGradientMap(tab, lmaxt, lmaxb, e, rs, alat, real_energy, txd.size()).apply(txp, txd, ggt, ggd);
}

// 27 stands for three mu, three nu and three values of the last index c. Two atoms and ten states
// give 27 * 4 * 10 = 1080 values in each of the four arrays. A negative state count is taken as
// none.
void SecondOrderTerms::resize(int atoms, int states) {
    natom = atoms;
    nstates = states;
    const std::size_t n = 27u * static_cast<std::size_t>(atoms) * static_cast<std::size_t>(atoms) *
                          static_cast<std::size_t>(std::max(states, 0));
    for (auto* v : {&ocp1, &nmt1, &ocp2, &nmt2}) v->assign(n, cplx());
}

// For each spin combination the routine first forms the projections of all bands, then for each
// energy and atom pair (t1, t2) expands the heads of t2 about t1, takes second gradients and adds
// the contractions to the four result arrays. Modes other than 4 return with out untouched.
// Missing tables, or result arrays that do not fit, stop the run.
void PHN_D2SITE(const SecondOrderInput& in, SecondOrderTerms& out) {
    if (in.mode != 4) return;
    const responsesums::SphereShape& s = *in.shape;
    const int natom = s.natom, nspin = s.nspin, nkap = s.nkap;
    if (!in.table || !in.non_muffin_tin || !in.one_centre || out.natom != natom || out.nstates < in.nblast * nspin)
        engine::stop_in("PHN_D2SITE", {"The second-order site terms lack their inputs or their arrays."});
    auto uz = [](long long i) { return static_cast<std::size_t>(i); };
    // The results are accumulated with +=, so they are cleared first for the states in use. All
    // three values of c are cleared although the sums below go into c = 1 only. States beyond
    // nblast * nspin are not touched.
    for (int c = 1; c <= 3; ++c)
        for (int n = 1; n <= in.nblast * nspin; ++n)
            for (int a2 = 1; a2 <= natom; ++a2)
                for (int nu = -1; nu <= 1; ++nu)
                    for (int a1 = 1; a1 <= natom; ++a1)
                        for (int mu = -1; mu <= 1; ++mu)
                            for (auto* v : {&out.ocp1, &out.nmt1, &out.ocp2, &out.nmt2}) (*v)[out.index(mu, a1, nu, a2, n, c)] = 0.0;
    // Without tail energies the terms are left at zero.
    if (nkap < 1) return;

    auto nlt = [&](int t) { return s.nlt(t); };
    auto nlb = [&](int t) { return s.nlb(t); };
    int ntx = 0, nbx = 0;
    for (int t = 1; t <= natom; ++t) {
        ntx = std::max(ntx, nlt(t));
        nbx = std::max(nbx, nlb(t));
    }
    // Projections (L, t, kappa) of a state.
    auto pat = [&](int L, int t, int k) { return uz((L - 1) + ntx * ((t - 1) + natom * (k - 1))); };
    std::vector<std::vector<cplx>> all(4);  // the projections of all a spin's bands, by band
    std::vector<potpar::OneCentreBlocks> nmt(uz(natom) * uz(nkap) * uz(nkap));
    auto blocks = [&](int t, int k1, int k2) -> potpar::OneCentreBlocks& {
        return nmt[uz((t - 1) + natom * ((k1 - 1) + nkap * (k2 - 1)))];
    };
    const std::array<const responsesums::CoefficientTable*, 2> head{in.head1, in.head2}, tail{in.tail1, in.tail2};
    // The head flags of each atom's harmonics at each tail energy.
    std::vector<char> heads(uz(ntx) * uz(natom) * uz(nkap));
    // Stored in the same order as pat, which lets the contraction below use one offset for flags
    // and projections. Places past an atom's own harmonics stay 0.
    for (int j = 1; j <= nkap; ++j)
        for (int t = 1; t <= natom; ++t)
            for (int L = 1; L <= nlt(t); ++L)
                heads[uz(L - 1) + uz(ntx) * uz((t - 1) + natom * (j - 1))] = s.head(responsesums::harmonic_l(L), t, j) ? 1 : 0;
    using numkernels::times;

    for (int isb = 1; isb <= s.norbs; ++isb)
        for (int is = 1; is <= nspin; ++is) {
            // isb = 1 pairs a spin with itself and isb = 2 with the opposite one: for nspin = 2
            // and is = 1 the second pass has s1 = 2, s2 = 1.
            const int s2 = is, s1 = isb == 1 ? is : nspin + 1 - is;
            // The blocks depend on the spin pair, so they are read again for each (isb, is) before
            // the projections use them.
            for (int t = 1; t <= natom; ++t)
                for (int k1 = 1; k1 <= nkap; ++k1)
                    for (int k2 = 1; k2 <= nkap; ++k2) in.non_muffin_tin->get(isb - 1, is - 1, t - 1, k1 - 1, k2 - 1, blocks(t, k1, k2));
            for (int sp = 1; sp <= nspin; ++sp) {
                // With one orbital component only the states of spin s1 take part; with two, the
                // states of each sp do.
                if (s.norbs == 1 && sp != s1) continue;
                // Projections of all the spin's bands at once: set 2 into 1
                // and 2, set 1 into 3 and 4; pa = -(JJ c1 - JH h1) and
                // conj(pb) = -(JJ'^H c2 - HJ'^H h2), JJ' and HJ' the blocks of
                // (j, k), the heads' columns (rows) outside the basis masked.
                const int nbands = in.nblast;
                const std::size_t npj = uz(ntx) * uz(natom) * uz(nkap);
                for (auto& v : all) v.assign(npj * uz(std::max(nbands, 0)), cplx());
                // State number of the first band of this sp. Later bands follow at steps of nspin.
                const int n0 = sp;
                for (int k = 1; k <= nkap && nbands > 0; ++k)
                    for (int t = 1; t <= natom; ++t) {
                        const int lt = s.lmax_tail(t), nl = (lt + 1) * (lt + 1);
                        if (lt < 0 || nlt(t) <= 0) continue;
                        const int nrow = nlt(t);
                        for (int set = 0; set < 2; ++set) {
                            const auto& H = *head[uz(set)];
                            const auto& C = *tail[uz(set)];
                            // The sets are stored crosswise: set index 0 fills all[2] and all[3],
                            // set index 1 fills all[0] and all[1]. The one-centre projections
                            // below use the same places, and prj and ocp rely on that.
                            cplx* pa = all[uz(2 * (1 - set))].data() + pat(1, t, k);
                            cplx* pb = all[uz(2 * (1 - set) + 1)].data() + pat(1, t, k);
                            const int ldp = static_cast<int>(npj);
                            // Distance in memory between consecutive bands of one spin: the
                            // spacing of neighbouring states times nspin. BLAS thus steps over the
                            // states of the other spin, and no copy of the coefficients is needed.
                            const int ldc = static_cast<int>(uz(nspin) * (C.index(1, 1, 1, 1, 2) - C.index(1, 1, 1, 1, 1)));
                            const int ldh = static_cast<int>(uz(nspin) * (H.index(1, 1, 1, 1, 2) - H.index(1, 1, 1, 1, 1)));
                            const cplx minus(-1.0, 0.0), one(1.0, 0.0);
                            for (int j = 1; j <= nkap; ++j) {
                                // pa takes the block (k, j), while pb takes the conjugate
                                // transpose of (j, k), so both index orders are needed.
                                const potpar::OneCentreBlocks& bkj = blocks(t, k, j);
                                const potpar::OneCentreBlocks& bjk = blocks(t, j, k);
                                const char* hd = &heads[uz((t - 1) + natom * (j - 1)) * uz(ntx)];
                                // nh is one past the last flagged head, which trims the products
                                // below. With flags 1, 0, 1, 0 it is 3, and the unflagged column
                                // in between stays zero in the masked copies.
                                int nh = 0;
                                for (int c = 0; c < nl; ++c)
                                    if (hd[c]) nh = c + 1;
                                const cplx* c1 = C.v.data() + C.index(1, t, j, s1, n0);
                                const cplx* c2 = C.v.data() + C.index(1, t, j, s2, n0);
                                const cplx* h1 = H.v.data() + H.index(1, t, j, s1, n0);
                                const cplx* h2 = H.v.data() + H.index(1, t, j, s2, n0);
                                // Tail part, subtracted. The factor one on the output adds the
                                // contributions of all j, which is why the arrays were zeroed
                                // before the loop.
                                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nrow, nbands, nl, &minus, bkj.jj.data(),
                                            bkj.nt, c1, ldc, &one, pa, ldp);
                                cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nrow, nbands, nl, &minus, bjk.jj.data(),
                                            bjk.nt, c2, ldc, &one, pb, ldp);
                                if (nh == 0) continue;
                                // The masked copies start at zero and receive just the flagged
                                // heads. jh keeps the row count of its block, whereas hj is packed
                                // to nh rows, so the two products use different leading
                                // dimensions.
                                std::vector<cplx> jh(uz(bkj.nt) * uz(nh)), hj(uz(nh) * uz(nrow));
                                for (int c = 0; c < nh; ++c)
                                    if (hd[c])
                                        for (int r = 0; r < nrow; ++r) {
                                            jh[uz(r) + uz(bkj.nt) * uz(c)] = bkj.jh[uz(r) + uz(bkj.nt) * uz(c)];
                                            hj[uz(c) + uz(nh) * uz(r)] = bjk.hj[uz(c) + uz(bjk.nb) * uz(r)];
                                        }
                                // Head part, added with the sign opposite to the tails.
                                cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nrow, nbands, nh, &one, jh.data(), bkj.nt,
                                            h1, ldh, &one, pa, ldp);
                                cblas_zgemm(CblasColMajor, CblasConjTrans, CblasNoTrans, nrow, nbands, nh, &one, hj.data(), nh, h2,
                                            ldh, &one, pb, ldp);
                            }
                        }
                    }
                // The products gave conj(pb); conjugating all[1] and all[3] gives pb itself, which
                // the contraction multiplies without further conjugation.
                for (int i = 1; i <= 3; i += 2)
                    for (cplx& v : all[uz(i)]) v = std::conj(v);
                // The one-centre projections of every band.
                std::vector<std::vector<cplx>> ocp_all(4, std::vector<cplx>(npj * uz(std::max(nbands, 0))));
                // The overlaps depend on the sort, the l and the two tail
                // energies alone: read them once here, not per band.
                int nll = 0;
                while (nll * nll < ntx) ++nll;
                // nll is the smallest number whose square reaches ntx, such as 3 for ntx = 9, so l
                // from 0 to nll - 1 covers the largest atom.
                std::vector<std::array<cplx, 4>> overlaps;
                auto overlap = [&](int k1, int k2, int l, int t) -> const std::array<cplx, 4>& {
                    return overlaps[uz((k1 - 1) + nkap * ((k2 - 1) + nkap * (l + nll * (t - 1))))];
                };
                // Overlaps are read for equal spins alone. In a spin-flip pass the one-centre
                // projections keep their zeros and the table stays empty, so overlap must not be
                // called then.
                if (s1 == s2 && nbands > 0) {
                    overlaps.assign(uz(nkap) * uz(nkap) * uz(nll) * uz(natom), std::array<cplx, 4>{});
                    for (int t = 1; t <= natom; ++t)
                        for (int l = 0; l * l < nlt(t); ++l)
                            for (int k2 = 1; k2 <= nkap; ++k2)
                                for (int k1 = 1; k1 <= nkap; ++k1)
                                    overlaps[uz((k1 - 1) + nkap * ((k2 - 1) + nkap * (l + nll * (t - 1))))] =
                                        in.one_centre(k1, k2, l, s.sort(t), s1);
                }
                if (s1 == s2)
                    for (int band = 1; band <= nbands; ++band) {
                        const int n = (band - 1) * nspin + sp;
                        const std::size_t b0 = npj * uz(band - 1);
                        for (int k = 1; k <= nkap; ++k)
                            for (int t = 1; t <= natom; ++t) {
                                for (int L = 1; L <= nlt(t); ++L) {
                                    const int l = responsesums::harmonic_l(L);
                                    for (int set = 0; set < 2; ++set) {
                                        const auto& H = *head[uz(set)];
                                        const auto& C = *tail[uz(set)];
                                        cplx qa = 0.0, qb = 0.0;
                                        for (int j = 1; j <= nkap; ++j) {
                                            const std::array<cplx, 4>& okj = overlap(k, j, l, t);
                                            const std::array<cplx, 4>& ojk = overlap(j, k, l, t);
                                            // Same structure as the block products above, but
                                            // diagonal in L: entry 3 goes with the tail
                                            // coefficients, entry 1 with the heads of qa and entry
                                            // 2 with the heads of qb. The energy order is (k, j)
                                            // for qa and (j, k) for qb.
                                            qa -= okj[3] * C(L, t, j, s1, n);
                                            qb -= std::conj(C(L, t, j, s2, n)) * ojk[3];
                                            // Heads outside the basis add nothing; only the tail
                                            // part above counts for them.
                                            if (!s.head(l, t, j)) continue;
                                            qa += okj[1] * H(L, t, j, s1, n);
                                            qb += std::conj(H(L, t, j, s2, n)) * ojk[2];
                                        }
                                        ocp_all[uz(2 * (1 - set))][b0 + pat(L, t, k)] = qa;
                                        ocp_all[uz(2 * (1 - set) + 1)][b0 + pat(L, t, k)] = qb;
                                    }
                                }
                            }
                    }
                // s2 comes first, so index 0 of the spin dimension is s2 in both cases and index 1
                // exists for a spin flip only.
                std::vector<int> spins{s2};
                if (s1 != s2) spins.push_back(s1);
                // Expansions about t1 of the heads of t2 for all the bands at
                // once, their second gradients, and the sums into the four
                // arrays.  Each state's sums keep their order over (k, t1, t2).
                std::vector<cplx> hc2, hc1, txp_all, txd_all, unused_d;
                // ggt[i][0] at s2, ggt[i][1] at s1 (the same array when s1 = s2).
                std::array<std::array<std::vector<cplx>, 2>, 4> ggt;
                std::array<std::vector<cplx>, 4> ggd;
                for (int k = 1; k <= nkap && nbands > 0; ++k) {
                    const cplx e = in.ekap[uz(k - 1)];
                    // Energy-derivative terms are formed only when e has an exactly zero imaginary
                    // part and the spins are equal.
                    const bool ereal = e.imag() == 0.0 && s1 == s2;
                    for (int t1 = 1; t1 <= natom; ++t1) {
                        // The cut-offs fix the number of rows below. np reaches l = lt1 + 1, so
                        // lt1 = 2 gives 16 rows; nd aims at l = lb1 + 2 but is limited by np and
                        // by what both derivative tables hold.
                        const int lt1 = s.lmax_tail(t1), lb1 = s.lmax_head(t1);
                        const double rs = in.srad[uz(s.sort(t1) - 1)];
                        // The energy derivatives to lmaxb + 2 where the pair's
                        // constants hold them: kind 4 of the heads' second
                        // gradients at the basis l needs them.
                        const int np = (lt1 + 2) * (lt1 + 2),
                                  nd = std::min({(lb1 + 3) * (lb1 + 3), np, in.sdkk->nl, in.sdkkq->nl});
                        // A spin-flip pair has no energy-derivative terms, so
                        // one map serves the expansions of both spins.
                        const SecondGradientMap map(*in.table, lt1, lb1, e, rs, in.alat, ereal, ereal ? uz(nd) : 0u);
                        for (int t2 = 1; t2 <= natom; ++t2) {
                            // txp(L, band) of pairing i (set and constants) and
                            // spin xi: the constants' rows against the heads'
                            // coefficients of all bands, the heads outside the
                            // basis masked; txd likewise with the energy
                            // derivatives at s2.
                            const int nh = std::max(s.lmax_head(t2) + 1, 0) * std::max(s.lmax_head(t2) + 1, 0);
                            const std::size_t ncol = uz(np) * uz(nbands), ndcol = uz(std::max(nd, 0)) * uz(nbands);
                            // Four pairings for each spin, with the bands side by side inside each
                            // pairing.
                            auto txp_at = [&](int i, std::size_t xi) { return txp_all.data() + ncol * (uz(i) + 4 * xi); };
                            auto txd_at = [&](int i) { return txd_all.data() + ndcol * uz(i); };
                            // Cleared for each pair, so an atom t2 without heads gives zero
                            // expansions and hence zero gradients instead of those of the previous
                            // atom.
                            txp_all.assign(ncol * 4 * spins.size(), cplx());
                            txd_all.assign(ereal ? ndcol * 4 : 0, cplx());
                            if (nh > 0) {
                                const cplx one(1.0, 0.0), zero(0.0, 0.0);
                                // Packs the head coefficients of one spin, with bands as columns.
                                // Heads outside the basis stay zero, so the product can run over
                                // all nh columns without a test.
                                auto gather = [&](const responsesums::CoefficientTable& H, int x, std::vector<cplx>& c) {
                                    c.assign(uz(nh) * uz(nbands), cplx());
                                    for (int band = 1; band <= nbands; ++band) {
                                        const int n = (band - 1) * nspin + sp;
                                        for (int Lp = 1; Lp <= nh; ++Lp)
                                            if (s.head(responsesums::harmonic_l(Lp), t2, k))
                                                c[uz(Lp - 1) + uz(nh) * uz(band - 1)] = H(Lp, t2, k, x, n);
                                    }
                                };
                                // Takes only the first rows of the (t1, t2) part of the constants;
                                // the leading dimension nl * natom is that of the full table. The
                                // factor zero overwrites out, and the results are packed with rows
                                // values per band.
                                auto product = [&](const StructureConstants& sc, int rows, const std::vector<cplx>& c, cplx* out) {
                                    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, rows, nbands, nh, &one, sc.rows(t1, 1, t2, k),
                                                sc.nl * sc.natom, c.data(), nh, &zero, out, rows);
                                };
                                // Pairings 0 and 1 use skk with head2 and head1, and pairings 2
                                // and 3 use skkq with head2 and head1. An even pairing therefore
                                // means set 2 and an odd one set 1, which the choice of
                                // projections below depends on.
                                for (std::size_t xi = 0; xi < spins.size(); ++xi) {
                                    gather(*in.head2, spins[xi], hc2);
                                    gather(*in.head1, spins[xi], hc1);
                                    product(*in.skk, np, hc2, txp_at(0, xi));
                                    product(*in.skk, np, hc1, txp_at(1, xi));
                                    product(*in.skkq, np, hc2, txp_at(2, xi));
                                    product(*in.skkq, np, hc1, txp_at(3, xi));
                                    // The derivatives are needed at s2 alone and for a real energy
                                    // alone. With no rows there is nothing to multiply.
                                    if (!ereal || xi > 0 || nd <= 0) continue;
                                    product(*in.sdkk, nd, hc2, txd_at(0));
                                    product(*in.sdkk, nd, hc1, txd_at(1));
                                    product(*in.sdkkq, nd, hc2, txd_at(2));
                                    product(*in.sdkkq, nd, hc1, txd_at(3));
                                }
                            }
                            for (int band = 1; band <= nbands; ++band) {
                                const int n = (band - 1) * nspin + sp;
                                const std::size_t b0 = npj * uz(band - 1);
                                const std::array<const cplx*, 4> prj{all[0].data() + b0, all[1].data() + b0, all[2].data() + b0,
                                                                     all[3].data() + b0};
                                const std::array<const cplx*, 4> ocp{ocp_all[0].data() + b0, ocp_all[1].data() + b0,
                                                                     ocp_all[2].data() + b0, ocp_all[3].data() + b0};
                                for (int i = 0; i < 4; ++i) {
                                    // Each band's slice starts np values after the previous one.
                                    // Without a real energy the derivative span is empty, and the
                                    // map, built with the same flag, does not read it.
                                    map.apply({txp_at(i, 0) + uz(np) * uz(band - 1), uz(np)},
                                              {ereal ? txd_at(i) + uz(nd) * uz(band - 1) : nullptr, ereal ? uz(nd) : 0u},
                                              ggt[uz(i)][0], ggd[uz(i)]);
                                    // In a spin flip the second factor of the contraction belongs
                                    // to s1, so its gradients are made separately. The derivative
                                    // output is never filled here.
                                    if (s1 != s2)
                                        map.apply({txp_at(i, 1) + uz(np) * uz(band - 1), uz(np)}, {}, ggt[uz(i)][1], unused_d);
                                }
                                const int nl1 = (lt1 + 1) * (lt1 + 1), nb1 = (lb1 + 1) * (lb1 + 1);
                                const std::size_t p0 = pat(1, t1, k);
                                const char* head_of = &heads[p0];
                                for (int mu = -1; mu <= 1; ++mu)
                                    for (int nu = -1; nu <= 1; ++nu) {
                                        // Sign (-1)^(mu + nu) for the terms that use the
                                        // conjugated gradient at (-mu, -nu). The remainder of a
                                        // negative odd sum is -1 in C++, so comparing with 0 gives
                                        // the right sign there too.
                                        const double sigma = (mu + nu) % 2 == 0 ? 1.0 : -1.0;
                                        // Sums over the harmonics of t1 of each kind's second
                                        // gradient against the projections it meets: gm (at
                                        // -mu, -nu, conjugated) with P1 / Q1 for kinds 1 and 3
                                        // and P3 / Q3 for kinds 2 and 4; gp (at mu, nu, the
                                        // other spin's) with P2 / Q2 and P4 / Q4; the heads'
                                        // energy derivatives with b2 (kinds 1, 3), b1 (2, 4).
                                        std::array<cplx, 4> gmP{}, gmQ{}, gpP{}, gpQ{}, dsum{};
                                        // Start of the (-mu, -nu) and (mu, nu) columns in the
                                        // layout set by the map. For mu = 1, nu = 0 they begin at
                                        // 3 * nl1 and 5 * nl1.
                                        const std::size_t om = uz(nl1 * ((1 - mu) + 3 * (1 - nu)));
                                        const std::size_t op = uz(nl1 * ((mu + 1) + 3 * (nu + 1)));
                                        for (int i = 0; i < 4; ++i) {
                                            const cplx* gm = ggt[uz(i)][0].data() + om;
                                            // For equal spins the gradients at index 1 were not
                                            // computed, so index 0 has to be read for both
                                            // factors.
                                            const cplx* gp = (s1 != s2 ? ggt[uz(i)][1] : ggt[uz(i)][0]).data() + op;
                                            // Even i meets the projections made from set 2 and odd
                                            // i those from set 1, matching the heads used in the
                                            // pairing.
                                            const cplx* Pm = prj[i % 2 == 0 ? 0 : 2] + p0;
                                            const cplx* Qm = ocp[i % 2 == 0 ? 0 : 2] + p0;
                                            const cplx* Pp = prj[i % 2 == 0 ? 1 : 3] + p0;
                                            const cplx* Qp = ocp[i % 2 == 0 ? 1 : 3] + p0;
                                            cplx a{}, b{}, c{}, d{};
                                            for (int L = 0; L < nl1; ++L) {
                                                const cplx g = std::conj(gm[L]);
                                                a += times(g, Pm[L]);
                                                b += times(g, Qm[L]);
                                                c += times(gp[L], Pp[L]);
                                                d += times(gp[L], Qp[L]);
                                            }
                                            gmP[uz(i)] = a;
                                            gmQ[uz(i)] = b;
                                            gpP[uz(i)] = c;
                                            gpQ[uz(i)] = d;
                                        }
                                        if (ereal) {
                                            // Offset for (-mu, -nu) again, but with nb1 harmonics
                                            // per column, since the derivative result covers the
                                            // heads only.
                                            const std::size_t dm = uz(nb1 * ((1 - mu) + 3 * (1 - nu)));
                                            for (int L = 1; L <= nl1; ++L) {
                                                // This test also keeps the index in range: ggd has
                                                // nb1 harmonics per column while L runs to nl1, so a
                                                // flag must not be set beyond nb1.
                                                if (!head_of[L - 1]) continue;
                                                // Read at s1, which equals s2 here because ereal
                                                // requires equal spins.
                                                const cplx b2 = (*in.head2)(L, t1, k, s1, n), b1 = (*in.head1)(L, t1, k, s1, n);
                                                for (int i = 0; i < 4; ++i)
                                                    dsum[uz(i)] += std::conj(ggd[uz(i)][dm + uz(L - 1)]) * (i % 2 == 0 ? b2 : b1);
                                            }
                                        }
                                        // Here t1 and t2 take the places of the two atom indices
                                        // in either order, so a term and its partner can be
                                        // written side by side. The last index is fixed at 1.
                                        auto A = [&](std::vector<cplx>& v, int o, int p) -> cplx& {
                                            return v[out.index(mu, o, nu, p, n, 1)];
                                        };
                                        // Pairings 2 and 1 are added for the atom pair itself, and
                                        // the gp terms go to the place with the two atoms
                                        // exchanged. The derivative sum carries a factor e in the
                                        // nmt arrays and none in the ocp arrays.
                                        A(out.nmt2, t1, t2) += sigma * gmP[2] + sigma * e * dsum[2];
                                        A(out.ocp2, t1, t2) += sigma * gmQ[2] + sigma * dsum[2];
                                        A(out.nmt2, t2, t1) += gpP[2];
                                        A(out.ocp2, t2, t1) += gpQ[2];
                                        A(out.nmt1, t2, t1) += sigma * gmP[1] + sigma * e * dsum[1];
                                        A(out.ocp1, t2, t1) += sigma * gmQ[1] + sigma * dsum[1];
                                        A(out.nmt1, t1, t2) += gpP[1];
                                        A(out.ocp1, t1, t2) += gpQ[1];
                                        // Pairings 0 and 3 are subtracted on the atom diagonal. If
                                        // skkq equals skk and sdkkq equals sdkk, pairing 0 equals
                                        // pairing 2 and pairing 3 equals pairing 1, and each
                                        // diagonal term cancels its partner in the sum over the
                                        // first atom index. Changing a sign or an atom order in
                                        // one line alone would break this balance.
                                        A(out.nmt2, t2, t2) -= sigma * gmP[0] + sigma * e * dsum[0];
                                        A(out.ocp2, t2, t2) -= sigma * gmQ[0] + sigma * dsum[0];
                                        A(out.nmt2, t1, t1) -= gpP[0];
                                        A(out.ocp2, t1, t1) -= gpQ[0];
                                        A(out.nmt1, t1, t1) -= sigma * gmP[3] + sigma * e * dsum[3];
                                        A(out.ocp1, t1, t1) -= sigma * gmQ[3] + sigma * dsum[3];
                                        A(out.nmt1, t2, t2) -= gpP[3];
                                        A(out.ocp1, t2, t2) -= gpQ[3];
                                    }
                            }
                        }
                    }
                }
            }
        }
}

}  // namespace phonons
