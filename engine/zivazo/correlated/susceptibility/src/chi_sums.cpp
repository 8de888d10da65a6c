/*
 * Sums the response of the correlated shells over band pairs, with ChiArrays as the state shared
 * by all steps. CHI_LBLKSUM and CHI_FTBJEY fill the pair vertices chib and jeyb for a window of
 * nbw bands starting at first; CHI_INTCHI then multiplies them with tetrahedron weights and adds
 * the products to chi0, spfl and jey, so the steps need the same first. For an LMTO method
 * take_overlaps must have filled the overlap tables before CHI_LBLKSUM. CHI_INTCHI never clears
 * its targets; CHI_SAVCHI zeroes the q arrays and hands them to the record files.
 */
#include "susceptibility/chi_sums.h"

#include "chiq/chi_ovrpar.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "lrt_chi/wgtfile.h"
#include "susceptibility/degenerate_pairs.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace susceptibility {

namespace {
std::size_t at(long long i) { return static_cast<std::size_t>(i); }
}  // namespace

// Leaves zeros behind for one q and frequency: the chi0 and spectral arrays are cleared first and
// then passed on for writing, while the exchange array is only cleared in memory. Each part
// depends on its own flag.
void CHI_SAVCHI(int iq, int j, ChiArrays& a, const ChiRecordFiles& files) {
    const ChiFlags& f = a.flags();
    if (f.tchi0 > 0) {
        std::fill(a.chi0q.begin(), a.chi0q.end(), cplx{});
        files.CHI_CHIFILES(iq, j, 'W', a);
    }
    if (f.tspfl > 0) {
        std::fill(a.spflq.begin(), a.spflq.end(), cplx{});
        files.CHI_SPFFILES(iq, j, 'W', a);
    }
    if (f.tjey >= 1) {
        // The index is used for iterator arithmetic below, so it has to be checked before the
        // slice is formed.
        if (j < 0 || j > a.dims().nomgchi)
            engine::stop_in("CHI_SAVCHI", {"Frequency index " + std::to_string(j) + " lies outside the chi mesh 0.." +
                                               std::to_string(a.dims().nomgchi) + "."});
        // jeyq holds all frequencies one after another, and only the slice of j is cleared. With a
        // slice of 100 values and j = 2 these are entries 200 to 299.
        const auto first = a.jeyq.begin() + static_cast<std::ptrdiff_t>(a.jey_slice() * at(j));
        std::fill(first, first + static_cast<std::ptrdiff_t>(a.jey_slice()), cplx{});
    }
}

void take_overlaps(ChiArrays& A, const chiq::OverlapParameters& P) {
    const ChiDims& d = A.dims();
    // Equal counts are required for tail energies, spins and sorts, since they enter the index
    // formulas; for l it is enough that the parameters reach lmxt. The empty test catches arrays
    // whose overlap tables were not allocated.
    if (P.nkap != d.nkap || P.nspin != d.nspin || P.nsort != d.nsort || P.lmax < d.lmxt || A.ovrt.empty())
        engine::stop_in("CHI_OVRPAR", {"The overlap parameters do not fit the chi step's arrays (" +
                                           std::to_string(P.nsort) + " sorts, " + std::to_string(P.nkap) +
                                           " tail energies)."});
    for (int s2 = 1; s2 <= d.nspin; ++s2)
        for (int s1 = 1; s1 <= d.nspin; ++s1)
            for (int t = 1; t <= d.nsort; ++t)
                for (int l = 0; l <= d.lmxt; ++l)
                    for (int k2 = 1; k2 <= d.nkap; ++k2)
                        for (int k1 = 1; k1 <= d.nkap; ++k1) {
                            const std::size_t o = P.sort_at(k1, l, k2, t, s1, s2);
                            A.ovrt[A.ovr_at(d.lmxt, k1, k2, l, t, s1, s2)] = P.JJ[o];
                            // ovrt reaches up to lmxt, the three ovrb tables only up to lmxb, so
                            // higher l fill ovrt alone.
                            if (l > d.lmxb) continue;
                            const std::size_t e = A.ovr_at(d.lmxb, k1, k2, l, t, s1, s2);
                            // The assignment of the two mixed overlaps matters: CHI_LBLKSUM uses
                            // ovrb2 with vecb1 and the conjugate of vect2, and ovrb3 with vect1
                            // and the conjugate of vecb2.
                            A.ovrb1[e] = P.HH[o];
                            A.ovrb2[e] = P.JH[o];
                            A.ovrb3[e] = P.HJ[o];
                        }
}

