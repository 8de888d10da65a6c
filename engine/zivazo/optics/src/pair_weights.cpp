#include "optics/pair_weights.h"

#include "engine/run_stop.h"
#include "tetrahedra/tetra_cuts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace optics {

namespace {

using P3 = std::array<double, 3>;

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

}  // namespace

PairWeightMesh::PairWeightMesh(const tetrahedra::BandPassMeshes& meshes, std::function<double(int, int)> ew)
    : m_(meshes), ew_(std::move(ew)), of_point_(at(meshes.coarse.points + 1)) {
    tetrahedra::check_band_pass_meshes(m_);
    const auto& n = m_.coarse.div;
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1)
                for (int t = 0; t < 6; ++t) {
                    std::array<int, 4> K{};
                    for (int c = 0; c < 4; ++c) {
                        const auto& o = m_.corners[at(t)][at(c)];
                        K[at(c)] = m_.coarse.at(i1 + o[0], i2 + o[1], i3 + o[2]);
                    }
                    // A point that occupies two corners still takes the
                    // tetrahedron once: every matching corner adds to it.
                    for (int c = 0; c < 4; ++c)
                        if (std::find(K.begin(), K.begin() + c, K[at(c)]) == K.begin() + c && K[at(c)] > 0)
                            of_point_[at(K[at(c)])].push_back({{i1, i2, i3}, t});
                }
}

