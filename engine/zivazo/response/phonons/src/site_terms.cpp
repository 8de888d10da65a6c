/*
 * Builds the first-order terms t1, t2 and t3 of displaced atoms by contracting structure constants
 * with head and tail coefficients, then coupling each (l, m) to l + 1 and l - 1 through Gaunt
 * coefficients. PHN_D1SITE does this for one atom with its head terms included, PHN_D1ALL for each
 * atom of the cell with the tail terms alone. Both write into arrays that resize must have sized
 * beforehand. displaced_coefficients then gathers t2 and t3 of the whole cell into two tables that
 * carry the displaced atom as an index. L, atoms, k and states count from 1 in the table indices,
 * mu from -1 to 1.
 */
#include "phonons/site_terms.h"

#include "engine/run_stop.h"
#include "numkernels/complex_product.h"

#include <algorithm>
#include <cblas.h>
#include <cmath>
#include <cstdlib>
#include <string>

namespace phonons {

void SiteTerms::resize(int heads, int tails, int atoms, int kap, int comps, int states) {
    nlb = heads;
    nlt = tails;
    natom = atoms;
    nkap = kap;
    ncomp = comps;
    nstates = states;
    // The trailing 3 counts the directions mu = -1, 0, 1. Each factor is widened before it is
    // multiplied, so the product cannot overflow an int when there are many states.
    const auto rest = static_cast<std::size_t>(atoms) * static_cast<std::size_t>(kap) * static_cast<std::size_t>(comps) *
                      static_cast<std::size_t>(states) * 3u;
    // assign also clears what an earlier use left behind, so entries that the later loops do not
    // write, such as states outside a band range, read as zero.
    t1.assign(static_cast<std::size_t>(heads) * rest, cplx());
    t2.assign(static_cast<std::size_t>(tails) * rest, cplx());
    t3.assign(static_cast<std::size_t>(tails) * rest, cplx());
}

namespace {

constexpr double kG = 2.046653415892977;  // sqrt(4 pi / 3)
// Counts (l, m) from 1 with m rising inside each l: (0, 0) gives 1, (1, -1) gives 2 and (2, -1)
// gives 6. The last index of a given l is (l + 1)^2, which the row counts below rely on.
int lm_of(int l, int m) { return l * (l + 1) + m + 1; }

// The terms of displaced atom a for the states `states` of spin component
// x; with heads = false only the tail terms.  The heads' expansions about
// every atom are, for all the states at once, products of the structure
// constants' rows with the gathered head coefficients (heads outside the
// basis set to zero).
void site_terms(int a, int x, const std::vector<int>& states, const SiteTermInput& in, SiteTerms& out, bool heads) {
    const responsesums::SphereShape& s = *in.shape;
    const int natom = s.natom, nst = static_cast<int>(states.size());
    // With no states the work arrays would be empty, and taking the address of their elements for
    // the matrix products would be out of range.
    if (nst == 0) return;
    auto uz = [](long long v) { return static_cast<std::size_t>(v); };
    int ltx = 0;
    // One l beyond the largest tail limit is kept because the term at l reads the expansion at l +
    // 1.
    for (int t = 1; t <= natom; ++t) ltx = std::max(ltx, s.lmax_tail(t) + 1);
    const int nlx = (ltx + 1) * (ltx + 1);
    // h1, h2, h3 at (L, t, state j): one state's column holds every atom.
    const std::size_t column = uz(nlx) * uz(natom);
    std::vector<cplx> h1(column * uz(nst)), h2(h1.size()), h3(h1.size());
    // Offset inside one state's column; the caller adds column * j. With nlx = 9, L = 2 on atom 3
    // lies at 1 + 18 = 19.
    auto at = [&](int L, int t) { return uz((L - 1) + nlx * (t - 1)); };
    const int la = s.lmax_head(a), nla = std::max(la + 1, 0) * std::max(la + 1, 0);
    const int nrow0 = lm_of(la + 1, la + 1);
    std::vector<cplx> h0(uz(std::max(nrow0, 0)) * uz(nst));
    std::vector<cplx> c1, c2, cp;
    const cplx i(0.0, 1.0), one(1.0, 0.0), zero(0.0, 0.0);
    const double alat3 = std::pow(in.alat, 3);
    using numkernels::times;
    // The head coefficients (L', atom, k) of the states, nb rows per state.
    auto gather = [&](const responsesums::CoefficientTable& H, int atom, int k, int nb, std::vector<cplx>& c) {
        c.assign(uz(nb) * uz(nst), cplx());
        for (int lp = 0; lp <= s.lmax_head(atom); ++lp) {
            if (!s.head(lp, atom, k)) continue;
            for (int mp = -lp; mp <= lp; ++mp) {
                const int Lp = lm_of(lp, mp);
                for (int j = 0; j < nst; ++j) c[uz(Lp - 1) + uz(nb) * uz(j)] = H(Lp, atom, k, x, states[uz(j)]);
            }
        }
    };
    // Multiplies one atom pair's block of S with the coefficients of all states. The leading
    // dimension S.nl * S.natom steps over the rows of the other atoms. beta = zero overwrites h,
    // beta = one adds to it.
    auto product = [&](const StructureConstants& S, const cplx* rows, int nrow, int nb, const std::vector<cplx>& c,
                       const cplx& beta, cplx* h, std::size_t ldh) {
        if (nrow <= 0 || nb <= 0) return;
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nrow, nst, nb, &one, rows, S.nl * S.natom, c.data(), nb, &beta,
                    h, static_cast<int>(ldh));
    };
    for (int k = 1; k <= s.nkap; ++k) {
        // product returns without touching its target when atom a has no heads (nla = 0), so
        // without these fills the values of the previous k would be used again.
        std::fill(h1.begin(), h1.end(), cplx());
        std::fill(h2.begin(), h2.end(), cplx());
        std::fill(h3.begin(), h3.end(), cplx());
        gather(*in.head1, a, k, nla, c1);
        gather(*in.head2, a, k, nla, c2);
        for (int t = 1; t <= natom; ++t) {
            const int nrow = lm_of(s.lmax_tail(t) + 1, s.lmax_tail(t) + 1);
            // h3 is read only for l up to the head limit of t, plus one for the upward coupling,
            // so rows beyond that are not computed.
            const int nrow3 = std::min(nrow, lm_of(s.lmax_head(t) + 1, s.lmax_head(t) + 1));
            product(*in.skk, in.skk->rows(t, 1, a, k), nrow, nla, c1, zero, &h1[at(1, t)], column);
            product(*in.skkq, in.skkq->rows(t, 1, a, k), nrow, nla, c2, zero, &h2[at(1, t)], column);
            product(*in.sdkk, in.sdkk->rows(t, 1, a, k), nrow3, nla, c1, zero, &h3[at(1, t)], column);
        }
        std::fill(h0.begin(), h0.end(), cplx());
        // Unlike h1 to h3, which expand the heads of atom a alone about each t, h0 sums the heads
        // of every atom tp about a. That is why it is cleared once per k and accumulated with beta
        // = one.
        for (int tp = 1; tp <= natom; ++tp) {
            const int nbp = std::max(s.lmax_head(tp) + 1, 0) * std::max(s.lmax_head(tp) + 1, 0);
            gather(*in.head1, tp, k, nbp, cp);
            product(*in.sdkkq, in.sdkkq->rows(a, 1, tp, k), nrow0, nbp, cp, one, h0.data(), uz(nrow0));
        }
        const cplx e = in.ekap[static_cast<std::size_t>(k - 1)];
        for (int t = 1; t <= natom; ++t) {
            const double rs = in.srad[static_cast<std::size_t>(s.sort(t) - 1)];
            const bool self = t == a;
            for (int mu = -1; mu <= 1; ++mu)
                for (int l = 0; l <= s.lmax_tail(t); ++l)
                    for (int m = -l; m <= l; ++m) {
                        // l + 1 always has a component m - mu, since |m - mu| is at most l + 1. l
                        // - 1 may not: for l = 1, m = 1, mu = 0 it would need |1| <= 0, so down is
                        // false, while mu = 1 gives Ld = 1.
                        const int L = lm_of(l, m), Lu = lm_of(l + 1, m - mu);
                        const bool down = l >= 1 && std::abs(m - mu) <= l - 1;
                        const int Ld = down ? lm_of(l - 1, m - mu) : 0;
                        // The first Gaunt index is the coupled l halved with integer division,
                        // which keeps the two couplings apart: l = 2 uses 1 and 0, l = 3 uses 2
                        // and 1.
                        const double gu = (*in.gaunt)((l + 1) / 2, L, lm_of(1, mu));
                        const double gd = down ? (*in.gaunt)((l - 1) / 2, L, lm_of(1, mu)) : 0.0;
                        const cplx Vu = i * kG * (2.0 * l + 1.0) * gu / rs, Cu = alat3 * Vu;
                        const cplx Sd = down ? i * kG * e * rs * gd / (2.0 * l - 1.0) : cplx();
                        const cplx Ud = alat3 * Sd;
                        // Ud carries the factor e through Sd, while Wd does not and multiplies h1
                        // instead of h3. The two belong together like the parts of a product rule
                        // on e times the expansion, so a change to Sd must be followed in both.
                        const cplx Wd = down ? i * kG * rs * in.alat * gd / (2.0 * l - 1.0) : cplx();
                        const bool head_range = heads && l <= s.lmax_head(t);
                        for (int j = 0; j < nst; ++j) {
                            const int n = states[uz(j)];
                            const std::size_t c = column * uz(j);
                            cplx d3 = times(-h2[c + at(Lu, t)], Vu), d2 = times(-h1[c + at(Lu, t)], Vu);
                            if (down) {
                                d3 -= times(h2[c + at(Ld, t)], Sd);
                                d2 -= times(h1[c + at(Ld, t)], Sd);
                            }
                            // On the displaced atom its own tail coefficients enter with the
                            // opposite sign to the expansion of its heads, so d2 becomes (tail1 -
                            // h1) and d3 (tail2 - h2), weighted by Vu and Sd.
                            if (self) {
                                d3 += times((*in.tail2)(Lu, t, k, x, n), Vu) + (down ? times((*in.tail2)(Ld, t, k, x, n), Sd) : cplx());
                                d2 += times((*in.tail1)(Lu, t, k, x, n), Vu) + (down ? times((*in.tail1)(Ld, t, k, x, n), Sd) : cplx());
                            }
                            out.t3[out.index(out.nlt, L, t, k, x, n, mu)] = d3;
                            out.t2[out.index(out.nlt, L, t, k, x, n, mu)] = d2;
                            // Tail terms are stored for every l of the tail range; t1 has only nlb
                            // rows per atom, so it is written just up to the head limit of t and
                            // only when heads are asked for.
                            if (!head_range) continue;
                            const cplx* g0 = h0.data() + uz(nrow0) * uz(j);
                            cplx d1 = times(-Cu, h3[c + at(Lu, t)]);
                            if (down) d1 -= times(Ud, h3[c + at(Ld, t)]) + times(Wd, h1[c + at(Ld, t)]);
                            if (self) {
                                d1 += times(Cu, g0[Lu - 1]);
                                if (down) d1 += times(Ud, g0[Ld - 1]) + times(Wd, (*in.tail1)(Ld, t, k, x, n));
                            }
                            out.t1[out.index(out.nlb, L, t, k, x, n, mu)] = d1;
                        }
                    }
        }
    }
}

// With one orbital component the states of a spin have only that spin's component; otherwise each
// state has all norbs components.
std::vector<int> components(const responsesums::SphereShape& s, int spin) {
    if (s.norbs == 1) return {spin};
    std::vector<int> all;
    for (int x = 1; x <= s.norbs; ++x) all.push_back(x);
    return all;
}

}  // namespace

