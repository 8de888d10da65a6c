/*
 * Sums the optical, Hall and Berry response over k-points and finishes it with symmetry and units.
 * Arrays are sized and zeroed first; then each point adds its share from the velocity blocks, spin
 * currents and pair weights that the task holds for that point at that moment, so these must be
 * refreshed before every addition. The closing step averages over the point group and applies the
 * prefactors in place, so it may run only once per sum. Berry data is kept per point and state and
 * is not averaged.
 */
#include "optics/optics_task.h"

#include <cmath>

namespace optics {

namespace {

// A negative value becomes 0, so that a negative count gives an empty array instead of wrapping to
// a huge size.
std::size_t at(int i) { return static_cast<std::size_t>(i < 0 ? 0 : i); }

// T_g(a, b) = sum_jk conj(D(a, j)) conj(D(b, k)) T(j, k), averaged.
std::array<cplx, 9> average2(const std::array<cplx, 9>& T, const PointGroup& g) {
    std::array<cplx, 9> out{};
    for (const auto& D : g.d)
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b) {
                cplx s{};
                for (int j = -1; j <= 1; ++j)
                    for (int k = -1; k <= 1; ++k) s += std::conj(D[t2(a, j)]) * std::conj(D[t2(b, k)]) * T[t2(j, k)];
                out[t2(a, b)] += s;
            }
    // The group needs at least one operation, if only the identity; with none this would divide
    // zero by zero.
    const double n = static_cast<double>(g.d.size());
    for (cplx& x : out) x /= n;
    return out;
}

std::array<cplx, 27> average3(const std::array<cplx, 27>& T, const PointGroup& g) {
    std::array<cplx, 27> out{};
    for (std::size_t op = 0; op < g.d.size(); ++op) {
        const auto& D = g.d[op];
        const auto& Di = g.d[at(g.inverse[op])];
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c) {
                    cplx s{};
                    for (int j = -1; j <= 1; ++j)
                        for (int k = -1; k <= 1; ++k)
                            for (int l = -1; l <= 1; ++l)
                                s += std::conj(D[t2(a, j)]) * std::conj(D[t2(b, k)]) * std::conj(Di[t2(c, l)]) * T[t3(j, k, l)];
                    out[t3(a, b, c)] += s;
                }
    }
    const double n = static_cast<double>(g.d.size());
    for (cplx& x : out) x /= n;
    return out;
}

}  // namespace

namespace {

// The occupied states, the first empty one and the empty states of a pair table.
struct PairCounts {
    int nocc, mfirst, nemp;
};
// Bands up to ittop count as occupied and bands from itbot on as empty, so the two ranges may
// overlap. For nspin = 2, nbnd = 10, itbot = 3, ittop = 4 there are 8 occupied states, the first
// empty one is 5 and 16 are empty. An itbot above nbnd gives no empty states.
PairCounts pair_counts(int nspin, int nbnd, int itbot, int ittop) {
    const int nocc = nspin * std::max(0, std::min(ittop, nbnd));
    const int mfirst = nspin * (std::max(itbot, 1) - 1) + 1;
    return {nocc, mfirst, std::max(0, nspin * nbnd - mfirst + 1)};
}

}  // namespace

void PairWeights::reset(int nspin, int nbnd, int itbot, int ittop, int nomg) {
    const PairCounts c = pair_counts(nspin, nbnd, itbot, ittop);
    nocc_ = c.nocc;
    mfirst_ = c.mfirst;
    nemp_ = c.nemp;
    w_.assign(at(nocc_) * at(nemp_) * at(nomg + 1), 0.0);
}

// Uses the same counts as reset(), so the estimate matches the table. The product is formed in
// doubles because it can exceed the integer range. The example above with nomg = 100 takes 8 * 8 *
// 16 * 101 = 103424 bytes.
double PairWeights::bytes(int nspin, int nbnd, int itbot, int ittop, int nomg) {
    const PairCounts c = pair_counts(nspin, nbnd, itbot, ittop);
    return 8.0 * static_cast<double>(c.nocc) * static_cast<double>(c.nemp) * (static_cast<double>(nomg) + 1.0);
}

void PairWeights::clear() { std::fill(w_.begin(), w_.end(), 0.0); }

void PairWeights::scale(double f) {
    for (double& x : w_) x *= f;
}