bool ChiBasis::flag(int l, int atom, int kap) const {
    const std::size_t na = sort.size();
    // l is fastest, then the atom, then the tail energy, the last two counted from 1. With lmxb =
    // 2 and 3 atoms, (l = 1, atom 2, kap 2) is entry 1 + 3 * (1 + 3 * 1) = 13.
    return flags[at((l) + (lmxb + 1) * ((atom - 1) + static_cast<long long>(na) * (kap - 1)))];
}

// Fills jeyb with the matrix elements of dmag between two band states of the window, for each
// correlated site, spin pair, component mu and direction i. CHI_INTCHI reads them in its exchange
// part.
void CHI_FTBJEY(ChiArrays& A, const ChiChannels& ch, const ChiBasis& tb, int first) {
    if (A.flags().tjey == 0) return;
    const ChiDims& d = A.dims();
    const int ns = d.nspin, last = first + d.nbw - 1;
    // Only the first tail energy is read here, so flags for one tail energy are enough.
    if (static_cast<int>(tb.sort.size()) != d.natom || tb.flags.size() < at(static_cast<long long>(tb.lmxb + 1) * d.natom))
        engine::stop_in("CHI_FTBJEY", {"The tight-binding basis flags do not fit " + std::to_string(d.natom) + " atoms."});
    const CorrelatedShells& cs = ch.shells();
    for (int i = 1; i <= 3; ++i)
        for (int a = 1; a <= d.natom; ++a) {
            // Atoms without correlated shells have no site index to store under.
            if (!cs.corrat[at(a - 1)]) continue;
            const int site = ch.site(a), lmax = std::min(cs.lmaxb[at(a - 1)], tb.lmxb);
            for (int mu = -1; mu <= 1; ++mu)
                for (int sg = 1; sg <= ns; ++sg)
                    for (int sgp = 1; sgp <= ns; ++sgp)
                        for (int s = 1; s <= ns; ++s)
                            for (int n = first; n <= last; ++n)
                                for (int sp = 1; sp <= ns; ++sp)
                                    for (int np = first; np <= last; ++np) {
                                        // p and pp count states inside the window, B and Bp in the
                                        // full eigenvector arrays, with spin fastest in both. For
                                        // first = 5, ns = 2, n = 6 and s = 1, p is 3 and B is 11.
                                        const int p = (n - first) * ns + s, pp = (np - first) * ns + sp;
                                        cplx& v = A.jeyb(p, pp, sg, sgp, mu, site, i);
                                        // Cleared before the spin test, so that pairs the test
                                        // rejects hold zero and not values from an earlier
                                        // k-point.
                                        v = cplx{};
                                        // Unless norbs is 2 a band state has one definite spin, so
                                        // only the element whose spins match those of the two
                                        // states can differ from zero.
                                        if (!(d.norbs == 2 || (sg == s && sgp == sp))) continue;
                                        const int B = (n - 1) * ns + s, Bp = (np - 1) * ns + sp;
                                        // The unprimed state comes conjugated from vecb2 and the
                                        // primed one from vecb1. CHI_LBLKSUM uses the same
                                        // assignment.
                                        for (int l = 0; l <= lmax; ++l) {
                                            if (!tb.flag(l, a, 1)) continue;
                                            for (int m1 = -l; m1 <= l; ++m1)
                                                for (int m2 = -l; m2 <= l; ++m2)
                                                    v += A.vecb1[A.vecb_at(lm_index(l, m2), a, 1, sgp, Bp)] *
                                                         A.dmag(lblock_slot(l, m1, m2), a, sg, sgp, mu, i) *
                                                         std::conj(A.vecb2[A.vecb_at(lm_index(l, m1), a, 1, sg, B)]);
                                        }
                                    }
        }
}