void PairWeightMesh::weights(OpticsTask& task, int ik) const {
    if (task.scheme != SCHEME_OPTICS && task.scheme != SCHEME_HALL) return;
    PairWeights& W = task.pairwgt;
    W.clear();
    const double two_pi_a = 2.0 * std::numbers::pi / m_.lattice_constant;
    const auto& nc = m_.coarse.div;
    const auto& nf = m_.fine.div;
    const double v = 1.0 / (static_cast<double>(nf[0]) * nf[1] * nf[2]) / 6.0;
    const int nspin = task.nspin;
    const bool spinor = task.norbs == 2;
    std::vector<double> en(4), em(4);
    const std::vector<double> omg(task.omg.begin(), task.omg.begin() + std::min<std::ptrdiff_t>(task.nomg + 1, static_cast<std::ptrdiff_t>(task.omg.size())));
    const bool ascending = std::is_sorted(omg.begin(), omg.end());
    for (const Tetra& tt : of_point_[at(ik)]) {
        const auto& cell = tt.cell;
        std::array<int, 4> K{};
        std::array<P3, 4> k{};
        for (int c = 0; c < 4; ++c) {
            const auto& o = m_.corners[at(tt.t)][at(c)];
            const std::array<int, 3> j{cell[0] + o[0], cell[1] + o[1], cell[2] + o[2]};
            K[at(c)] = m_.coarse.at(j[0], j[1], j[2]);
            k[at(c)] = position(m_.coarse, j, two_pi_a);
        }
        const P3 e1 = sub(k[1], k[0]), e2 = sub(k[2], k[0]), e3 = sub(k[3], k[0]);
        P3 c1 = cross(e2, e3), c2 = cross(e3, e1), c3 = cross(e1, e2);
        const double Wv = dot(c1, e1);
        if (std::abs(Wv) <= 1e-10) engine::TERMINATE("<OPTTET>:: INTERNAL ERROR: W=0");
        for (int x = 0; x < 3; ++x) {
            c1[at(x)] /= Wv;
            c2[at(x)] /= Wv;
            c3[at(x)] /= Wv;
        }
        std::array<int, 3> r{nf[0] / nc[0], nf[1] / nc[1], nf[2] / nc[2]};
        for (int s3 = 0; s3 < r[2]; ++s3)
            for (int s2 = 0; s2 < r[1]; ++s2)
                for (int s1 = 0; s1 < r[0]; ++s1) {
                    const std::array<int, 3> origin{cell[0] * nf[0] / nc[0] + s1, cell[1] * nf[1] / nc[1] + s2, cell[2] * nf[2] / nc[2] + s3};
                    for (int u = 0; u < 6; ++u) {
                        std::array<int, 4> Pn{};
                        std::array<P3, 4> bary{};
                        bool inside = true;
                        for (int c = 0; c < 4 && inside; ++c) {
                            const auto& o = m_.corners[at(u)][at(c)];
                            const std::array<int, 3> j{origin[0] + o[0], origin[1] + o[1], origin[2] + o[2]};
                            Pn[at(c)] = m_.fine.at(j[0], j[1], j[2]);
                            const P3 d = sub(position(m_.fine, j, two_pi_a), k[0]);
                            const P3 b{dot(c1, d), dot(c2, d), dot(c3, d)};
                            for (double x : b) inside = inside && x >= -1e-10 && x <= 1.0 + 1e-10;
                            inside = inside && b[0] + b[1] + b[2] <= 1.0 + 1e-10;
                            bary[at(c)] = b;
                        }
                        if (!inside) continue;
                        // The share of each coarse corner of the sub-corner weights.
                        auto distribute = [&](int n, int m, int i, const std::array<double, 4>& w) {
                            std::array<double, 4> beta{};
                            for (int c = 0; c < 4; ++c) {
                                const P3& b = bary[at(c)];
                                beta[0] += w[at(c)] * (1.0 - b[0] - b[1] - b[2]);
                                beta[1] += w[at(c)] * b[0];
                                beta[2] += w[at(c)] * b[1];
                                beta[3] += w[at(c)] * b[2];
                            }
                            for (int j = 0; j < 4; ++j)
                                if (K[at(j)] == ik) W(n, m, i) += beta[at(j)];
                        };
                        for (int sn = 1; sn <= nspin; ++sn)
                            for (int bn = 1; bn <= task.ittop; ++bn) {
                                const int n = nspin * (bn - 1) + sn;
                                for (int c = 0; c < 4; ++c) en[at(c)] = ew_(n, Pn[at(c)]);
                                for (int sm = 1; sm <= nspin; ++sm) {
                                    if (!spinor && sm != sn) continue;
                                    for (int bm = std::max(task.itbot, 1); bm <= task.nbnd; ++bm) {
                                        const int m = nspin * (bm - 1) + sm;
                                        double lo = 1e300, hi = -1e300;
                                        for (int c = 0; c < 4; ++c) {
                                            em[at(c)] = ew_(m, Pn[at(c)]);
                                            lo = std::min(lo, em[at(c)] - en[at(c)]);
                                            hi = std::max(hi, em[at(c)] - en[at(c)]);
                                        }
                                        const std::array<double, 4> an{en[0], en[1], en[2], en[3]}, am{em[0], em[1], em[2], em[3]};
                                        if (task.scheme == SCHEME_HALL) {
                                            double S = 0.0;
                                            for (int c = 0; c < 4; ++c) S += std::abs(en[at(c)] - em[at(c)]);
                                            if (S > 1e-5) distribute(n, m, 0, tetrahedra::TTR_LINDOPT2(an, am, task.chempot, 0.0, v)[1]);
                                            continue;
                                        }
                                        // Only the frequencies between the smallest and largest
                                        // transition energy of the tetrahedron see a sign change.
                                        const int nw = static_cast<int>(omg.size());
                                        int i = ascending ? static_cast<int>(std::lower_bound(omg.begin(), omg.end(), lo) - omg.begin()) : 0;
                                        for (; i < nw; ++i) {
                                            const double w = omg[at(i)];
                                            if (w > hi) {
                                                if (ascending) break;
                                                continue;
                                            }
                                            if (w < lo || std::abs(w) < 1e-10) continue;
                                            double S = 0.0;
                                            for (int c = 0; c < 4; ++c) S += std::abs(w + en[at(c)] - em[at(c)]);
                                            if (S <= 1e-5) continue;
                                            distribute(n, m, i, tetrahedra::TTR_LINDOPT(an, am, task.chempot, w, v)[0]);
                                        }
                                    }
                                }
                            }
                    }
                }
    }
    W.scale(2.0 / nspin);
}

}  // namespace optics
