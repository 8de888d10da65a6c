/*
 * Sums the transport kernel of one frequency pair over states and symmetrizes it. TRA_TRAINT adds
 * one k-point at a time to two accumulators: part 1 from products of two resolvents, part 2 from
 * single-state spectral weights. TRA_TRAACC then replaces both by their point-group average, so it
 * must run once per pair, after the last k-point.
 */
#include "transport/transport_integration.h"

#include "engine/run_stop.h"

#include <cmath>
#include <numbers>

namespace transport {

void TRA_TRAINT(TransportTask& t, int ik, int i, int j, cplx w1, cplx w2, double kweight) {
    const int P = i == j ? 1 : 2;
    // With nomgpair 0 the accumulator has one slot in its second index, so j, which then equals i,
    // cannot index it.
    const int jp = t.nomgpair != 0 ? j : 0;
    const double c0 = 1.0 / (4.0 * std::numbers::pi * std::numbers::pi);
    const int nspin = t.nspin;
    auto inside = [&](int b) { return b >= t.itbot && b <= t.ittop; };
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu) {
            cplx acc{};
            for (int s1 = 1; s1 <= nspin; ++s1)
                for (int n = 1; n <= t.nbnd; ++n)
                    for (int s2 = 1; s2 <= nspin; ++s2)
                        for (int m = 1; m <= t.nbnd; ++m) {
                            const int N = nspin * (n - 1) + s1, M = nspin * (m - 1) + s2;
                            const cplx d1 = w1 + t.chempot - t.E(t.ebndk, N, ik, i);
                            const cplx d2 = w2 + t.chempot - t.E(t.ebndk, M, ik, j);
                            cplx aa, ra, ar, rr;
                            // Both states in the window itbot..ittop have a pair weight. Spin runs
                            // fastest in both numberings: nspin 2, itbot 3, n 4, s1 1 give N = 7
                            // but p1 = 3.
                            if (inside(n) && inside(m)) {
                                const int p1 = nspin * (n - t.itbot) + s1, p2 = nspin * (m - t.itbot) + s2;
                                aa = c0 * t.WP(p1, p2, 1, 1, ik);
                                ra = c0 * t.WP(p1, p2, 2, 1, ik);
                                ar = c0 * t.WP(p1, p2, 1, 2, ik);
                                rr = c0 * t.WP(p1, p2, 2, 2, ik);
                            } else if (inside(n)) {
                                // With one state in the window the product is factorized: that
                                // state's tetrahedron weight times the other's resolvent at this
                                // k-point. Conjugating W gives the advanced weight because the
                                // frequencies are real.
                                const cplx W = t.E(t.wbndk, N, ik, i);
                                aa = c0 * std::conj(W) / std::conj(d2);
                                ra = c0 * W / std::conj(d2);
                                ar = c0 * std::conj(W) / d2;
                                rr = c0 * W / d2;
                            } else if (inside(m)) {
                                const cplx W = t.E(t.wbndk, M, ik, j);
                                aa = c0 * std::conj(W) / std::conj(d1);
                                ra = c0 * std::conj(W) / d1;
                                ar = c0 * W / std::conj(d1);
                                rr = c0 * W / d1;
                            } else {
                                // Only this branch needs kweight: the tetrahedron weights of the
                                // others already hold the zone share and the factor 2 / nspin.
                                const double c = c0 * kweight / nspin;
                                aa = c / (std::conj(d1) * std::conj(d2));
                                ra = c / (d1 * std::conj(d2));
                                ar = c / (std::conj(d1) * d2);
                                rr = c / (d1 * d2);
                            }
                            // A spectral function is (G - G^dagger) / (-2 pi i), so a product of
                            // two is -(aa + rr - ra - ar) / (4 pi^2). The magnitude sits in c0,
                            // the signs stand here.
                            acc += -aa * t.M(t.vrl, N, M, 1, mu) * t.M(t.vrl, M, N, P, nu) -
                                   rr * t.M(t.vlr, N, M, 1, mu) * t.M(t.vlr, M, N, P, nu) +
                                   ra * t.M(t.vll, N, M, 1, mu) * t.M(t.vrr, M, N, P, nu) +
                                   ar * t.M(t.vrr, N, M, 1, mu) * t.M(t.vll, M, N, P, nu);
                        }
            t.ACC(i, jp, mu, nu, 1) += acc;
        }
    if (i != j) return;
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int s = 1; s <= nspin; ++s)
                for (int n = 1; n <= t.nbnd; ++n) {
                    const int N = nspin * (n - 1) + s;
                    // The retarded weight's imaginary part over -pi is the state's spectral weight
                    // at this frequency. It belongs to one frequency, hence the return above for
                    // unequal ones, whose part 2 gets no contribution.
                    const double g = -t.E(t.wbndk, N, ik, i).imag() / std::numbers::pi;
                    t.ACC(i, jp, mu, nu, 2) += g * t.M(t.vlr, N, N, 1, mu) * t.M(t.vlr, N, N, 1, nu);
                }
}

void TRA_TRAACC(TransportTask& t, int i, int j, const optics::PointGroup& g) {
    const int jp = t.nomgpair != 0 ? j : 0;
    for (int part = 1; part <= 2; ++part) {
        std::array<cplx, 9> S{}, T{};
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu) S[optics::t2(mu, nu)] = t.ACC(i, jp, mu, nu, part);
        for (const auto& D : g.d)
            for (int mu = -1; mu <= 1; ++mu)
                for (int nu = -1; nu <= 1; ++nu) {
                    cplx s{};
                    for (int k = -1; k <= 1; ++k)
                        for (int l = -1; l <= 1; ++l)
                            s += std::conj(D[optics::t2(mu, k)]) * S[optics::t2(k, l)] * std::conj(D[optics::t2(nu, l)]);
                    T[optics::t2(mu, nu)] += s;
                }
        // The group must hold at least one operation, or this divides by zero; a single unit
        // matrix just scales the tensor by -4.
        const double n = static_cast<double>(g.d.size());
        for (int mu = -1; mu <= 1; ++mu)
            for (int nu = -1; nu <= 1; ++nu) t.ACC(i, jp, mu, nu, part) = -4.0 * T[optics::t2(mu, nu)] / n;
    }
}

}  // namespace transport
