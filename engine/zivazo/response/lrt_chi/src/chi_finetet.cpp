#include "lrt_chi/chi_finetet.h"

#include "bands/tetra_velocity.h"
#include "engine/run_stop.h"
#include "harmonics/fs_harmonics.h"
#include "tetrahedra/occupation_weights.h"
#include "tetrahedra/tetra_cuts.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace lrt_chi {
namespace {

using C4 = std::array<double, 4>;
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Harmonic products prod_J(u), J = 0..Q, of the k and k+q harmonics at the
// four corners: J = 0 the two invariant elements, then for each order l the
// (2l+1)^2 products of function alpha at k with function gamma at k+q.
void products(const std::vector<double>& yk, const std::vector<double>& ykq, int hsize, int lwave,
              std::vector<C4>& prod) {
    for (int u = 0; u < 4; ++u) {
        const double* a = yk.data() + u * hsize;
        const double* b = ykq.data() + u * hsize;
        prod[0][at(u)] = a[0] * b[0];
        int J = 1;
        for (int l = 0; l <= lwave; ++l) {
            const int base = J;
            for (int g = 0; g <= 2 * l; ++g)
                for (int al = 0; al <= 2 * l; ++al)
                    prod[at(base + al + (2 * l + 1) * g)][at(u)] = a[l * l + al + 1] * b[l * l + g + 1];
            J += (2 * l + 1) * (2 * l + 1);
        }
    }
}

}  // namespace