PointGroup point_group(const std::vector<std::array<cplx, 9>>& blocks) {
    PointGroup g;
    g.d = blocks;
    for (std::size_t op = 0; op < blocks.size(); ++op) {
        // The blocks are unitary, so the inverse is the block equal to the conjugate transpose,
        // within a summed deviation of 1e-8. The first match wins, and an operation without a
        // match keeps its own index.
        int found = static_cast<int>(op);
        for (std::size_t q = 0; q < blocks.size(); ++q) {
            double dev = 0.0;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b) dev += std::abs(blocks[q][t2(a, b)] - std::conj(blocks[op][t2(b, a)]));
            if (dev <= 1e-8) {
                found = static_cast<int>(q);
                break;
            }
        }
        g.inverse.push_back(found);
    }
    return g;
}

// Mirrors the sizes and scheme conditions of OPT_ALLOCATE and is asked before it, so a change to
// one needs the same change in the other.
double allocation_bytes(const OpticsTask& t) {
    const double complex_bytes = 16.0;
    const double v = static_cast<double>(t.vsize());
    // The interband tensor and the mesh with its two working copies per
    // frequency, the pair weights, the velocity blocks.
    double bytes = (complex_bytes * 9.0 + 3.0 * 8.0) * (static_cast<double>(t.nomg) + 1.0) +
                   PairWeights::bytes(t.nspin, t.nbnd, t.itbot, t.ittop, t.nomg) + complex_bytes * 3.0 * v;
    if (t.scheme == SCHEME_HALL || t.scheme == SCHEME_BERRY) bytes += complex_bytes * 9.0 * v;
    // 36 = 9 Berry + 27 spin-Berry components.
    if (t.scheme == SCHEME_BERRY)
        bytes += complex_bytes * 36.0 * static_cast<double>(t.ndimf()) * static_cast<double>(t.nkpt);
    return bytes;
}

void OPT_ALLOCATE(OpticsTask& t, char action) {
    if (action == 'A') {
        t.drude = {};
        t.hall = {};
        t.spinhall = {};
        t.inter.assign(at(t.nomg + 1) * 9, cplx{});
        t.pairwgt.reset(t.nspin, t.nbnd, t.itbot, t.ittop, t.nomg);
        t.velmat.assign(t.vsize() * 3, cplx{});
        if (t.scheme == SCHEME_HALL || t.scheme == SCHEME_BERRY) t.spincur.assign(t.vsize() * 9, cplx{});
        if (t.scheme == SCHEME_BERRY) {
            t.berry.assign(9 * at(t.ndimf()) * at(t.nkpt), cplx{});
            t.spinberry.assign(27 * at(t.ndimf()) * at(t.nkpt), cplx{});
        }
    } else if (action == 'D') {
        // clear() alone would keep the memory. The small fixed tensors drude, hall and spinhall
        // are not touched, so they can still be read afterwards.
        for (auto* v : {&t.inter, &t.velmat, &t.spincur, &t.berry, &t.spinberry}) {
            v->clear();
            v->shrink_to_fit();
        }
        t.pairwgt = PairWeights{};
    }
}

// Resets what accumulates over k-points. Velocities, spin currents and pair weights are left
// alone, as they belong to a single point.
void OPT_CLRSUM(OpticsTask& t) {
    if (!t.requested) return;
    t.drude = {};
    t.hall = {};
    t.spinhall = {};
    std::fill(t.inter.begin(), t.inter.end(), cplx{});
    std::fill(t.berry.begin(), t.berry.end(), cplx{});
    std::fill(t.spinberry.begin(), t.spinberry.end(), cplx{});
}

