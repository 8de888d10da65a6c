/*
 * Accumulates the density matrix between orbitals of neighbouring atoms from the right and left
 * eigenvectors of the k-matrix. VUR_DMATSUM walks the states of one k-point, takes each state's
 * frequency weight from dmatsum_weight and passes the columns to add_pair_density. That function
 * rotates the vectors by each group operation and adds the products for every flagged neighbour
 * pair into a PairDensity. Contributions only add up, so the target has to be cleared with zero()
 * before a new sum.
 */
#include "dmft_pass/pair_density.h"

#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Bloch phase exp(2 pi i k.r); the factor 2 pi is applied here, so k and r come without it.
cplx phase(const Vec3& k, const Vec3& r) {
    const double x = 2.0 * std::numbers::pi * (k[0] * r[0] + k[1] * r[1] + k[2] * r[2]);
    return {std::cos(x), std::sin(x)};
}

int lmax_of(const PairDensityGeometry& g, int atom) { return g.atom_lmax[at(atom - 1)]; }

}  // namespace

// The neighbour index runs from 0 to maxnb, hence maxnb + 1 places.
PairDensity::PairDensity(int lmax2, int natom, int maxnb, int nspin, int norbs)
    : lmax2_(lmax2), natom_(natom), nnu_(maxnb + 1), nspin_(nspin),
      a_(at(lmax2) * at(lmax2) * at(natom) * at(maxnb + 1) * at(nspin) * at(norbs)) {}

void PairDensity::zero() { std::fill(a_.begin(), a_.end(), cplx{}); }

// L runs fastest, and all indices but nu count from 1. With lmax2 = 4, L = 2, Lp = 3 and the other
// indices at their first value the place is 1 + 4 * 2 = 9.
std::size_t PairDensity::index(int L, int Lp, int atom, int nu, int sigma, int iso) const {
    return at(L - 1) +
           at(lmax2_) * (at(Lp - 1) + at(lmax2_) * (at(atom - 1) + at(natom_) * (at(nu) + at(nnu_) * (at(sigma - 1) + at(nspin_) * at(iso - 1)))));
}

void add_pair_density(const PairDensityGeometry& g, const Vec3& k, std::span<const cplx> x, std::span<const cplx> l,
                      cplx f, int s, PairDensity& dmat) {
    const std::size_t nrow = x.size();
    auto row = [&](int L, int atom, int spin) {
        // Row 0 marks an orbital without a place in the k-matrix, which the callers skip; a row
        // that is negative or beyond either vector stops the run before it is used as an index.
        const int r = g.row(L, atom, spin);
        if (r < 0 || at(r) > nrow || at(r) > l.size())
            engine::stop_in("VUR_DMATSUM", {" Row " + std::to_string(r) + " of orbital " + std::to_string(L) + " of atom " +
                                            std::to_string(atom) + " lies outside the state vectors of " +
                                            std::to_string(nrow) + " rows."});
        return r;
    };
    // With norbs 1 the state belongs to spin s and only that spin's rows are touched; otherwise
    // both spins mix.
    const int c1 = g.norbs == 1 ? s : 1, c2 = g.norbs == 1 ? s : 2;
    std::vector<cplx> xr(nrow), lr(nrow);
    for (int op = 1; op <= g.nop; ++op) {
        // Cleared for each operation, so rows that the loops below skip do not carry values from
        // the previous one.
        std::fill(xr.begin(), xr.end(), cplx{});
        std::fill(lr.begin(), lr.end(), cplx{});
        for (int I = c1; I <= c2; ++I)
            for (int a = 1; a <= g.natom; ++a) {
                if (lmax_of(g, a) < 0) continue;
                const int ai = g.image(a, op);
                const cplx ph = phase(k, g.shift(a, op));
                for (int ll = 0; ll <= lmax_of(g, a); ++ll) {
                    if (!g.shell(ll, a)) continue;
                    for (int m = -ll; m <= ll; ++m) {
                        const int r = row(ll * ll + ll + m + 1, a, I);
                        if (r == 0) continue;
                        cplx sx{}, sl{};
                        for (int P = c1; P <= c2; ++P)
                            for (int mp = -ll; mp <= ll; ++mp) {
                                const int rp = row(ll * ll + ll + mp + 1, ai, P);
                                if (rp == 0) continue;
                                // The left vector takes the conjugate coefficient, so a phase
                                // common to both vectors cancels in the products xr * lr.
                                const cplx c = g.orbital_rotation(ll, m, mp, op) * g.spin_rotation(I, P, op) * ph;
                                sx += c * x[at(rp - 1)];
                                sl += std::conj(c) * l[at(rp - 1)];
                            }
                        xr[at(r - 1)] = sx;
                        lr[at(r - 1)] = sl;
                    }
                }
            }
        for (int j = 1; j <= g.norbs; ++j)
            for (int sigma = c1; sigma <= (g.norbs == 1 ? s : g.nspin); ++sigma) {
                // For j = 2 the column spin is the opposite one: with nspin 2, sigma 1 gives J = 2
                // and sigma 2 gives J = 1. These flip blocks carry the factor sqrt2 or -sqrt2.
                const int J = j == 1 ? sigma : g.nspin - sigma + 1, K = sigma;
                const double ciso = j == 1 ? 1.0 : (sigma == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2);
                for (int a = 1; a <= g.natom; ++a) {
                    const auto& env = g.neighbours[at(a - 1)];
                    for (std::size_t nu = 0; nu < env.size(); ++nu) {
                        const PairNeighbour& nb = env[nu];
                        // Skipped neighbours still use up their nu, so the last but two index of
                        // dmat stays the position in the neighbour list.
                        if (nb.flag != 1) continue;
                        const int b = nb.atom;
                        if (lmax_of(g, a) < 0 || lmax_of(g, b) < 0) continue;
                        const Vec3& ta = g.tau[at(a - 1)];
                        const Vec3& tb = g.tau[at(b - 1)];
                        const cplx pf = ciso * phase(k, {ta[0] - tb[0] + nb.translation[0], ta[1] - tb[1] + nb.translation[1],
                                                         ta[2] - tb[2] + nb.translation[2]});
                        for (int la = 0; la <= lmax_of(g, a); ++la) {
                            if (!g.shell(la, a)) continue;
                            for (int ma = -la; ma <= la; ++ma) {
                                const int L = la * la + la + ma + 1, p = row(L, a, K);
                                if (p == 0) continue;
                                for (int lb = 0; lb <= lmax_of(g, b); ++lb) {
                                    if (!g.shell(lb, b)) continue;
                                    for (int mb = -lb; mb <= lb; ++mb) {
                                        const int Lp = lb * lb + lb + mb + 1, q = row(Lp, b, J);
                                        if (q == 0) continue;
                                        // The second term is the conjugate of the first with p and
                                        // q exchanged. For p = q the sum is therefore real, twice
                                        // the real part of x f l.
                                        const cplx t = xr[at(q - 1)] * f * lr[at(p - 1)] +
                                                       std::conj(lr[at(q - 1)] * f * xr[at(p - 1)]);
                                        dmat(L, Lp, a, static_cast<int>(nu), sigma, j) += pf * t;
                                    }
                                }
                            }
                        }
                    }
                }
            }
    }
}