void CHI_FINETET(const FineTetContext& c, const FineTetrahedron& t) {
    const ChiSettings& s = c.settings;
    const WeightRecordLayout& L = c.layout;
    const int ns = s.nspin;
    const int lw = s.lwave;
    const int hsize = (lw + 1) * (lw + 1) + 1;
    const int Q = L.q;
    const double scale = 2.0 * std::numbers::pi / c.meshes.lattice_constant;
    const auto& beta = *t.beta;

    // Spreading: a value at the fine corners goes to each coarse corner's
    // record with that corner's interpolation weights.  A fine tetrahedron
    // that is its band-mesh tetrahedron (the weight mesh the band mesh
    // itself, the default) has the unit matrix for weights: each corner's
    // value goes to its own record as it is, which is what the sum of the
    // weighted values gives to the last bit.
    bool own_corners = true;
    for (int cc = 0; cc < 4; ++cc)
        for (int u = 0; u < 4; ++u) own_corners = own_corners && beta[at(cc)][at(u)] == (cc == u ? 1.0 : 0.0);
    auto spread = [&](std::int64_t offset, const C4& x, double sign = 1.0) {
        if (own_corners) {
            for (int cc = 0; cc < 4; ++cc) t.slot[at(cc)][offset] += sign * x[at(cc)];
            return;
        }
        for (int cc = 0; cc < 4; ++cc) {
            double v = 0.0;
            for (int u = 0; u < 4; ++u) v += beta[at(cc)][at(u)] * x[at(u)];
            t.slot[at(cc)][offset] += sign * v;
        }
    };
    auto scaled = [](const C4& a, double f) { return C4{a[0] * f, a[1] * f, a[2] * f, a[3] * f}; };
    // The kernels take the corner values in the order of the tetrahedron's
    // set, the same for every member, and their results go back to the
    // corners: a member whose corners carry the set's energies in another
    // order gets the bits of the member that worked them out.  (The log
    // kernels snap nearly equal corner values onto the first of them, so
    // the order of the values is part of the result.)
    const std::array<int, 4>& order = t.order;
    auto placed = [&order](const C4& x) {
        return C4{x[at(order[0])], x[at(order[1])], x[at(order[2])], x[at(order[3])]};
    };
    auto cornered = [&order]<std::size_t M>(const std::array<double, M>& r) {
        static_assert(M % 4 == 0);
        std::array<double, M> out{};
        for (std::size_t b = 0; b < M; b += 4)
            for (int u = 0; u < 4; ++u) out[b + at(order[at(u)])] = r[b + at(u)];
        return out;
    };
    auto times = [](const C4& a, const C4& b) {
        return C4{a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
    };

    // Corner positions (atomic units); the harmonics of the positions
    // (kinds other than 4) once per tetrahedron, when a pair first needs them.
    bands::Corners r{}, rq{};
    const Vec3 qc{scale * c.q[0], scale * c.q[1], scale * c.q[2]};
    std::array<Vec3, 4> kpos{};
    FineTetScratch own;
    FineTetScratch& w = t.scratch ? *t.scratch : own;
    const int states = (s.last_band - s.first_band + 1) * ns;
    w.yk.assign(at(4 * hsize), 0.0);
    w.ykq.assign(at(4 * hsize), 0.0);
    w.prod.assign(at(Q + 1), C4{});
    w.k_level.resize(at(states + 1));
    w.kq_level.resize(at(states + 1));
    w.vkq.resize(at(states + 1));
    w.have_k_level.assign(at(states + 1), 0);
    w.have_kq_level.assign(at(states + 1), 0);
    w.have_vkq.assign(at(states + 1), 0);
    // At k + q the same energy index as at k at every corner (q = 0): each
    // state's energies there are its energies at k, and so are their level
    // weights.
    const bool kq_is_k = t.energy_kq == t.energy;
    // There, at zero frequency, a pair (n, m) and its reversal (m, n) have
    // the same two parts: the reversal's E_m < mu < E_n of 1/(E_m - E_n) is
    // minus the pair's own part E_m < mu < E_n of 1/(E_n - E_m), and the
    // other way round.  So the reversal takes the pair's groups exchanged
    // and negated, and each pair's kernel runs once.  Worked out on their
    // own, the reversal's groups come from the same region cut in the
    // other order, into other pieces: over the copper example's run the two
    // agree to 5e-13 of the largest weight of a tetrahedron.  Only where
    // the log kernel snaps nearly equal corner values of a piece together
    // (within 1e-4) could they part by more, within that snap's own error.
    const bool reversed_pairs = kq_is_k && c.w == 0.0;
    if (reversed_pairs) {
        w.pair_chi.resize(at(states + 1) * at(states + 1));
        w.have_pair_chi.assign(at(states + 1) * at(states + 1), 0);
    }
    std::vector<double>& yk = w.yk;
    std::vector<double>& ykq = w.ykq;
    for (int u = 0; u < 4; ++u) {
        Vec3& k = kpos[at(u)];
        for (int x = 0; x < 3; ++x)
            for (int d = 0; d < 3; ++d) k[at(x)] += t.point[at(u)][at(d)] * c.meshes.ndiw_step[at(d)][at(x)];
        for (int x = 0; x < 3; ++x) {
            r[at(u)][at(x)] = scale * k[at(x)];
            rq[at(u)][at(x)] = r[at(u)][at(x)] + qc[at(x)];
        }
    }
    auto position_harmonics = [&] {
        const double tp = 2.0 * std::numbers::pi;
        for (int u = 0; u < 4; ++u) {
            const Vec3& k = kpos[at(u)];
            harmonics::LIB_TBHARM(tp * k[0], tp * k[1], tp * k[2], std::span(yk).subspan(at(u * hsize), at(hsize)),
                                  s.harmonics_parameter, lw, s.harmonics);
            harmonics::LIB_TBHARM(tp * (k[0] + c.q[0]), tp * (k[1] + c.q[1]), tp * (k[2] + c.q[2]),
                                  std::span(ykq).subspan(at(u * hsize), at(hsize)), s.harmonics_parameter, lw,
                                  s.harmonics);
        }
    };
    auto velocity_harmonics = [&](std::vector<double>& y, const bands::Vec3& v) {
        harmonics::LIB_TBHARM(v[0], v[1], v[2], std::span(y).subspan(0, at(hsize)), s.harmonics_parameter, lw,
                              s.harmonics);
        for (int u = 1; u < 4; ++u)
            for (int e = 0; e < hsize; ++e) y[at(u * hsize + e)] = y[at(e)];
    };
    // A kernel's results, replayed when a tetrahedron of the same set had
    // them worked out.
    auto kernel = [&t](auto&& work) { return t.replay ? t.replay->take(work) : work(); };
    std::vector<C4>& prod = w.prod;
    bool have_products = false;

    const auto& E = c.bands.energies;
    // The level weights of state j (window numbering) at k and at k + q.
    auto k_level = [&](int j, const C4& e) -> const tetrahedra::CornerWeights& {
        if (!w.have_k_level[at(j)]) {
            w.k_level[at(j)] = tetrahedra::level_weights(e, s.ef, c.vt, 'B');
            w.have_k_level[at(j)] = 1;
        }
        return w.k_level[at(j)];
    };
    auto kq_level = [&](int j, const C4& e) -> const tetrahedra::CornerWeights& {
        if (kq_is_k) return k_level(j, e);
        if (!w.have_kq_level[at(j)]) {
            w.kq_level[at(j)] = tetrahedra::level_weights(e, s.ef, c.vt, 'B');
            w.have_kq_level[at(j)] = 1;
        }
        return w.kq_level[at(j)];
    };
    C4 ek{}, ekq{};
    for (int sp = 1; sp <= ns; ++sp)
        for (int n = s.first_band; n <= s.last_band; ++n) {
            const int j = (n - s.first_band) * ns + sp;
            const int g = (n - 1) * ns + sp;
            for (int u = 0; u < 4; ++u) {
                ek[at(u)] = E(g, t.energy[at(u)]);
                ekq[at(u)] = E(g, t.energy_kq[at(u)]);
            }
            // The velocity at k: at once for the velocity's own harmonics,
            // otherwise when the first pair's delta weights need it.
            bands::Vec3 vk{};
            bool have_vk = false;
            auto velocity_k = [&]() -> const bands::Vec3& {
                if (!have_vk) {
                    bands::GETVEL(ek, r, vk);
                    have_vk = true;
                }
                return vk;
            };
            if (s.harmonics == 4) {
                velocity_harmonics(yk, velocity_k());
                have_products = false;
            }
            const auto& ok = k_level(j, ek);
            spread(L.b(j, 1), ok.w);
            spread(L.b(j, 3), ok.dw);
            const auto& okq = kq_level(j, ekq);
            spread(L.b(j, 2), okq.w);
            spread(L.b(j, 4), okq.dw);
            // Corners on the level are not empty: their DOS weights hold half
            // of the side above it.
            const bool ek_empty = tetrahedra::wholly_empty_at(ek, s.ef);
            const bool ek_filled = tetrahedra::wholly_filled_at(ek, s.ef);

            for (int sq = 1; sq <= ns; ++sq)
                for (int m = s.first_band; m <= s.last_band; ++m) {
                    const int jq = (m - s.first_band) * ns + sq;
                    const int gq = (m - 1) * ns + sq;
                    for (int u = 0; u < 4; ++u) ekq[at(u)] = E(gq, t.energy_kq[at(u)]);
                    // Both states above the level at every corner, or both
                    // filled: no pair weight (and no singular case) at all.
                    const bool empty = ek_empty && tetrahedra::wholly_empty_at(ekq, s.ef);
                    if (empty || (ek_filled && tetrahedra::wholly_filled_at(ekq, s.ef))) continue;
                    const C4 ek_placed = placed(ek), ekq_placed = placed(ekq);
                    C4 D{};
                    double sum = 0.0;
                    bool neg = false, pos = false;
                    for (int u = 0; u < 4; ++u) {
                        D[at(u)] = ek[at(u)] - ekq[at(u)] + c.w;
                        // In the set's order, so that every member decides alike.
                        sum += std::fabs(ek_placed[at(u)] - ekq_placed[at(u)] + c.w);
                        // A corner within the touch of the transition energy
                        // takes half of the resonance on its side (the weights
                        // are the mean of both sides there): the tetrahedron
                        // whose corners all lie off it by a rounding still
                        // takes part.
                        neg = neg || D[at(u)] <= tetrahedra::kOpticsLevelTouch;
                        pos = pos || D[at(u)] >= -tetrahedra::kOpticsLevelTouch;
                    }
                    // The cut kernels below drop pieces under 1e-8 in absolute
                    // volume; at the volume of a weight-mesh tetrahedron (1e-6 and
                    // less) that would lose the thin slabs of a small frequency or
                    // a shallow crossing of the level, and with them most of the
                    // resonance weight.  They work on the unit volume, scaled after.
                    // Susceptibility.
                    if (sum > 1e-5) {
                        auto lindhard = [&] {
                            return cornered(kernel([&] {
                                const auto R = tetrahedra::TTR_LIND1_PAIRS(ek_placed, ekq_placed, s.ef, c.w, 1.0);
                                std::array<double, 8> r{};
                                for (int u = 0; u < 4; ++u) {
                                    r[at(u)] = R[0][at(u)];
                                    r[at(4 + u)] = R[1][at(u)];
                                }
                                return r;
                            }));
                        };
                        std::array<double, 8> both{};
                        if (reversed_pairs) {
                            const std::size_t own = at(j) * at(states + 1) + at(jq);
                            const std::size_t reversed = at(jq) * at(states + 1) + at(j);
                            if (w.have_pair_chi[reversed]) {
                                const std::array<double, 8>& r = w.pair_chi[reversed];
                                for (int u = 0; u < 4; ++u) {
                                    both[at(u)] = -r[at(4 + u)];
                                    both[at(4 + u)] = -r[at(u)];
                                }
                            } else {
                                both = lindhard();
                                w.pair_chi[own] = both;
                                w.have_pair_chi[own] = 1;
                            }
                        } else {
                            both = lindhard();
                        }
                        std::array<C4, 2> R{};
                        for (int u = 0; u < 4; ++u) {
                            R[0][at(u)] = both[at(u)];
                            R[1][at(u)] = both[at(4 + u)];
                        }
                        for (auto& g : R) g = scaled(g, c.vt);
                        C4 X{};
                        for (int u = 0; u < 4; ++u)
                            X[at(u)] = D[at(u)] * D[at(u)] / (s.broad * s.broad + D[at(u)] * D[at(u)]);
                        spread(L.p(j, jq, 1), R[0]);
                        spread(L.p(j, jq, 2), R[1]);
                        spread(L.p(j, jq, 5), times(X, R[0]));
                        spread(L.p(j, jq, 6), times(X, R[1]));
                    } else if (std::fabs(c.w) <= 1e-10) {
                        const auto& dk = k_level(j, ek);
                        const auto& dkq = kq_level(jq, ekq);
                        C4 z{};
                        for (int u = 0; u < 4; ++u) z[at(u)] = (dk.dw[at(u)] + dkq.dw[at(u)]) / 4.0;
                        spread(L.p(j, jq, 3), z, -1.0);
                        spread(L.p(j, jq, 4), z);
                    } else {
                        bool above = true, below = true;
                        for (int u = 0; u < 4; ++u) {
                            above = above && ek[at(u)] >= s.ef && ekq[at(u)] >= s.ef;
                            below = below && ek[at(u)] <= s.ef && ekq[at(u)] <= s.ef;
                        }
                        if (!above && !below) engine::write_line("<CHITET>: Singular case E(k)-E(k+q)+W=0 detected!");
                    }
                    const bool resonance = sum > 1e-5 && neg && pos && std::fabs(c.w) >= 1e-10;
                    const bool double_delta = tetrahedra::bands_meet_in_window(ek, ekq, c.double_delta_width);
                    if (!resonance && !double_delta) continue;

                    // State jq's velocity at k + q is the same for every
                    // state at k it pairs with.
                    velocity_k();
                    if (!w.have_vkq[at(jq)]) {
                        bands::GETVEL(ekq, rq, w.vkq[at(jq)]);
                        w.have_vkq[at(jq)] = 1;
                    }
                    const bands::Vec3& vkq = w.vkq[at(jq)];
                    if (s.harmonics == 4) {
                        velocity_harmonics(ykq, vkq);
                        have_products = false;
                    }
                    if (!have_products) {
                        if (s.harmonics != 4) position_harmonics();
                        products(yk, ykq, hsize, lw, prod);
                        have_products = s.harmonics != 4;
                    }
                    double G = 0.0;
                    for (int x = 0; x < 3; ++x) G += (vk[at(x)] - vkq[at(x)]) * (vk[at(x)] - vkq[at(x)]);
                    if (resonance) {
                        // (f(k) - f(k+q)) delta(E(k) - E(k+q) + w): a negative
                        // frequency takes the pairs of an empty k and a filled
                        // k+q, with the sign of their occupation difference.
                        const double occupation_difference = c.w < 0.0 ? -1.0 : 1.0;
                        const C4 T =
                            scaled(cornered(kernel([&] {
                                       return tetrahedra::TTR_LINDOPT(ek_placed, ekq_placed, s.ef, c.w, 1.0)[0];
                                   })),
                                   occupation_difference * c.vt);
                        const C4 GT = scaled(T, G);
                        spread(L.i(j, jq, 1), T);
                        spread(L.i(j, jq, 2), GT);
                        for (int J = 0; J <= Q; ++J) {
                            spread(L.h4(j, jq, 1, J), times(T, prod[at(J)]));
                            spread(L.h4(j, jq, 2, J), times(GT, prod[at(J)]));
                        }
                    }
                    if (double_delta) {
                        // The window keeps a pair nearly equal all through
                        // the tetrahedron (two Fermi surfaces touching) from
                        // taking a weight without bound (tetra_cuts.h).
                        const C4 M = scaled(cornered(kernel([&] {
                                                return tetrahedra::resolved_double_delta(ek_placed, ekq_placed, s.ef,
                                                                                         1.0, c.double_delta_width);
                                            })),
                                            c.vt);
                        const C4 GM = scaled(M, G);
                        spread(L.i(j, jq, 3), M);
                        spread(L.i(j, jq, 4), GM);
                        spread(L.s(j, jq), M);
                        for (int J = 0; J <= Q; ++J) {
                            const C4 MP = times(M, prod[at(J)]);
                            spread(L.h4(j, jq, 3, J), MP);
                            spread(L.h4(j, jq, 4, J), times(GM, prod[at(J)]));
                            spread(L.h1(j, jq, J), MP);
                        }
                        for (int a = 1; a <= 3; ++a)
                            for (int b = 1; b <= 3; ++b) {
                                spread(L.v(j, jq, 1, a, b), scaled(M, vk[at(a - 1)] * vk[at(b - 1)]));
                                spread(L.v(j, jq, 2, a, b), scaled(M, vkq[at(a - 1)] * vkq[at(b - 1)]));
                                spread(L.v(j, jq, 3, a, b), scaled(M, vk[at(a - 1)] * vkq[at(b - 1)]));
                            }
                    }
                }
        }
}

}  // namespace lrt_chi