// Expects the velocities, spin currents and pair weights of point ik in the task. e and w are
// indexed by state - 1 and must cover all ndimf states where they are read.
void OPT_ADDKPT(OpticsTask& t, int ik, const std::vector<double>& e, const std::vector<double>& w) {
    if (!t.requested) return;
    const int nd = t.ndimf();
    const PairWeights& W = t.pairwgt;
    if (t.scheme == SCHEME_OPTICS) {
        for (int i = 0; i <= t.nomg; ++i)
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) {
                    cplx s{};
                    for (int n = 1; n <= W.occupied(); ++n)
                        for (int m = W.first_empty(); m < W.first_empty() + W.empty(); ++m) {
                            const double wnm = W(n, m, i);
                            // The minus sign makes diagonal terms positive, because the matrix is
                            // that of the gradient. For mu = nu = 0 and V(n, m) = 2i the partner
                            // V(m, n) is 2i too, the product is -4, and a weight of 0.5 adds +2.
                            if (wnm != 0.0) s -= wnm * t.V(n, m, mu) * t.V(m, n, nu);
                        }
                    t.I(i, mu, nu) += s;
                }
    } else if (t.scheme == SCHEME_HALL) {
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu)
                for (int n = 1; n <= W.occupied(); ++n)
                    for (int m = W.first_empty(); m < W.first_empty() + W.empty(); ++m) {
                        // The Hall sums are static and use only the weights at frequency index 0.
                        const double wnm = W(n, m, 0);
                        if (wnm == 0.0) continue;
                        t.hall[t2(mu, nu)] += wnm * t.V(n, m, mu) * t.V(m, n, nu);
                        for (int lam = -1; lam <= 1; ++lam) t.spinhall[t3(mu, nu, lam)] += wnm * t.J(n, m, mu, lam) * t.V(m, n, nu);
                    }
    } else if (t.scheme == SCHEME_BERRY) {
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu)
                for (int n = 1; n <= nd; ++n) {
                    // A state exactly at the chemical potential passes this test and the one for
                    // m. States above it are skipped, so their curvature stays zero.
                    if (!(e[at(n - 1)] <= t.chempot)) continue;
                    for (int m = 1; m <= nd; ++m) {
                        if (!(e[at(m - 1)] >= t.chempot)) continue;
                        const double d = (e[at(n - 1)] - e[at(m - 1)]) * (e[at(n - 1)] - e[at(m - 1)]);
                        // Drops pairs closer than 1e-5 in energy, including a state paired with
                        // itself, before the division by the squared gap.
                        if (d < 1e-10) continue;
                        t.B(mu, nu, n, ik) += (t.V(n, m, mu) * t.V(m, n, nu) - t.V(m, n, mu) * t.V(n, m, nu)) / d;
                        for (int lam = -1; lam <= 1; ++lam)
                            t.SB(mu, nu, lam, n, ik) += (t.J(n, m, mu, lam) * t.V(m, n, nu) - t.J(m, n, mu, lam) * t.V(n, m, nu)) / d;
                    }
                }
    }
    // The intraband part is added for every scheme, from diagonal elements only. These are
    // imaginary, so the factor -4 gives a positive diagonal: V = 0.5i with weight 0.25 adds 0.25.
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int n = 1; n <= nd; ++n) t.drude[t2(mu, nu)] += -4.0 * w[at(n - 1)] * t.V(n, n, mu) * t.V(n, n, nu);
}

void OPT_ENDSUM(OpticsTask& t, const PointGroup& g) {
    if (!t.requested || t.nomg < 0) return;
    constexpr double eight_pi2 = 78.95683520871486;
    for (int i = 0; i <= t.nomg; ++i) {
        std::array<cplx, 9> S{};
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu) S[t2(mu, nu)] = t.I(i, mu, nu);
        S = average2(S, g);
        const double w = t.omg[at(i)];
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu)
                t.I(i, mu, nu) = std::abs(w) <= 1e-10 ? cplx{} : S[t2(mu, nu)] * eight_pi2 / t.cellvol / (w * w) / 0.5 / 0.5;
    }
    t.drude = average2(t.drude, g);
    // Averages go into copies because the loop overwrites the tensors while it still needs both
    // (a, b) and (b, a). Only the antisymmetric part is kept: h(0, 1) = 3, h(1, 0) = 1 and volume
    // 2 give 4 and -4.
    const std::array<cplx, 9> h = average2(t.hall, g);
    const std::array<cplx, 27> sh = average3(t.spinhall, g);
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            t.hall[t2(a, b)] = a == b ? cplx{} : 4.0 * (h[t2(a, b)] - h[t2(b, a)]) / t.cellvol;
            for (int c = -1; c <= 1; ++c)
                t.spinhall[t3(a, b, c)] = a == b ? cplx{} : 4.0 * (sh[t3(a, b, c)] - sh[t3(b, a, c)]) / t.cellvol;
        }
}

}  // namespace optics