// Fills chib(c, p, pp), the overlap of two band states resolved by channel c, that is by shell,
// orbital pair and spin pair. The product is summed over both tail energies.
void CHI_LBLKSUM(ChiArrays& A, const ChiChannels& ch, const ChiBasis& basis, int first) {
    if (A.flags().tchi0 == 0) return;
    const ChiDims& d = A.dims();
    const int ns = d.nspin, last = first + d.nbw - 1;
    // Unlike in CHI_FTBJEY, flags are needed for every tail energy, and the size has to match
    // exactly.
    if (static_cast<int>(basis.sort.size()) != d.natom ||
        basis.flags.size() != at(static_cast<long long>(basis.lmxb + 1) * d.natom * d.nkap))
        engine::stop_in("CHI_LBLKSUM", {"The basis flags do not fit " + std::to_string(d.natom) + " atoms and " +
                                            std::to_string(d.nkap) + " tail energies."});
    const bool lmto = lmto_method(d.method);
    for (int s = 1; s <= ns; ++s)
        for (int n = first; n <= last; ++n)
            for (int sp = 1; sp <= ns; ++sp)
                for (int np = first; np <= last; ++np) {
                    const int p = (n - first) * ns + s, pp = (np - first) * ns + sp;
                    const int B = (n - 1) * ns + s, Bp = (np - 1) * ns + sp;
                    for (int sg = 1; sg <= ns; ++sg)
                        for (int sgp = 1; sgp <= ns; ++sgp) {
                            // All channels of this spin pair are cleared before the tests below,
                            // because CHI_INTCHI reads chib for skipped spins and methods too.
                            for (const Channel& sh : ch.shell_list())
                                for (int m1 = -sh.l; m1 <= sh.l; ++m1)
                                    for (int m2 = -sh.l; m2 <= sh.l; ++m2)
                                        A.chib(ch(sh.l, m1, m2, sh.atom, sg, sgp), p, pp) = cplx{};
                            if (!(d.norbs == 2 || (sg == s && sgp == sp))) continue;
                            // With this method the vertices stay at zero.
                            if (d.method == ChiMethod::imp) continue;
                            for (int k1 = 1; k1 <= d.nkap; ++k1)
                                for (int k2 = 1; k2 <= d.nkap; ++k2)
                                    for (const Channel& sh : ch.shell_list()) {
                                        const int a = sh.atom, l = sh.l, t = basis.sort[at(a - 1)];
                                        const bool f1 = basis.flag(l, a, k1), f2 = basis.flag(l, a, k2);
                                        // Without LMTO tails the product needs both basis
                                        // functions, so one missing flag leaves nothing to add.
                                        if (!lmto && !(f1 && f2)) continue;
                                        cplx o1, o2, o3, ot;
                                        if (lmto) {
                                            // Read once per shell and tail pair, since the
                                            // overlaps depend on l, the sort and the spins but not
                                            // on m.
                                            o1 = A.ovrb1[A.ovr_at(d.lmxb, k1, k2, l, t, sg, sgp)];
                                            o2 = A.ovrb2[A.ovr_at(d.lmxb, k1, k2, l, t, sg, sgp)];
                                            o3 = A.ovrb3[A.ovr_at(d.lmxb, k1, k2, l, t, sg, sgp)];
                                            ot = A.ovrt[A.ovr_at(d.lmxt, k1, k2, l, t, sg, sgp)];
                                        }
                                        for (int m1 = -l; m1 <= l; ++m1)
                                            for (int m2 = -l; m2 <= l; ++m2) {
                                                const int c = ch(l, m1, m2, a, sg, sgp);
                                                const int L = lm_index(l, m1), Lp = lm_index(l, m2);
                                                const cplx x = A.vecb2[A.vecb_at(L, a, k1, sg, B)];
                                                const cplx xp = A.vecb1[A.vecb_at(Lp, a, k2, sgp, Bp)];
                                                cplx& v = A.chib(c, p, pp);
                                                if (!lmto) {
                                                    v += xp * std::conj(x);
                                                    continue;
                                                }
                                                const cplx y = A.vect2[A.vect_at(L, a, k1, sg, B)];
                                                const cplx yp = A.vect1[A.vect_at(Lp, a, k2, sgp, Bp)];
                                                // The four terms expand the overlap of two functions
                                                // that are each a vecb part minus a vect part, hence
                                                // the minus signs on the mixed ones. With x = xp =
                                                // 1, y = yp = 0.5 and unit overlaps the sum is 1 -
                                                // 0.5 - 0.5 + 0.25 = 0.25, the square of 0.5.
                                                if (f1 && f2) v += xp * o1 * std::conj(x);
                                                if (f1) v -= yp * o3 * std::conj(x);
                                                if (f2) v -= xp * o2 * std::conj(y);
                                                // No flag here: the flags switch the vecb parts
                                                // only, and the vect parts count even for an orbital
                                                // left out of the basis.
                                                v += yp * ot * std::conj(y);
                                            }
                                    }
                        }
                }
}

