#include "lmtopar/final_pass_sums.h"

#include "bands/band_arrays.h"
#include "bands/plane_wave_sums.h"
#include "engine/run_stop.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

std::size_t sz(int i) { return static_cast<std::size_t>(i); }

constexpr double kNegligible = 1e-14;

struct Orbital {
    int l, m, lm, atom, row;
};

bool finite(cplx x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); }

// C = A B, all column by column; nothing when a side is empty.
void product(int m, int n, int k, const cplx* a, const cplx* b, cplx* c) {
    if (m <= 0 || n <= 0 || k <= 0) return;
    const cplx one = 1.0, zero = 0.0;
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, k, &one, a, m, b, k, &zero, c, m);
}

// The elements of C = A Z (rows x cols, inner extent nz) whose BLAS sum is
// not finite, again in complex arithmetic: its products rescue some of
// those.
void rescue_sums(const std::vector<cplx>& a, const std::vector<cplx>& z, int rows, int cols, int nz, std::vector<cplx>& c) {
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) {
            cplx& v = c[sz(i) + sz(rows) * sz(j)];
            if (finite(v)) continue;
            v = cplx{};
            for (int o = 0; o < nz; ++o) v += a[sz(i) + sz(rows) * sz(o)] * z[sz(o) + sz(nz) * sz(j)];
        }
}

}  // namespace

dmft::StateCoefficients VUR_PUTLMT(const FinalPassSums& in, int k, const PencilPoles& poles, std::vector<int> states,
                                   bool screened, bool tails) {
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
    const bool screen = screened && in.alpha;
    std::vector<Orbital> orbitals;
    std::vector<int> kept;
    // The structure constants of a tail energy, the same for both spins:
    // the tails' rows of every atom on the basis orbitals (st), and the
    // basis orbitals on themselves for the screening (sh).  Z holds the
    // kept states' right vectors on the basis rows, then their left
    // vectors conjugated, so that one product gives both kinds of sum:
    // sum conj(S) L = conj(sum S conj(L)).
    std::vector<cplx> st, sh, z, t, h;
    std::vector<int> tail_start(sz(p.natom) + 1);
    for (int kappa = 1; kappa <= p.nkap; ++kappa) {
        orbitals.clear();
        for (int a = 1; a <= p.natom; ++a)
            for (int l = 0; l <= lmaxb(a); ++l) {
                if (!p.basis_channel(l, a, kappa)) continue;
                for (int m = -l; m <= l; ++m) orbitals.push_back({l, m, l * l + l + m + 1, a, 0});
            }
        const int nbo = static_cast<int>(orbitals.size());
        int nv = 0;
        for (int a = 1; a <= p.natom; ++a) {
            tail_start[sz(a - 1)] = nv;
            nv += std::min(sc.nlmv, (lmaxt(a) + 2) * (lmaxt(a) + 2));
        }
        tail_start[sz(p.natom)] = nv;
        if (tails) {
            st.resize(sz(nv) * sz(nbo));
            for (int o = 0; o < nbo; ++o)
                for (int a = 1; a <= p.natom; ++a)
                    for (int v = tail_start[sz(a - 1)]; v < tail_start[sz(a)]; ++v)
                        st[sz(v) + sz(nv) * sz(o)] = sk(v - tail_start[sz(a - 1)] + 1, a, orbitals[sz(o)].lm, orbitals[sz(o)].atom, kappa);
        }
        if (screen) {
            sh.resize(sz(nbo) * sz(nbo));
            for (int o = 0; o < nbo; ++o)
                for (int i = 0; i < nbo; ++i)
                    sh[sz(i) + sz(nbo) * sz(o)] = sk(orbitals[sz(i)].lm, orbitals[sz(i)].atom, orbitals[sz(o)].lm, orbitals[sz(o)].atom, kappa);
        }
        for (int sigma = 1; sigma <= p.nspin; ++sigma) {
            for (Orbital& o : orbitals) o.row = layout.idxbas(o.l, o.m, o.atom, kappa, sigma);
            kept.clear();
            for (std::size_t q = 0; q < sc.states.size(); ++q)
                if (p.norbs == 2 || (sc.states[q] - 1) % p.nspin + 1 == sigma) kept.push_back(static_cast<int>(q));
            const int nq = static_cast<int>(kept.size());
            if (nq == 0) continue;
            z.resize(sz(nbo) * sz(2 * nq));
            for (int j = 0; j < nq; ++j) {
                const int iq = kept[sz(j)], n = sc.states[sz(iq)];
                const cplx* X = poles.x.data() + sz(M) * sz(n - 1);
                const cplx* L = poles.l.data() + sz(M) * sz(n - 1);
                for (int o = 0; o < nbo; ++o) {
                    const Orbital& b = orbitals[sz(o)];
                    const cplx x = X[b.row - 1], y = L[b.row - 1];
                    z[sz(o) + sz(nbo) * sz(j)] = x;
                    z[sz(o) + sz(nbo) * sz(nq + j)] = std::conj(y);
                    sc.head(sc.head_r, b.atom, kappa, sigma, iq)[b.lm - 1] = x;
                    sc.head(sc.head_l, b.atom, kappa, sigma, iq)[b.lm - 1] = y;
                }
            }
            if (tails) {
                t.assign(sz(nv) * sz(2 * nq), cplx{});
                product(nv, 2 * nq, nbo, st.data(), z.data(), t.data());
                rescue_sums(st, z, nv, 2 * nq, nbo, t);
                for (int j = 0; j < nq; ++j)
                    for (int a = 1; a <= p.natom; ++a) {
                        cplx* tr = sc.tail(sc.tail_r, a, kappa, sigma, kept[sz(j)]);
                        cplx* tl = sc.tail(sc.tail_l, a, kappa, sigma, kept[sz(j)]);
                        for (int v = tail_start[sz(a - 1)]; v < tail_start[sz(a)]; ++v) {
                            tr[v - tail_start[sz(a - 1)]] = t[sz(v) + sz(nv) * sz(j)];
                            tl[v - tail_start[sz(a - 1)]] = std::conj(t[sz(v) + sz(nv) * sz(nq + j)]);
                        }
                    }
            }
            if (!screen) continue;
            // (1 + alpha S) on the heads, alpha of the row orbital.
            h.assign(sz(nbo) * sz(2 * nq), cplx{});
            product(nbo, 2 * nq, nbo, sh.data(), z.data(), h.data());
            rescue_sums(sh, z, nbo, 2 * nq, nbo, h);
            for (int i = 0; i < nbo; ++i) {
                const Orbital& o = orbitals[sz(i)];
                const cplx alpha = in.alpha(o.l, p.atom_sort[sz(o.atom - 1)], kappa);
                for (int j = 0; j < nq; ++j) {
                    cplx* hr = sc.head(sc.head_r, o.atom, kappa, sigma, kept[sz(j)]);
                    cplx* hl = sc.head(sc.head_l, o.atom, kappa, sigma, kept[sz(j)]);
                    hr[o.lm - 1] += alpha * h[sz(i) + sz(nbo) * sz(j)];
                    hl[o.lm - 1] += std::conj(alpha) * std::conj(h[sz(i) + sz(nbo) * sz(nq + j)]);
                }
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
    dmft::StateCoefficients sc = VUR_PUTLMT(in, k, poles, states, false, true);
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
    // Only their heads are read: the tails are the one-centre sums'.
    dmft::StateCoefficients screened = VUR_PUTLMT(in, k, poles, std::move(states), true, false);
    screened.weights = std::move(w);
    dmft::add_state_plane_waves(k, in.sums, p.nspin, screened);
}

}  // namespace devuzu6