void PHN_D1SITE(int inuc, const SiteTermInput& in, SiteTerms& out) {
    if (in.mode == 2) return;
    const responsesums::SphereShape& s = *in.shape;
    if (inuc < 1 || inuc > s.natom) engine::stop_in("PHN_D1SITE", {"Displaced atom " + std::to_string(inuc) + " is not an atom of the cell."});
    // Mode 5 restricts the work to the bands nbfirst to nblast, yet states keep their absolute
    // numbers, so out must be sized for the full numbering and not for the length of the range.
    const int first = in.mode == 5 ? in.nbfirst : 1, last = in.mode == 5 ? in.nblast : in.nbas + in.nbh;
    for (int sp = 1; sp <= s.nspin; ++sp) {
        std::vector<int> states;
        // Spins alternate within a band: with nspin = 2, band 3 gives state 5 for spin 1 and state
        // 6 for spin 2.
        for (int b = first; b <= last; ++b) states.push_back((b - 1) * s.nspin + sp);
        for (int x : components(s, sp)) site_terms(inuc, x, states, in, out, true);
    }
}

void PHN_D1ALL(const SiteTermInput& in, std::vector<SiteTerms>& all) {
    if (in.mode != 4) return;
    const responsesums::SphereShape& s = *in.shape;
    // Only the number of entries is checked here. Each entry must already have been resized, and
    // t1 is left as it was because the heads are switched off.
    if (static_cast<int>(all.size()) < s.natom) engine::stop_in("PHN_D1ALL", {"The site terms hold fewer atoms than the cell."});
    for (int sp = 1; sp <= s.nspin; ++sp) {
        std::vector<int> states;
        for (int b = 1; b <= in.nblast + in.nbh; ++b) states.push_back((b - 1) * s.nspin + sp);
        for (int x : components(s, sp))
            for (int a = 1; a <= s.natom; ++a) site_terms(a, x, states, in, all[static_cast<std::size_t>(a - 1)], false);
    }
}

