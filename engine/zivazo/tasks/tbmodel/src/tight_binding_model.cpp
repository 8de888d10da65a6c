/*
 * Turns a model geometry into a flat list of orbital pairs and runs the lattice sums over it. The
 * constructor stores for each pair its place in the hopping arrays, its row and column, its bond
 * and its Peierls factor. Each sum first refills phase_ for its k-point, so one object serves one
 * sum at a time although the methods are const. The Bloch sums add into column-major matrices that
 * the caller has to zero; fold goes back from a matrix to bond values.
 */
#include "tbmodel/tight_binding_model.h"

#include "hopping/hopping_arrays.h"
#include "lattice/clusters.h"

#include <cmath>
#include <numbers>

namespace tbmodel {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The plain product of two complex numbers: the sums are the hot loop of
// every k-point, and the library's product checks each result for the
// infinities of IEEE complex arithmetic, which finite hoppings never meet.
inline cplx mul(cplx a, cplx b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

TightBindingModel::TightBindingModel(const ModelGeometry& g) : order_(g.order) {
    const lattice::ClusterTables& env = *g.env;
    int lmax_all = 0;
    for (int l : g.lmax) lmax_all = std::max(lmax_all, l);
    const int nlm = (lmax_all + 1) * (lmax_all + 1);
    const int nenv1 = env.NENVMAX + 1;
    // The index of the hopping arrays (HoppingArrays::at with their sizes).
    auto hop_index = [&](int lm1, int lm2, int atom, int ienv, int spin, int pass) {
        // The first orbital runs fastest; the site counts from 0, the other indices from 1. With
        // nlm = 4, natom = 1 and nenv1 = 3, the orbitals 2 and 3 at site 1 (spin 1, pass 1) land
        // at 1 + 4 * (2 + 4 * 1) = 25.
        return at(lm1 - 1) +
               at(nlm) * (at(lm2 - 1) + at(nlm) * (at(atom - 1) + at(g.natom) * (at(ienv) + at(nenv1) * (at(spin - 1) + at(g.nspin) * at(pass - 1)))));
    };
    // The bonds, one per atom and cluster site.
    std::vector<std::vector<int>> bond_of(at(g.natom));
    for (int a = 1; a <= g.natom; ++a) {
        const int nenv = env.NENV[at(a - 1)];
        for (int n = 0; n <= nenv; ++n) {
            const int b = env.IATENV[at(a - 1)][at(n)];
            const Vec3& R = env.RENV[at(a - 1)][at(n)];
            Vec3 T{};
            // Taking the positions out of the bond vector leaves a lattice translation: for atoms
            // at x = 0 and 0.5, the bond R = -0.5 from the first to the second gives T = 0 - 0.5 -
            // 0.5 = -1.
            for (std::size_t x = 0; x < 3; ++x) T[x] = g.tau[at(a - 1)][x] - g.tau[at(b - 1)][x] + R[x];
            bond_of[at(a - 1)].push_back(static_cast<int>(bond_T_.size()));
            bond_T_.push_back(T);
            bond_R_.push_back(R);
        }
    }
    for (int pass = 1; pass <= g.norbs; ++pass)
        for (int s = 1; s <= g.nspin; ++s) {
            // Pass 2 couples opposite spins: with nspin = 2, row spin 1 meets column spin 2 and
            // the reverse.
            const int s2 = pass == 1 ? s : g.nspin + 1 - s;
            for (int a = 1; a <= g.natom; ++a) {
                const int nenv = env.NENV[at(a - 1)];
                for (int n = 0; n <= nenv; ++n) {
                    const int b = env.IATENV[at(a - 1)][at(n)];
                    const Vec3& R = env.RENV[at(a - 1)][at(n)];
                    for (int l = 0; l <= g.lmax[at(a - 1)]; ++l) {
                        if (!g.shell(l, a)) continue;
                        // The phase depends on the row's atom and shell and on R, so one factor
                        // serves all column shells of the site.
                        const double phi = g.peierls ? g.peierls(a, l, R) : 0.0;
                        const cplx eph = std::polar(1.0, phi);
                        for (int lp = 0; lp <= g.lmax[at(b - 1)]; ++lp) {
                            if (!g.shell(lp, b)) continue;
                            blocks_.push_back({pass, s, a, n, b, l, lp});
                            for (int m = -l; m <= l; ++m)
                                for (int mp = -lp; mp <= lp; ++mp) {
                                    const int lm = l * (l + 1) + m + 1, lmp = lp * (lp + 1) + mp + 1;
                                    // Pairs with a negative row or column are stored all the same;
                                    // the sums pass over them.
                                    const int r = g.row(lm, a, s), c = g.row(lmp, b, s2);
                                    entries_.push_back({hop_index(lm, lmp, a, n, s, pass), r, c,
                                                        bond_of[at(a - 1)][at(n)], eph});
                                }
                        }
                    }
                }
            }
        }
}

void TightBindingModel::phases(const Vec3& k, std::vector<cplx>& out) const {
    out.resize(bond_T_.size());
    for (std::size_t b = 0; b < bond_T_.size(); ++b) {
        const Vec3& T = bond_T_[b];
        out[b] = std::polar(1.0, kTwoPi * (k[0] * T[0] + k[1] * T[1] + k[2] * T[2]));
    }
}

void TightBindingModel::bloch_sum(const Vec3& k, const hopping::HoppingArrays& a, std::span<cplx> H, std::span<cplx> O,
                                  std::span<cplx> G) const {
    phases(k, phase_);
    const std::size_t n = at(order_);
    // Complex numbers as pairs of doubles (their guaranteed layout): the
    // loop runs for every orbital pair of every bond at every k-point.
    const double* t = reinterpret_cast<const double*>(a.hoppings.data());
    const double* s = reinterpret_cast<const double*>(a.overlaps.data());
    const double* ph = reinterpret_cast<const double*>(phase_.data());
    double* h = reinterpret_cast<double*>(H.data());
    double* o = reinterpret_cast<double*>(O.data());
    double* g = G.empty() ? nullptr : reinterpret_cast<double*>(G.data());
    for (const Entry& e : entries_) {
        if (e.row < 0 || e.col < 0) continue;
        // Twice the complex index: row 1, column 2 at order 4 gives 18 for the real part and 19
        // for the imaginary part.
        const std::size_t ij = 2 * (at(e.row) + n * at(e.col));
        const std::size_t x = 2 * e.hop, b = 2 * at(e.bond);
        const double tr = t[x], ti = t[x + 1], pr = ph[b], pi = ph[b + 1];
        // t e^{i theta}, then times the Peierls factor.
        const double ur = tr * pr - ti * pi, ui = tr * pi + ti * pr;
        const double er = e.peierls.real(), ei = e.peierls.imag();
        h[ij] += ur * er - ui * ei;
        h[ij + 1] += ur * ei + ui * er;
        o[ij] += s[x] * pr - s[x + 1] * pi;
        o[ij + 1] += s[x] * pi + s[x + 1] * pr;
        // G collects the hoppings without any phase, so its sum does not depend on k; an empty
        // span leaves it out.
        if (g) {
            g[ij] += tr;
            g[ij + 1] += ti;
        }
    }
}

void TightBindingModel::bloch_sum(const Vec3& k, std::span<const cplx> values, std::span<cplx> H) const {
    phases(k, phase_);
    const std::size_t n = at(order_);
    for (const Entry& e : entries_)
        if (e.row >= 0 && e.col >= 0) H[at(e.row) + n * at(e.col)] += mul(values[e.hop], phase_[at(e.bond)]);
}

// Differentiating exp(2 pi i k.T) by k[dir] brings down 2 pi i T[dir], so on-site terms (T = 0)
// drop out.
void TightBindingModel::bloch_derivative(const Vec3& k, int dir, std::span<const cplx> values, std::span<cplx> dH) const {
    phases(k, phase_);
    const std::size_t n = at(order_);
    for (const Entry& e : entries_)
        if (e.row >= 0 && e.col >= 0)
            dH[at(e.row) + n * at(e.col)] +=
                cplx(0.0, kTwoPi * bond_T_[at(e.bond)][at(dir)]) * values[e.hop] * phase_[at(e.bond)] * e.peierls;
}

void TightBindingModel::bloch_moment(const Vec3& k, const std::array<cplx, 3>& c, std::span<const cplx> values,
                                     std::span<cplx> out) const {
    phases(k, phase_);
    const std::size_t n = at(order_);
    std::vector<cplx> moment(bond_R_.size());
    for (std::size_t b = 0; b < bond_R_.size(); ++b)
        moment[b] = (c[0] * bond_R_[b][0] + c[1] * bond_R_[b][1] + c[2] * bond_R_[b][2]) * phase_[b];
    for (const Entry& e : entries_)
        if (e.row >= 0 && e.col >= 0) out[at(e.row) + n * at(e.col)] += values[e.hop] * moment[at(e.bond)] * e.peierls;
}

// The conjugate phase picks out one bond from the k-sum. For D = 0, 0.8, 1.6, 0.8 at k = 0, 1/4,
// 1/2, 3/4 with w = 1/4, the bond T = 0 gets 0.8 and T = 1 gets (0 - 0.8i - 1.6 + 0.8i) / 4 =
// -0.4.
void TightBindingModel::fold(const Vec3& k, double w, std::span<const cplx> M, std::span<cplx> values,
                             bool restart) const {
    phases(k, phase_);
    const std::size_t n = at(order_);
    for (const Entry& e : entries_) {
        if (e.row < 0 || e.col < 0) continue;
        const cplx add = w * std::conj(phase_[at(e.bond)]) * M[at(e.row) + n * at(e.col)];
        // No two entries share a hop index, so restart drops each old value once; it belongs to
        // the first k-point only, or earlier points are lost.
        values[e.hop] = restart ? add : values[e.hop] + add;
    }
}

}  // namespace tbmodel
