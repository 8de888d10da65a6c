#include "lmtopar/final_pass_sums.h"

#include "bands/band_arrays.h"
#include "bands/plane_wave_sums.h"
#include "engine/run_stop.h"
#include "potpar/complex_product.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

std::size_t sz(int i) { return static_cast<std::size_t>(i); }

constexpr double kNegligible = 1e-14;

struct Orbital {
    int lm, atom, row;
};

}  // namespace

dmft::StateCoefficients VUR_PUTLMT(const FinalPassSums& in, int k, const PencilPoles& poles, std::vector<int> states,
                                   bool screened) {
    const PassSettings& p = *in.settings;
    const PassLayout& layout = *in.layout;
    const int M = layout.order();
    if (poles.m != M || poles.x.size() < sz(M) * sz(M) || poles.l.size() < sz(M) * sz(M))
        engine::stop_in("VUR_PUTLMT", {" The poles of k-point " + std::to_string(k) + " are not of the k-matrix's order " +
                                       std::to_string(M) + "."});
    const StructureConstants sk = in.structure_constants(k);
    dmft::StateCoefficients sc;
    sc.nlmb = in.nlmb;
    sc.nlmv = in.nlmv;
    sc.natom = p.natom;
    sc.nkap = p.nkap;
    sc.states = std::move(states);
    sc.allocate();
    auto lmaxb = [&p](int a) { return p.sort_lmaxb[sz(p.atom_sort[sz(a - 1)] - 1)]; };
    auto lmaxt = [&p](int a) { return p.sort_lmaxt[sz(p.atom_sort[sz(a - 1)] - 1)]; };
    std::vector<Orbital> orbitals;
    // The structure constants of the orbitals of a tail energy, the same
    // for every state and spin: per atom the rows j of its tail expansion
    // (with their conjugates), and the heads' rows for the screening.
    struct Row {
        std::vector<cplx> x, xc;
    };
    std::vector<std::vector<Row>> tails(sz(p.natom));
    std::vector<Row> heads;
    auto row_of = [&](int j, int a, int kappa) {
        Row r;
        for (const Orbital& o : orbitals) {
            const cplx x = sk(j, a, o.lm, o.atom, kappa);
            r.x.push_back(x);
            r.xc.push_back(std::conj(x));
        }
        return r;
    };
    // sum over the orbitals of x X(row) and of conj(x) L(row), in their
    // order: the products as the compiler writes them out for finite
    // values, so the same bits; a sum that is not finite is formed again
    // in complex arithmetic, whose products rescue some of those.
    auto finite = [](cplx x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); };
    auto complex_sums = [&](const Row& w, const cplx* X, const cplx* L, cplx& r, cplx& l) {
        r = l = cplx{};
        for (std::size_t i = 0; i < orbitals.size(); ++i) {
            const int row = orbitals[i].row - 1;
            r += w.x[i] * X[row];
            l += std::conj(w.x[i]) * L[row];
        }
    };
    auto sums = [&](const Row& w, const cplx* X, const cplx* L, cplx& r, cplx& l) {
        r = l = cplx{};
        for (std::size_t i = 0; i < orbitals.size(); ++i) {
            const int row = orbitals[i].row - 1;
            potpar::add_product(r, w.x[i], X[row]);
            potpar::add_product(l, w.xc[i], L[row]);
        }
        if (!finite(r) || !finite(l)) complex_sums(w, X, L, r, l);
    };
    // The same for four rows side by side, each with its own sums.
    auto four_sums = [&](const Row* w, const cplx* X, const cplx* L, cplx* tr, cplx* tl) {
        cplx r[4]{}, l[4]{};
        for (std::size_t i = 0; i < orbitals.size(); ++i) {
            const int row = orbitals[i].row - 1;
            const cplx x = X[row], y = L[row];
            for (int j = 0; j < 4; ++j) {
                potpar::add_product(r[j], w[j].x[i], x);
                potpar::add_product(l[j], w[j].xc[i], y);
            }
        }
        for (int j = 0; j < 4; ++j) {
            tr[j] = r[j];
            tl[j] = l[j];
            if (!finite(r[j]) || !finite(l[j])) complex_sums(w[j], X, L, tr[j], tl[j]);
        }
    };
    for (int sigma = 1; sigma <= p.nspin; ++sigma)
        for (int kappa = 1; kappa <= p.nkap; ++kappa) {
            // The basis orbitals of this tail energy and spin, with their rows.
            orbitals.clear();
            for (int a = 1; a <= p.natom; ++a)
                for (int l = 0; l <= lmaxb(a); ++l) {
                    if (!p.basis_channel(l, a, kappa)) continue;
                    for (int m = -l; m <= l; ++m) orbitals.push_back({l * l + l + m + 1, a, layout.idxbas(l, m, a, kappa, sigma)});
                }
            for (int a = 1; a <= p.natom; ++a) {
                auto& t = tails[sz(a - 1)];
                t.clear();
                const int nt = std::min(sc.nlmv, (lmaxt(a) + 2) * (lmaxt(a) + 2));
                for (int j = 1; j <= nt; ++j) t.push_back(row_of(j, a, kappa));
            }
            heads.clear();
            if (screened && in.alpha)
                for (const Orbital& o : orbitals) heads.push_back(row_of(o.lm, o.atom, kappa));
            for (std::size_t q = 0; q < sc.states.size(); ++q) {
                const int n = sc.states[q];
                const int s = (n - 1) % p.nspin + 1;
                if (p.norbs == 1 && s != sigma) continue;
                const cplx* X = poles.x.data() + sz(M) * sz(n - 1);
                const cplx* L = poles.l.data() + sz(M) * sz(n - 1);
                const int iq = static_cast<int>(q);
                for (const Orbital& o : orbitals) {
                    sc.head(sc.head_r, o.atom, kappa, sigma, iq)[o.lm - 1] = X[o.row - 1];
                    sc.head(sc.head_l, o.atom, kappa, sigma, iq)[o.lm - 1] = L[o.row - 1];
                }
                for (int a = 1; a <= p.natom; ++a) {
                    cplx* tr = sc.tail(sc.tail_r, a, kappa, sigma, iq);
                    cplx* tl = sc.tail(sc.tail_l, a, kappa, sigma, iq);
                    const auto& t = tails[sz(a - 1)];
                    std::size_t j = 0;
                    for (; j + 4 <= t.size(); j += 4) four_sums(&t[j], X, L, tr + j, tl + j);
                    for (; j < t.size(); ++j) sums(t[j], X, L, tr[j], tl[j]);
                }
                if (!screened || !in.alpha) continue;
                // (1 + alpha S) on the heads, alpha of the row orbital.
                for (std::size_t i = 0; i < orbitals.size(); ++i) {
                    const Orbital& o = orbitals[i];
                    const int l = static_cast<int>(std::sqrt(static_cast<double>(o.lm - 1)));
                    const cplx alpha = in.alpha(l, p.atom_sort[sz(o.atom - 1)], kappa);
                    cplx r{}, lt{};
                    sums(heads[i], X, L, r, lt);
                    sc.head(sc.head_r, o.atom, kappa, sigma, iq)[o.lm - 1] = X[o.row - 1] + alpha * r;
                    sc.head(sc.head_l, o.atom, kappa, sigma, iq)[o.lm - 1] = L[o.row - 1] + std::conj(alpha) * lt;
                }
            }
        }
    return sc;
}

