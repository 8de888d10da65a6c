/*
 * Adds the weighted states of the lattice Green function at one k-point and slot to the sphere
 * sums of the bands: density-matrix records in the scratch files, and energy moments, Fermi-level
 * sums and panel totals in the band arrays. VUR_TOSKPT picks the states that carry weight, has
 * their coefficients made, looks up their energies and hands them to add_state_sphere_sums, which
 * also takes ready coefficients. States, weights, energies and coefficient blocks share one order,
 * so a position q means the same state throughout. The band arrays are added to, not set, so a
 * second call for the same point and slot would count it twice.
 */
#include "dmft/sphere_sums.h"

#include "bands/band_arrays.h"
#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "dmft/occupation_weights.h"
#include "state_coefficients.h"
#include "potpar/band_lsum.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Weights whose absolute value is at or below this count as zero.
constexpr double kNegligible = 1e-14;

// The states of one k-point and slot that carry a weight, with their
// coefficients.
StateCoefficients state_coefficients(PassContext& c, const SphereSumInputs& in, int k, int iw) {
    const auto& z = c.pass.z;
    std::vector<int> states;
    std::vector<StateWeights> weights;
    for (int s = 1; s <= z.nspin; ++s)
        for (int i = 1; i <= z.nt(); ++i) {
            // Spin runs fastest in the band-spin index: with nspin = 2, state i = 3 of spin 1 is t
            // = 5. The loops take spin first, so the list runs 1, 3, 5, ..., 2, 4, 6 and later
            // code must go by position, not by t.
            const int t = (i - 1) * z.nspin + s;
            const StateWeights w = post_pass_weights(c, t, k, iw);
            // Both weights must vanish for a state to be dropped: one with no occupation but a
            // Fermi-level weight still enters TOSMAT, though the density records pass over it.
            if (std::abs(w.occupation) <= kNegligible && std::abs(w.fermi) <= kNegligible) continue;
            states.push_back(t);
            weights.push_back(w);
        }
    StateCoefficients sc = pole_coefficients(c, in, std::move(states));
    sc.weights = std::move(weights);
    return sc;
}