cplx dmatsum_weight(const PairDensityPass& in, int n, int kp, int ie) {
    const GreenWeights& w = *in.weights;
    if (in.scheme == 4) return ie == 0 ? 0.5 * w.wocc0(n, kp) : cplx{};
    if (ie <= in.nmsb) return in.temp * in.mesh->smsb[at(ie)] * w.wgrf(n, kp, ie);
    return 0.5 * w.wocc0(n, kp) - in.temp * w.wgrf0(n, kp);
}

// Follows the same three cases as dmatsum_weight, with the tables wdos0, wdgrf and wdgrf0 in place
// of the occupation ones.
cplx fermi_level_weight(const PairDensityPass& in, int n, int kp, int ie) {
    const GreenWeights& w = *in.weights;
    if (in.scheme == 4) return ie == 0 ? 0.5 * w.wdos0(n, kp) : cplx{};
    if (ie <= in.nmsb) return in.temp * in.mesh->smsb[at(ie)] * w.wdgrf(n, kp, ie);
    return 0.5 * w.wdos0(n, kp) - in.temp * w.wdgrf0(n, kp);
}

// A nonzero flag makes the call do nothing.
void VUR_DMATSUM(const PairDensityPass& in, const PencilPoles& poles, int kp, const Vec3& k, int ie, int flag,
                 PairDensity& dmat) {
    if (flag != 0) return;
    const PairDensityGeometry& g = *in.geometry;
    const int m = poles.m, mb = m / g.nspin;
    const double nop = g.nop;
    for (int s = 1; s <= g.nspin; ++s)
        for (int i = 1; i <= mb; ++i) {
            // States of the two spins alternate: nspin 2, i = 3 and s = 2 give n = 6, whose
            // vectors start at element 5 m.
            const int n = g.nspin * (i - 1) + s;
            const cplx f = dmatsum_weight(in, n, kp, ie);
            if (f == cplx{}) continue;
            const std::span<const cplx> x(poles.x.data() + at(m) * at(n - 1), at(m));
            const std::span<const cplx> l(poles.l.data() + at(m) * at(n - 1), at(m));
            // Dividing by the number of operations turns the sum over the group into an average.
            add_pair_density(g, k, x, l, f / nop, s, dmat);
        }
}

}  // namespace devuzu6