void displaced_coefficients(const std::vector<SiteTerms>& all, responsesums::DisplacedCoefficients& dc1,
                            responsesums::DisplacedCoefficients& dc2) {
    if (all.empty()) engine::stop_in("PHN_D1ALL", {"No site terms to take the first-order coefficients from."});
    const SiteTerms& f = all.front();
    if (static_cast<int>(all.size()) != f.natom)
        engine::stop_in("PHN_D1ALL", {"The site terms of " + std::to_string(all.size()) + " displaced atoms do not fit a cell of " +
                                      std::to_string(f.natom) + " atoms."});
    // The copy below runs over the ranges of the first entry but indexes each atom's own arrays,
    // so a differing shape would read wrong or out-of-range elements. nlb and t1 are not compared
    // because they are not used.
    for (const SiteTerms& t : all)
        if (t.nlt != f.nlt || t.natom != f.natom || t.nkap != f.nkap || t.ncomp != f.ncomp || t.nstates != f.nstates ||
            t.t2.size() != f.t2.size() || t.t3.size() != f.t3.size())
            engine::stop_in("PHN_D1ALL", {"The site terms of the displaced atoms differ in shape."});
    for (auto* dc : {&dc1, &dc2}) dc->resize(f.nlt, f.natom, f.nkap, f.ncomp, f.nstates);
    for (int a = 1; a <= f.natom; ++a) {
        const SiteTerms& t = all[static_cast<std::size_t>(a - 1)];
        for (int n = 1; n <= f.nstates; ++n)
            for (int x = 1; x <= f.ncomp; ++x)
                for (int mu = -1; mu <= 1; ++mu)
                    for (int k = 1; k <= f.nkap; ++k)
                        for (int at = 1; at <= f.natom; ++at)
                            for (int L = 1; L <= f.nlt; ++L) {
                                const std::size_t i = t.index(t.nlt, L, at, k, x, n, mu);
                                // The displaced atom a, until now the position in the vector,
                                // becomes an index of the tables. t2 goes to dc1 and t3 to dc2.
                                dc1(L, at, k, mu, a, x, n) = t.t2[i];
                                dc2(L, at, k, mu, a, x, n) = t.t3[i];
                            }
    }
}

}  // namespace phonons