// The density-matrix records: DEN(L1, L2) += z X2(L1) Y(L2) + conj(z X(L1)
// Y2(L2)), X on the first orbital spin, Y on the second, X2 and Y2 their
// left partners, every block completed to its Hermitian form.
void add_density_records(const SphereSumInputs& in, int nspin, int norbs, StateCoefficients& sc) {
    const struct {
        int nspin, norbs;
    } z{nspin, norbs};
    const bands::PanelBasis& basis = *in.basis;
    bands::BandScratchFiles& files = *in.scratch;
    const int nkp = sc.nkap;
    std::vector<int> kept;
    std::vector<cplx> zw;
    std::vector<cplx> b1, v1, b2, v2;
    for (int pass = 1; pass <= z.norbs; ++pass)
        for (int j = 1; j <= z.nspin; ++j) {
            // The first pass pairs a spin with itself, the second with the opposite one: for nspin
            // = 2, j = 1 goes with 2 and j = 2 with 1. The second pass also scales the weight by
            // the square root of two, with a minus sign for j = 2.
            const int sigma2 = pass == 1 ? j : z.nspin - j + 1;
            const double factor = pass == 1 || z.nspin == 1 ? 1.0 : (j == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
            kept.clear();
            zw.clear();
            for (std::size_t q = 0; q < sc.states.size(); ++q) {
                const int t = sc.states[q];
                const int s = (t - 1) % z.nspin + 1;
                // With one orbital spin a state has coefficients in its own spin block alone; with
                // two, each state enters for both values of j.
                if (z.norbs == 1 && s != j) continue;
                if (std::abs(sc.weights[q].occupation) <= kNegligible) continue;
                // Keeps the position in sc, not the band-spin index, because head() and tail()
                // take positions. zw stays parallel to kept.
                kept.push_back(static_cast<int>(q));
                zw.push_back(factor * sc.weights[q].occupation);
            }
            const int ns = static_cast<int>(kept.size());
            if (ns == 0) continue;
            for (int atom = 1; atom <= basis.natom; ++atom) {
                const int lt = basis.lmaxt_of(atom);
                if (lt < 0) continue;
                const int nbh = files.layout().head_count(atom), nvt = files.layout().tail_count(atom);
                const int lh = std::min(lt, basis.lmaxb_of(atom));
                // Columns 0..ns-1: the left partners (first factor) with the
                // weighted right coefficients (second factor); columns
                // ns..2ns-1: the conjugate right coefficients with the
                // conjugate weighted left partners.
                auto gather = [&](std::vector<cplx>& y, bool heads, int kappa, int sigma, bool first) {
                    const int rows = heads ? nbh : nvt;
                    // The zero fill matters: rows of an l that is not in the basis are never
                    // written below and must not add to the product.
                    y.assign(at(rows) * at(2 * ns), cplx{});
                    for (int q = 0; q < ns; ++q) {
                        const int src = kept[at(q)];
                        const cplx w = zw[at(q)];
                        const cplx* r = heads ? sc.head(sc.head_r, atom, kappa, sigma, src) : sc.tail(sc.tail_r, atom, kappa, sigma, src);
                        const cplx* lp = heads ? sc.head(sc.head_l, atom, kappa, sigma, src) : sc.tail(sc.tail_l, atom, kappa, sigma, src);
                        cplx* c1 = y.data() + at(rows) * at(q);
                        cplx* c2 = y.data() + at(rows) * at(ns + q);
                        int L = 0;
                        for (int l = 0; l <= (heads ? lh : lt); ++l) {
                            const int end = (l + 1) * (l + 1);
                            if (heads && !basis.in_basis(l, atom, kappa)) {
                                // Steps over the 2l+1 rows of the missing l so that later ones
                                // keep their places: without l = 1, L goes from 1 to 4 and rows 1
                                // to 3 stay zero.
                                L = end;
                                continue;
                            }
                            for (; L < end; ++L) {
                                if (first) {
                                    c1[L] = lp[L];
                                    c2[L] = std::conj(r[L]);
                                } else {
                                    c1[L] = w * r[L];
                                    c2[L] = std::conj(w * lp[L]);
                                }
                            }
                        }
                    }
                };
                for (int k1 = 1; k1 <= nkp; ++k1)
                    for (int k2 = 1; k2 <= nkp; ++k2) {
                        gather(v1, false, k1, j, true);
                        gather(b1, true, k1, j, true);
                        gather(v2, false, k2, sigma2, false);
                        gather(b2, true, k2, sigma2, false);
                        // The tail energy of the second factor (columns) is passed before that of
                        // the first (rows); swapping them would address another record whenever k1
                        // and k2 differ.
                        const long long record = files.denrec(pass, j, atom, k2, k1, 1, 1);
                        const std::span<cplx> rec = files.density_record(record, atom);
                        auto add = [&](std::size_t off, int rows, int cols, const std::vector<cplx>& x1, const std::vector<cplx>& x2) {
                            const cplx one = 1.0;
                            // The transpose is plain because gather has already conjugated what
                            // needs it. Summed over the 2 ns columns, element (L1, L2) is lp(L1) w
                            // r(L2) + conj(r(L1) w lp(L2)), and beta = 1 adds it to what the block
                            // holds.
                            cblas_zgemm(CblasColMajor, CblasNoTrans, CblasTrans, rows, cols, 2 * ns, &one, x1.data(), rows,
                                        x2.data(), cols, &one, rec.data() + off, rows);
                        };
                        // Offsets of the four column-major blocks within a record. With nbh = 4
                        // and nvt = 9 they are 0, 16, 52 and 88, and the record ends at 169 = 13 *
                        // 13.
                        const std::size_t bb = 0, vb = at(nbh * nbh), bv = vb + at(nvt * nbh), vv = bv + at(nbh * nvt);
                        // An atom without heads has only the tail-tail block, then at offset 0;
                        // BLAS does not accept a leading dimension of zero.
                        if (nbh > 0) {
                            add(bb, nbh, nbh, b1, b2);
                            add(vb, nvt, nbh, v1, b2);
                            add(bv, nbh, nvt, b1, v2);
                        }
                        add(vv, nvt, nvt, v1, v2);
                        files.commit_density_record(record);
                    }
            }
        }
}

// The energy moments, the Fermi-level sums and the panel totals.
void add_moments(const SphereSumInputs& in, int nspin, int norbs, StateCoefficients& sc, const std::vector<double>& energy) {
    const struct {
        int nspin, norbs;
    } z{nspin, norbs};
    bands::BandPassArrays& a = *in.arrays;
    const auto& counts = a.counts();
    // The bra of the overlap is conjugated: it is given the conjugate of the
    // left partner, so that the left vector itself enters.
    std::vector<cplx> bra_head(sc.head_l.size()), bra_tail(sc.tail_l.size());
    for (std::size_t i = 0; i < bra_head.size(); ++i) bra_head[i] = std::conj(sc.head_l[i]);
    for (std::size_t i = 0; i < bra_tail.size(); ++i) bra_tail[i] = std::conj(sc.tail_l[i]);
    potpar::BandLSumWork work;
    std::vector<cplx> lw(at(counts.lmxv() + 1) * at(counts.nsort) * at(sc.nkap) * at(sc.nkap));
    auto lw_at = [&](int l, int sort, int k1, int k2) -> cplx& {
        // l runs fastest, then sort, k1 and k2; the last three count from one, l from zero.
        return lw[at(l + (counts.lmxv() + 1) * ((sort - 1) + counts.nsort * ((k1 - 1) + sc.nkap * (k2 - 1))))];
    };
    for (std::size_t q = 0; q < sc.states.size(); ++q) {
        const int t = sc.states[q];
        const int s = (t - 1) % z.nspin + 1;
        const cplx w = sc.weights[q].occupation, v = sc.weights[q].fermi;
        const double e = energy[q];
        const int iq = static_cast<int>(q);
        for (int pass = 1; pass <= z.norbs; ++pass) {
            const int sigma = z.norbs == 1 ? s : pass;
            // The callback assigns only the entries it is called for, so without the reset a
            // skipped one would keep the value of the previous state or pass.
            std::fill(lw.begin(), lw.end(), cplx{});
            potpar::band_lsum_pair(
                *in.setup, *in.parameters, 1, sigma,
                [&](int atom, int kappa) { return sc.head(bra_head, atom, kappa, sigma, iq); },
                [&](int atom, int kappa) { return sc.tail(bra_tail, atom, kappa, sigma, iq); },
                [&](int atom, int kappa) { return sc.head(sc.head_r, atom, kappa, sigma, iq); },
                [&](int atom, int kappa) { return sc.tail(sc.tail_r, atom, kappa, sigma, iq); },
                [&](int l, int sort, int k1, int k2, cplx x) { lw_at(l, sort, k1, k2) = x; }, work);
            for (int sort = 1; sort <= counts.nsort; ++sort) {
                const int lt = counts.lmaxt[at(sort - 1)];
                for (int k1 = 1; k1 <= sc.nkap; ++k1)
                    for (int k2 = 1; k2 <= sc.nkap; ++k2)
                        for (int l = 0; l <= lt; ++l) {
                            const cplx W = lw_at(l, sort, k1, k2);
                            // Twice the real part stands for the term plus its conjugate, as in
                            // the density records. The Fermi-level sum takes the weight v, the
                            // moments below take the occupation w.
                            a.TOSMAT(l, sort, k1, k2, 1, sigma) += 2.0 * (v * W).real();
                            const double occ = 2.0 * (w * W).real();
                            double en = 1.0;
                            // en runs through the powers of the energy from 0 to 5: for e = 0.5
                            // the factors are 1, 0.5, 0.25 and so on, so n = 0 collects the bare
                            // occupation.
                            for (int n = 0; n <= 5; ++n, en *= e) a.TOSMOM(l, sort, k1, k2, 1, sigma, n) += occ * en;
                        }
            }
        }
        // Outside the loop over orbital spins, so a state counts once in the totals, under the
        // spin s of its own index, even when norbs is 2.
        a.TOSPAN(1, 0, s) += 2.0 * w.real();
        a.TOSPAN(1, 1, s) += 2.0 * w.real() * e;
    }
}

}  // namespace

// energy must hold one value per entry of sc.states in the same order, and sc.weights must be
// filled; neither is checked.
void add_state_sphere_sums(const SphereSumInputs& in, int nspin, int norbs, StateCoefficients& sc,
                           const std::vector<double>& energy) {
    if (sc.states.empty()) return;
    add_density_records(in, nspin, norbs, sc);
    add_moments(in, nspin, norbs, sc, energy);
}

void VUR_TOSKPT(PassContext& c, const SphereSumInputs& in, int k, int iw) {
    c.poll();
    // No point or slot goes on to pole_coefficients, so the band arrays and the pass's window
    // matrices must already hold those of k and iw.
    StateCoefficients sc = state_coefficients(c, in, k, iw);
    std::vector<double> energy;
    for (const int t : sc.states) energy.push_back(c.pass.sums.ebndv(t, k));
    add_state_sphere_sums(in, c.pass.z.nspin, c.pass.z.norbs, sc, energy);
}

}  // namespace dmft