// Adds the contribution of one k-point and its partner kp at frequency omega. The vertices must
// already belong to this pair of points: the state from vecb2 lies at k and the one from vecb1 at
// kp. Results are added, so calls for further k-points accumulate and the caller has to start from
// cleared arrays.
void CHI_INTCHI(ChiArrays& A, const ChiChannels& ch, int k, int kp, int m, int j, const IntchiInput& in) {
    const ChiDims& d = A.dims();
    const ChiFlags& f = A.flags();
    const int ns = d.nspin, nw = d.nw(), nl = d.nlbkw();
    if (in.wgt == nullptr) engine::stop_in("CHI_INTCHI", {"No WGTFILE for the tetrahedron weights."});
    const lrt_chi::WeightRecordLayout L(nw, d.lwave);
    // Books the size of the weight record for as long as the function runs; the amount has to
    // follow the size of r below.
    engine::MemoryCharge charge(in.book, engine::MemoryBook::megabytes(8.0 * static_cast<double>(L.reals)), "CHI_INTCHI");
    std::vector<double> r(at(L.reals));
    // Records are ordered by k within m and start at 2. With nk = 10, m = 2 and k = 3 this reads
    // record 10 + 3 + 1 = 14.
    in.wgt->read(static_cast<std::int64_t>(m - 1) * in.nk + k + 1, r);
    if (ns < 1 || d.nbw < 1) return;
    const std::size_t ld = std::size_t(d.nall());
    if (k < 1 || kp < 1 || k > in.nk || kp > in.nk || in.enekpt.size() < ld * std::size_t(in.nk))
        engine::stop_in("CHI_INTCHI", {"k-point " + std::to_string(k) + " or its partner " + std::to_string(kp) +
                                           " has no band energies."});
    // Energies are stored with the state index fastest, ld values per k-point.
    auto E = [&](int B, int kk) { return in.enekpt[std::size_t(B - 1) + ld * std::size_t(kk - 1)]; };
    auto w = [&r](std::int64_t i) { return r[at(i)]; };
    const double om = in.omega, eta2 = in.broad * in.broad;
    // True when the mesh consists of the zero frequency alone; the spectral weights then come from
    // entry 3 of h4 instead of entry 1.
    const bool single_static = std::abs(om) <= 1e-14 && d.nomgchi == 0;
    std::vector<double> dl(at(nl + 1)), el(at(nl + 1));
    const int first = in.first, last = first + d.nbw - 1;
    const int nchi = d.nchi;
    std::vector<int> transposed(at(nchi + 1));
    for (int c = 1; c <= nchi; ++c) {
        const Channel& x = ch.channel(c);
        // The transposed channel swaps the spins with the orbitals: the
        // vertex of (m2 s2, m1 s1) between the pair is the conjugate of the
        // pair's element of (m1 s1, m2 s2) taken the other way round.
        transposed[at(c)] = ch(x.l, x.m2, x.m1, x.atom, x.s2, x.s1);
    }
    // The pair weights first, as matrices over (p, p'): the first term's
    // p at k and p' at the partner, the second term's the other way round.
    const int nwin = d.nw();
    const std::size_t npair = at(nwin) * at(nwin);
    auto pair_at = [nwin](int p, int pp) { return at(p - 1) + at(nwin) * at(pp - 1); };
    std::vector<double> RE1(npair), RE2(npair), IM1(npair), IM2(npair);
    std::vector<std::vector<double>> DL(at(nl + 1), std::vector<double>(npair)), EL(DL);
    std::vector<char> skipped(npair, 0);
    for (int s = 1; s <= ns; ++s)
        for (int n = first; n <= last; ++n)
            for (int sp = 1; sp <= ns; ++sp)
                for (int np = first; np <= last; ++np) {
                    const int p = (n - first) * ns + s, pp = (np - first) * ns + sp;
                    // The intraband choice keeps pairs of the same band index. The others are
                    // marked here so that the summing loop below passes over them too.
                    if (in.intqmat == 1 && n != np) {
                        skipped[pair_at(p, pp)] = 1;
                        continue;
                    }
                    const int B = (n - 1) * ns + s, Bp = (np - 1) * ns + sp;
                    // The first term has p at k and pp at kp. D2 puts p at kp and pp at k, which
                    // is why the weights of RE2 are read with their indices exchanged.
                    const double D1 = om + E(B, k) - E(Bp, kp);
                    const double D2 = om - E(B, kp) + E(Bp, k);
                    const std::size_t e = pair_at(p, pp);
                    // The last part is the real part of 1 / (D1 + i broad), so with a nonzero
                    // broad it stays finite at D1 = 0. For D1 = broad = 0.1 the factor is 0.1 /
                    // 0.02 = 5, half of the bare 10.
                    RE1[e] = w(L.p(p, pp, 1)) + w(L.p(p, pp, 3)) - w(L.p(p, pp, 5)) + w(L.b(p, 1)) * D1 / (D1 * D1 + eta2);
                    RE2[e] = w(L.p(pp, p, 2)) + w(L.p(pp, p, 4)) - w(L.p(pp, p, 6)) + w(L.b(p, 2)) * D2 / (D2 * D2 + eta2);
                    for (int t = 0; t <= nl; ++t) {
                        if (single_static) {
                            DL[at(t)][e] = w(L.h4(p, pp, 3, t));
                        } else if (om >= 0.0) {
                            DL[at(t)][e] = w(L.h4(p, pp, 1, t));
                        } else {
                            // The summing loop subtracts the el term, so this minus sign makes the
                            // weight enter with a plus there. Only one of DL and EL is filled for
                            // a given frequency; the other stays zero.
                            EL[at(t)][e] = -w(L.h4(p, pp, 1, t));
                        }
                    }
                    // The sign of the frequency decides which term carries the imaginary part. The
                    // signs differ because g2 is subtracted later, so either way the vertex
                    // product is multiplied by minus pi times the weight.
                    if (om >= 0.0)
                        IM1[e] = -std::numbers::pi * w(L.i(p, pp, 1));
                    else
                        IM2[e] = std::numbers::pi * w(L.i(pp, p, 1));
                }
    // States degenerate at k or at the partner: one weight per block of
    // their groups, so that the sums below do not depend on how the
    // eigenvectors of a degenerate subspace are rotated.  The intraband
    // choice (intqmat) keeps its band-by-band pairs.
    if (in.intqmat != 1) {
        // Energies in window order, spin fastest, so that the group numbers line up with the
        // indices p and pp of the weight matrices.
        std::vector<double> ek(at(nwin)), ekp(at(nwin));
        for (int n = first; n <= last; ++n)
            for (int s = 1; s <= ns; ++s) {
                const int p = (n - first) * ns + s, B = (n - 1) * ns + s;
                ek[at(p - 1)] = E(B, k);
                ekp[at(p - 1)] = E(B, kp);
            }
        const bool spin_orbit = d.norbs == 2;
        // The spin-orbit switch is passed along because it decides whether states of different
        // spin can mix within a group.
        const std::vector<int> at_k = degenerate_groups(ek, ns, spin_orbit);
        const std::vector<int> at_kp = degenerate_groups(ekp, ns, spin_orbit);
        for (auto* x : {&RE1, &IM1}) average_over_degenerate_blocks(*x, at_k, at_kp);
        // Rows and columns trade places against the first term, as here p belongs to kp and pp to
        // k.
        for (auto* x : {&RE2, &IM2}) average_over_degenerate_blocks(*x, at_kp, at_k);
        for (auto& x : DL) average_over_degenerate_blocks(x, at_k, at_kp);
        for (auto& x : EL) average_over_degenerate_blocks(x, at_kp, at_k);
    }
    // This needs a second pass over the pairs, because the averaging mixes weights of different
    // pairs and therefore has to see the complete matrices first.
    for (int s = 1; s <= ns; ++s)
        for (int n = first; n <= last; ++n)
            for (int sp = 1; sp <= ns; ++sp)
                for (int np = first; np <= last; ++np) {
                    const int p = (n - first) * ns + s, pp = (np - first) * ns + sp;
                    const std::size_t e = pair_at(p, pp);
                    if (skipped[e]) continue;
                    const double re1 = RE1[e], re2 = RE2[e], im1 = IM1[e], im2 = IM2[e];
                    // Gathers the weights of this pair from the per-slot matrices, so that the
                    // inner loop over t reads consecutive values.
                    for (int t = 0; t <= nl; ++t) {
                        dl[at(t)] = DL[at(t)][e];
                        el[at(t)] = EL[at(t)][e];
                    }
                    const cplx g1(re1, im1), g2(re2, im2);
                    // Channel spins that a band pair without spin-orbit
                    // coupling reaches: the vertex of the pair (p, p') is
                    // there only for channels of spins (s, s'), so the g1
                    // term takes rows (s', s) and columns (s, s'), the g2
                    // term the reverse.  Both spins equal: the longitudinal
                    // channels of spin s.
                    auto first_term = [&](const Channel& a, const Channel& b) {
                        return d.norbs == 2 || (a.s1 == sp && a.s2 == s && b.s1 == s && b.s2 == sp);
                    };
                    auto second_term = [&](const Channel& a, const Channel& b) {
                        return d.norbs == 2 || (a.s1 == s && a.s2 == sp && b.s1 == sp && b.s2 == s);
                    };
                    // Pairs with negligible weight are dropped before the double channel loop,
                    // which is the expensive part.
                    const bool do_chi = f.tchi0 > 0 && std::abs(g1) + std::abs(g2) > 1e-12;
                    // Slot 1 alone decides for all slots: a pair whose weights there vanish adds
                    // nothing at other t either.
                    const bool do_spfl = f.tspfl >= 1 && std::abs(dl[1]) + std::abs(el[1]) > 1e-12;
                    if (do_chi || do_spfl)
                        for (int c = 1; c <= nchi; ++c) {
                            const Channel& ca = ch.channel(c);
                            const int ct = transposed[at(c)];
                            for (int cp = 1; cp <= nchi; ++cp) {
                                const Channel& cb = ch.channel(cp);
                                const bool t1 = first_term(ca, cb), t2 = second_term(ca, cb);
                                // Channels that neither term reaches would only add zero.
                                if (!t1 && !t2) continue;
                                // The column channel is used as it stands and the row channel
                                // through its transposed partner, conjugated. For the second term
                                // the pair is swapped, so pp now stands for the state at k.
                                const cplx v1 = t1 ? A.chib(cp, p, pp) * std::conj(A.chib(ct, p, pp)) : cplx{};
                                const cplx v2 = t2 ? A.chib(cp, pp, p) * std::conj(A.chib(ct, pp, p)) : cplx{};
                                if (do_chi) A.chi0(c, cp) += g1 * v1 - g2 * v2;
                                if (do_spfl)
                                    for (int t = 0; t <= nl; ++t) A.spfl(c, cp, t) += dl[at(t)] * v1 - el[at(t)] * v2;
                            }
                        }
                    // The exchange part uses only the real weights, so a pair that passed the test
                    // above through its imaginary part can still be skipped here.
                    if (!(f.tjey > 0 && std::abs(re1) + std::abs(re2) > 1e-12)) continue;
                    for (int i = 1; i <= 3; ++i)
                        for (int a = 1; a <= d.natom; ++a) {
                            const int ca = ch.site(a);
                            // Index 0 marks an atom without a correlated site, for which jeyb has
                            // no entry.
                            if (ca == 0) continue;
                            for (int s1 = 1; s1 <= ns; ++s1)
                                for (int s2 = 1; s2 <= ns; ++s2)
                                    for (int mu = -1; mu <= 1; ++mu) {
                                        // This is (-1)^mu. Together with the conjugate and the
                                        // component -mu below it turns the stored element into
                                        // that of component mu with the states exchanged.
                                        const double sign = (mu == 0) ? 1.0 : -1.0;
                                        for (int ip = 1; ip <= 3; ++ip)
                                            for (int b = 1; b <= d.natom; ++b) {
                                                const int cb = ch.site(b);
                                                if (cb == 0) continue;
                                                for (int s3 = 1; s3 <= ns; ++s3)
                                                    for (int s4 = 1; s4 <= ns; ++s4) {
                                                        // These spin conditions pick the elements that
                                                        // CHI_FTBJEY can leave nonzero. For s = 1 and sp = 2
                                                        // the first term needs (s1, s2, s3, s4) = (1, 2, 2,
                                                        // 1) and the second one (2, 1, 1, 2). With norbs = 2
                                                        // all combinations count.
                                                        const bool t1 = d.norbs == 2 || (s1 == s && s2 == sp && s3 == sp && s4 == s);
                                                        const bool t2 = d.norbs == 2 || (s1 == sp && s2 == s && s3 == s && s4 == sp);
                                                        if (!t1 && !t2) continue;
                                                        for (int nu = -1; nu <= 1; ++nu) {
                                                            // J has no spin index, so all combinations of s1 to
                                                            // s4 add up in the same element. The frequency index
                                                            // j must be the one that belongs to omega.
                                                            cplx& J = A.jey(mu, a, nu, b, i, ip, j);
                                                            if (t1)
                                                                J += sign * re1 * A.jeyb(pp, p, s3, s4, nu, cb, ip) *
                                                                     std::conj(A.jeyb(pp, p, s2, s1, -mu, ca, i));
                                                            if (t2)
                                                                J -= sign * re2 * A.jeyb(p, pp, s3, s4, nu, cb, ip) *
                                                                     std::conj(A.jeyb(p, pp, s2, s1, -mu, ca, i));
                                                        }
                                                    }
                                            }
                                    }
                        }
                }
}

}  // namespace susceptibility
