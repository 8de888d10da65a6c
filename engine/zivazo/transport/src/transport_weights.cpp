#include "transport/transport_weights.h"

#include "anatetra/analytic_weights.h"
#include "engine/run_stop.h"
#include "tetrahedra/complex_resolvent.h"
#include "tetrahedra/single_kernels.h"

#include <cmath>
#include <numbers>

namespace transport {

namespace {

using P3 = std::array<double, 3>;
using C4 = std::array<cplx, 4>;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 cross(const P3& a, const P3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

P3 position(const tetrahedra::TetraGrid& g, const std::array<int, 3>& j, double f) {
    P3 p{};
    for (int d = 0; d < 3; ++d)
        for (int x = 0; x < 3; ++x) p[at(x)] += f * j[at(d)] * g.step[at(d)][at(x)];
    return p;
}

// The corner weights of (T, w2, w3, w4): corner 1 takes T - w2 - w3 - w4.
C4 corners(const C4& b) { return {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]}; }

// Single-resolvent weights of 1/(w - e) over a tetrahedron.
C4 resolvent(const TransportTask& t, const C4& e, double vol, cplx w) {
    C4 out{}, work{};
    if (t.hermit == 0)
        tetrahedra::TTR_CRESWGT(e, vol, w, out, work, 0);
    else
        tetrahedra::TTR_IMRES(e, vol, w, out, work);
    return out;
}

}  // namespace

TransportWeights::TransportWeights(const tetrahedra::BandPassMeshes& meshes) : m_(meshes) {
    tetrahedra::check_band_pass_meshes(m_);
}

void TransportWeights::weights(TransportTask& t, int i, int jj, cplx w1, cplx w2) const {
    const bool two = i != jj;
    const int nspin = t.nspin;
    for (int iw : {i, jj})
        for (int k = 1; k <= t.nkpt; ++k)
            for (int n = 1; n <= t.ndimf(); ++n) t.E(t.wbndk, n, k, iw) = 0.0;
    std::fill(t.wpairk.begin(), t.wpairk.end(), cplx{});
    const double tpa = 2.0 * std::numbers::pi / m_.lattice_constant;
    const auto& nc = m_.coarse.div;
    const auto& nf = m_.fine.div;
    const double vol = 1.0 / (6.0 * nf[0] * nf[1] * nf[2]);
    const double mu = t.chempot;
    for (int c3 = 0; c3 < nc[2]; ++c3)
        for (int c2 = 0; c2 < nc[1]; ++c2)
            for (int c1 = 0; c1 < nc[0]; ++c1)
                for (int tt = 0; tt < 6; ++tt) {
                    std::array<int, 4> K{};
                    std::array<P3, 4> kc{};
                    int ksum = 0;
                    for (int c = 0; c < 4; ++c) {
                        const auto& o = m_.corners[at(tt)][at(c)];
                        const std::array<int, 3> j{c1 + o[0], c2 + o[1], c3 + o[2]};
                        K[at(c)] = m_.coarse.at(j[0], j[1], j[2]);
                        ksum += K[at(c)];
                        kc[at(c)] = position(m_.coarse, j, tpa);
                    }
                    if (ksum == 0) continue;
                    const P3 e1 = sub(kc[1], kc[0]), e2 = sub(kc[2], kc[0]), e3 = sub(kc[3], kc[0]);
                    P3 g1 = cross(e2, e3), g2 = cross(e3, e1), g3 = cross(e1, e2);
                    const double W = dot(e1, g1);
                    if (std::abs(W) <= 1e-10) engine::TERMINATE("<TRA_TTRTRA>:: INTERNAL ERROR: W=0");
                    for (int x = 0; x < 3; ++x) {
                        g1[at(x)] /= W;
                        g2[at(x)] /= W;
                        g3[at(x)] /= W;
                    }
                    const std::array<int, 3> r{nf[0] / nc[0], nf[1] / nc[1], nf[2] / nc[2]};
                    for (int r3 = 0; r3 < r[2]; ++r3)
                        for (int r2 = 0; r2 < r[1]; ++r2)
                            for (int r1 = 0; r1 < r[0]; ++r1)
                                for (int u = 0; u < 6; ++u) {
                                    std::array<int, 4> F{};
                                    std::array<std::array<double, 4>, 4> lam{};  // lam[f][c]
                                    bool inside = true;
                                    for (int f = 0; f < 4 && inside; ++f) {
                                        const auto& o = m_.corners[at(u)][at(f)];
                                        const std::array<int, 3> j{c1 * nf[0] / nc[0] + r1 + o[0], c2 * nf[1] / nc[1] + r2 + o[1],
                                                                   c3 * nf[2] / nc[2] + r3 + o[2]};
                                        F[at(f)] = m_.fine.at(j[0], j[1], j[2]);
                                        const P3 q = sub(position(m_.fine, j, tpa), kc[0]);
                                        const double l2 = dot(g1, q), l3 = dot(g2, q), l4 = dot(g3, q);
                                        for (double l : {l2, l3, l4}) inside = inside && l >= -1e-10 && l <= 1.0 + 1e-10;
                                        inside = inside && l2 + l3 + l4 <= 1.0 + 1e-10;
                                        lam[at(f)] = {1.0 - l2 - l3 - l4, l2, l3, l4};
                                    }
                                    if (!inside) continue;
                                    auto hand_on = [&](const C4& wf, auto&& add) {
                                        for (int c = 0; c < 4; ++c) {
                                            if (K[at(c)] == 0) continue;
                                            cplx s{};
                                            for (int f = 0; f < 4; ++f) s += lam[at(f)][at(c)] * wf[at(f)];
                                            add(K[at(c)], s);
                                        }
                                    };
                                    auto energies = [&](int n, int iw) {
                                        C4 e{};
                                        for (int f = 0; f < 4; ++f) e[at(f)] = t.E(t.ebndw, n, F[at(f)], iw) - mu;
                                        return e;
                                    };
                                    // Pair weights of the selected states.
                                    for (int s1 = 1; s1 <= nspin; ++s1)
                                        for (int b1 = t.itbot; b1 <= t.ittop; ++b1) {
                                            const C4 E1 = energies(nspin * (b1 - 1) + s1, i);
                                            bool far1 = true, above1 = true, below1 = true;
                                            for (const cplx& e : E1) {
                                                above1 = above1 && e.real() - w1.real() > t.wintra;
                                                below1 = below1 && e.real() - w1.real() < -t.wintra;
                                            }
                                            far1 = above1 || below1;
                                            for (int s2 = 1; s2 <= nspin; ++s2)
                                                for (int b2 = t.itbot; b2 <= t.ittop; ++b2) {
                                                    const C4 E2 = energies(nspin * (b2 - 1) + s2, jj);
                                                    bool above2 = true, below2 = true;
                                                    for (const cplx& e : E2) {
                                                        above2 = above2 && e.real() - w2.real() > t.wintra;
                                                        below2 = below2 && e.real() - w2.real() < -t.wintra;
                                                    }
                                                    const bool far2 = above2 || below2;
                                                    const int p1 = nspin * (b1 - t.itbot) + s1, p2 = nspin * (b2 - t.itbot) + s2;
                                                    for (int kind1 = 1; kind1 <= 2; ++kind1)
                                                        for (int kind2 = 1; kind2 <= 2; ++kind2) {
                                                            C4 a1{}, a2{};
                                                            for (int f = 0; f < 4; ++f) {
                                                                a1[at(f)] = kind1 == 1 ? std::conj(E1[at(f)]) : E1[at(f)];
                                                                a2[at(f)] = kind2 == 1 ? std::conj(E2[at(f)]) : E2[at(f)];
                                                            }
                                                            C4 wf{};
                                                            if (t.keysum == 1 || (far1 && far2)) {
                                                                const C4 c = corners({vol, vol / 4, vol / 4, vol / 4});
                                                                for (int f = 0; f < 4; ++f)
                                                                    wf[at(f)] = c[at(f)] / ((w1 - a1[at(f)]) * (w2 - a2[at(f)]));
                                                            } else if (far1) {
                                                                const C4 c = corners(resolvent(t, a2, vol, w2));
                                                                for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / (w1 - a1[at(f)]);
                                                            } else if (far2) {
                                                                const C4 c = corners(resolvent(t, a1, vol, w1));
                                                                for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / (w2 - a2[at(f)]);
                                                            } else {
                                                                int status = 0;
                                                                wf = corners(anatetra::TET_ANAWGT(vol, w1, a1, w2, a2, 2e-15, 'W', status));
                                                            }
                                                            hand_on(wf, [&](int kc2, cplx v) { t.WP(p1, p2, kind1, kind2, kc2) += v; });
                                                        }
                                                }
                                        }
                                    // Single weights of every state.
                                    for (int pass = 0; pass < (two ? 2 : 1); ++pass) {
                                        const int iw = pass == 0 ? i : jj;
                                        const cplx w = pass == 0 ? w1 : w2;
                                        for (int n = 1; n <= t.ndimf(); ++n) {
                                            const C4 e = energies(n, iw);
                                            C4 wf{};
                                            if (t.keysum == 0) {
                                                wf = corners(resolvent(t, e, vol, w));
                                            } else {
                                                const C4 c = corners({vol, vol / 4, vol / 4, vol / 4});
                                                for (int f = 0; f < 4; ++f) wf[at(f)] = c[at(f)] / (w - e[at(f)]);
                                            }
                                            hand_on(wf, [&](int kc2, cplx v) { t.E(t.wbndk, n, kc2, iw) += v; });
                                        }
                                    }
                                }
                }
    const double f = 2.0 / nspin;
    for (cplx& x : t.wpairk) x *= f;
    for (int iw : two ? std::vector<int>{i, jj} : std::vector<int>{i})
        for (int k = 1; k <= t.nkpt; ++k)
            for (int n = 1; n <= t.ndimf(); ++n) t.E(t.wbndk, n, k, iw) *= f;
}

}  // namespace transport