void lmto_final_point(const FinalPassSums& in, int ie, int k, const PencilPoles& poles, const PairDensityPass& weights) {
    if (in.check_abort) in.check_abort();
    // The frequency-sum weights are those of the Matsubara slots and the
    // static slot (lda+ima) or of slot 0 alone (lda+rat); any other call
    // would sum states with weights that mean nothing.
    const bool matsubara = weights.scheme == 3 && ie >= 0 && ie <= weights.nmsb + 1;
    if (!matsubara && !(weights.scheme == 4 && ie == 0))
        engine::stop_in("VUR_ENELMT", {" The final pass has no band weights for scheme " + std::to_string(weights.scheme) +
                                       " at energy index " + std::to_string(ie) + "."});
    const PassSettings& p = *in.settings;
    std::vector<int> states;
    std::vector<dmft::StateWeights> w;
    std::vector<double> energy;
    for (int n = 1; n <= poles.m; ++n) {
        const dmft::StateWeights x{dmatsum_weight(weights, n, k, ie), fermi_level_weight(weights, n, k, ie)};
        if (std::abs(x.occupation) <= kNegligible && std::abs(x.fermi) <= kNegligible) continue;
        states.push_back(n);
        w.push_back(x);
        energy.push_back(poles.e.at(sz(n - 1)).real());
        if (!std::isfinite(std::abs(x.occupation)) || !std::isfinite(std::abs(x.fermi)) || !std::isfinite(energy.back()))
            engine::stop_in("VUR_ENELMT", {" The weight or energy of pole " + std::to_string(n) + " at k-point " +
                                           std::to_string(k) + ", energy index " + std::to_string(ie) + " is not a number."});
    }
    if (states.empty()) return;
    // VUR_ENELMT: the one-centre sums from the heads and tails.
    dmft::StateCoefficients sc = VUR_PUTLMT(in, k, poles, states, false);
    sc.weights = w;
    dmft::add_state_sphere_sums(in.sums, p.nspin, p.norbs, sc, energy);
    // The sums of states count every state's occupation whole in the panel
    // totals (its charge and band energy); a pole with auxiliary components
    // has only the part L^T S X of its norm in the LMTO basis, which the
    // density records carry through its coefficients: the rest is taken out
    // of the totals again.
    if (in.layout->nextra() > 0) {
        if (in.bands == nullptr)
            engine::stop_in("VUR_ENELMT", {" The weights of the poles in the LMTO basis need the band pass's overlap."});
        std::vector<cplx> hb, sb;
        in.bands->get(k, true, hb, sb);
        const int mb = p.nbas + in.layout->nextra();
        std::vector<int> rows;
        for (int sp = 1; sp <= p.nspin; ++sp)
            for (int b = 1; b <= p.nbas; ++b) rows.push_back((sp - 1) * mb + b);
        const std::vector<cplx> norm = band_expectations(poles, sb, rows);
        bands::BandPassArrays& a = *in.sums.arrays;
        for (std::size_t q = 0; q < sc.states.size(); ++q) {
            const int n = sc.states[q], s = (n - 1) % p.nspin + 1;
            const double rest = 2.0 * w[q].occupation.real() * (1.0 - norm[sz(n - 1)].real());
            a.TOSPAN(1, 0, s) -= rest;
            a.TOSPAN(1, 1, s) -= rest * energy[q];
        }
    }
    // VUR_TOSPAR: the plane-wave sums from the screened heads.
    if (!in.sums.plane_waves || !in.sums.plane_wave_sums || in.sums.plane_waves->nplw == -1) return;
    dmft::StateCoefficients screened = VUR_PUTLMT(in, k, poles, std::move(states), true);
    screened.weights = std::move(w);
    dmft::add_state_plane_waves(k, in.sums, p.nspin, screened);
}

}  // namespace devuzu6
