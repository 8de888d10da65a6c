#include "anatetra/log_triangle.h"

#include "anatetra/log_cut.h"
#include "anatetra/modulus_compare.h"
#include "anatetra/omega_moments.h"
#include "anatetra/powers.h"
#include "anatetra/term_select.h"
#include "kernels/list_directed.h"
#include "numlib/helpers.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace anatetra {

namespace {

using cplx = std::complex<double>;
using Out = std::array<cplx, 3>;
constexpr double kPi = 3.141592653589793;
constexpr double kLogTarget = -32.23619130191664;  // ln(1e-14)
const cplx kTwoPiI(0.0, 2.0 * kPi);

struct Host {
    double tol2, eps;
    int& kase;
    int& error;
};

// Moments n = 0..N of a term over [lo, hi] (first results of the selector).
struct Term {
    std::array<cplx, 3> v{};
    cplx operator[](int n) const { return v[std::size_t(n)]; }
};

bool term(Host& h, char sub, cplx a, cplx b, cplx c, cplx d, int N, Term& t, double lo = 0.0, double hi = 1.0) {
    std::array<cplx, 3> second{};
    int k = 0;
    TET_TERMSEL(std::span<cplx>(t.v.data(), std::size_t(N + 1)), std::span<cplx>(second.data(), std::size_t(N + 1)),
                a, b, c, d, lo, hi, 0, h.tol2, h.eps, sub, N, 'T', k, h.error);
    return h.error == 0;
}

// The crossings of a cut check over [lo, hi]; false on a status.
//
// The "WLOG" checks of the reduction keep sub-intervals down to kShortest,
// not only those longer than tol2: the three checks of the dilogarithm's
// continuation in y (z3 D on the two edges and Delta, taken in a cycle) must
// switch at the same points, or they leave the jump 2 pi i log u on the gap
// between.  Near a zero of Delta 1.3e-4 off the segment, Delta crosses the
// negative real axis 8.5e-7 before 1 - u on the lower edge does; with that
// piece dropped in one check and kept in the next, the face came out 7e-5
// off with log u of size 11 there.  (Critical points closer than tol2 still
// merge, so that a near double root is not split by rounding.)
constexpr double kShortest = 1e-12;

bool cuts(Host& h, cplx P0, cplx P1, cplx Q0, cplx Q1, std::string_view kind, CutCrossing& out, double lo = 0.0,
          double hi = 1.0) {
    TET_LOGCUT(P0, P1, Q0, Q1, lo, hi, h.tol2, h.eps, kind, out, kind[0] == 'W' ? kShortest : -1.0);
    h.error = out.diag;
    return h.error == 0;
}

// The argument of the principal logarithm, in (-pi, pi]: a zero imaginary
// part counts as +0, as the term evaluators count it.
double arg(cplx z) { return std::atan2(z.imag() == 0.0 ? 0.0 : z.imag(), z.real()); }

double binom(int n, int k) {
    double b = 1.0;
    for (int i = 1; i <= k; ++i) b = b * double(n - k + i) / double(i);
    return b;
}

int series_order(double r) { return std::max(1, int(std::lround(kLogTarget / std::log(std::max(r, 1e-14))))); }

// Series in D's slopes: 1/D = (1/z4) sum_k (-(u5 x + u6 y))^k.
void series_in_d(Host& h, cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, double r, Out& out) {
    const int K = series_order(r), P = K + 1;
    std::vector<cplx> L(std::size_t((P + 1) * (P + 1))), L2(L.size());
    TET_OMEGALOG(z1, z2, z3, L, L2, P, P, 0, h.tol2, 'W', h.kase, h.error);
    if (h.error != 0) return;
    auto at = [&](int p, int q) { return L[std::size_t(p + (P + 1) * q)]; };
    const cplx u5 = z5 / z4, u6 = z6 / z4;
    const std::vector<cplx> p5 = powers(u5, K), p6 = powers(u6, K);
    for (int k = 0; k <= K; ++k)
        for (int j = 0; j <= k; ++j) {
            const cplx c = (k % 2 == 0 ? 1.0 : -1.0) * binom(k, j) * p5[std::size_t(j)] * p6[std::size_t(k - j)] / z4;
            out[0] += c * at(j, k - j);
            out[1] += c * at(j, k - j + 1);
            out[2] += c * at(j + 1, k - j);
        }
}

// Series in L's slopes: log L = log z1 - sum_k ((-1)^k/k) (g2 x + g3 y)^k.
void series_in_l(Host& h, cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, double r, Out& out) {
    const int K = series_order(r), P = K + 1;
    std::vector<cplx> W(std::size_t((P + 1) * (P + 1))), W2(W.size());
    TET_OMEGARES(z4, z5, z6, W, W2, P, P, 0, h.tol2, h.eps, 'W', h.kase, h.error);
    if (h.error != 0) return;
    auto at = [&](int p, int q) { return W[std::size_t(p + (P + 1) * q)]; };
    const cplx lam = std::log(z1), g2 = z2 / z1, g3 = z3 / z1;
    const std::vector<cplx> p2 = powers(g2, K), p3 = powers(g3, K);
    out = {lam * at(0, 0), lam * at(0, 1), lam * at(1, 0)};
    for (int k = 1; k <= K; ++k)
        for (int j = 0; j <= k; ++j) {
            const cplx d = (k % 2 == 0 ? 1.0 : -1.0) / double(k) * binom(k, j) * p2[std::size_t(j)] * p3[std::size_t(k - j)];
            out[0] -= d * at(j, k - j);
            out[1] -= d * at(j, k - j + 1);
            out[2] -= d * at(j + 1, k - j);
        }
}

// Polynomials of degree <= 2 in x against the moments of one term.
using Poly = std::array<cplx, 3>;
cplx apply(const Poly& p, const Term& t) { return p[0] * t[0] + p[1] * t[1] + p[2] * t[2]; }
Poly mul(cplx a0, cplx a1, cplx b0, cplx b1) { return {a0 * b0, a0 * b1 + a1 * b0, a1 * b1}; }

// int_0^1 Phi1(L_t) - Phi1(L_b) dx, Phi1(u) = u log u - u, from the log
// moments Qt, Qb of L_t = t0 + t1 x and L_b = b0 + b1 x.
cplx phi1_difference(cplx t0, cplx t1, cplx b0, cplx b1, const Term& Qt, const Term& Qb) {
    return t0 * Qt[0] + t1 * Qt[1] - (t0 + t1 / 2.0) - (b0 * Qb[0] + b1 * Qb[1] - (b0 + b1 / 2.0));
}

// Below this ratio of the resultant to the size of its two products the
// general sub-case of the reduction is not used.  Measured on 1e5 seeded
// tetrahedra against the Feynman-parameter integral: at 1e-3 the worst set
// (|Delta| about 1e-4 of the products, 45 off) still took this route; 1e-2
// sends it to another numbering of the tetrahedron's corners.
constexpr double kProportional = 1e-2;

void reduction(Host& h, cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, Out& out) {
    const double t2 = h.tol2;
    const cplx D0 = z1 * z6 - z3 * z4, D1 = z2 * z6 - z3 * z5;
    const bool y6 = abs_above(z6, t2), y3 = abs_above(z3, t2);
    const cplx t0 = z1 + z3, t1 = z2 - z3;  // L on the edge x + y = 1
    const cplx e0 = z4 + z6, e1 = z5 - z6;  // D on that edge

    if (!y6 && !y3) {
        h.kase = 5;
        Term A;
        if (!term(h, 'I', z1, z2, z4, z5, 2, A)) return;
        out = {A[0] - A[1], (A[0] + A[2]) / 2.0 - A[1], A[1] - A[2]};
        return;
    }
    if (!y6) {
        // D = z4 + z5 x; the inner integrals of log L and y log L in closed form.
        h.kase = 3;
        Term It, Ib, R;
        if (!term(h, 'I', t0, t1, z4, z5, 2, It) || !term(h, 'I', z1, z2, z4, z5, 2, Ib) ||
            !term(h, 'R', z4, z5, 0.0, 0.0, 2, R))
            return;
        // int mult (Phi1(L_t) - Phi1(L_b))/D_b for a polynomial multiplier.
        auto phi1 = [&](cplx m0, cplx m1) {
            const Poly pt = mul(m0, m1, t0, t1), pb = mul(m0, m1, z1, z2);
            return apply(pt, It) - apply(pt, R) - apply(pb, Ib) + apply(pb, R);
        };
        out[0] = phi1(1.0, 0.0) / z3;
        out[2] = phi1(0.0, 1.0) / z3;
        const Poly tt = mul(t0, t1, t0, t1), bb = mul(z1, z2, z1, z2), bt = mul(z1, z2, t0, t1);
        const cplx phi2 = (apply(tt, It) / 2.0 - apply(tt, R) / 4.0) - (apply(bb, Ib) / 2.0 - apply(bb, R) / 4.0);
        const cplx lbphi1 = apply(bt, It) - apply(bt, R) - apply(bb, Ib) + apply(bb, R);
        out[1] = (phi2 - lbphi1) / (z3 * z3);
        return;
    }
    if (!y3) {
        // L = L_b(x); int_0^(1-x) dy/D = log(D_t/D_b)/z6.
        h.kase = 2;
        Term Q, Lt, Lb;
        if (!term(h, 'Q', z1, z2, 0.0, 0.0, 1, Q) || !term(h, 'L', z1, z2, e0, e1, 1, Lt) ||
            !term(h, 'L', z1, z2, z4, z5, 1, Lb))
            return;
        cplx c[2] = {0.0, 0.0};
        struct Pair {
            cplx P0, P1, Q0, Q1;
        };
        for (const Pair& p : {Pair{e0, 0.0, e0, e1}, Pair{z4, z5, z4, 0.0}, Pair{e0, e1, z4, z5}}) {
            CutCrossing cut;
            if (!cuts(h, p.P0, p.P1, p.Q0, p.Q1, "WLOG", cut)) return;
            for (int j = 0; j < cut.count; ++j) {
                if (cut.direction[std::size_t(j)] == 0) continue;
                Term q;
                if (!term(h, 'Q', z1, z2, 0.0, 0.0, 1, q, cut.b[std::size_t(j)], cut.r[std::size_t(j)])) return;
                for (int n = 0; n < 2; ++n) c[n] -= kTwoPiI * double(cut.direction[std::size_t(j)]) * q[n];
            }
        }
        out[0] = (Lt[0] - Lb[0] + c[0]) / z6;
        out[2] = (Lt[1] - Lb[1] + c[1]) / z6;
        out[1] = (Q[0] - Q[1] - z4 * out[0] - z5 * out[2]) / z6;
        return;
    }
    h.kase = 1;
    Term Qt, Qb;
    if (!term(h, 'Q', t0, t1, 0.0, 0.0, 1, Qt) || !term(h, 'Q', z1, z2, 0.0, 0.0, 1, Qb)) return;
    const cplx phi = phi1_difference(t0, t1, z1, z2, Qt, Qb);
    if (abs_at_most(D0, t2) && abs_at_most(D1, t2)) {
        // z6 L = z3 D: the inner integral is (log^2 L_t - log^2 L_b)/(2 z6).
        Term St, Sb;
        if (!term(h, 'L', t0, t1, t0, t1, 1, St) || !term(h, 'L', z1, z2, z1, z2, 1, Sb)) return;
        out[0] = (St[0] - Sb[0]) / (2.0 * z6);
        out[2] = (St[1] - Sb[1]) / (2.0 * z6);
        out[1] = (phi / z3 - z4 * out[0] - z5 * out[2]) / z6;
        return;
    }
    // L nearly proportional to D: the resultant Delta = z6 L - z3 D is a small
    // difference of two products of order one, and the dilogarithm form below
    // divides by it (a face 3 off at |Delta| about 1e-4).  Such faces are
    // refused here; the caller takes a route without this reduction.
    {
        const double lnorm = std::abs(z1) + std::abs(z2) + std::abs(z3);
        const double dnorm = std::abs(z4) + std::abs(z5) + std::abs(z6);
        const double cross = std::max(std::abs(D0), std::abs(D0 + D1));
        if (cross <= kProportional * (std::abs(z6) * lnorm + std::abs(z3) * dnorm)) {
            h.error = 101;
            return;
        }
    }
    // General: with v = L on the segment, the inner integral is
    // (1/z6)[log L log w + Li2(z6 L/Delta)] between the edges, w = 1 - z6 L/Delta.
    cplx G[2][2];  // [edge t, b][n]
    struct Edge {
        cplx l0, l1, d0, d1;
    };
    const Edge edges[2] = {{t0, t1, e0, e1}, {z1, z2, z4, z5}};
    const cplx Eb0 = z3 * z4, Eb1 = z3 * z5;
    for (int e = 0; e < 2; ++e) {
        const Edge& E = edges[e];
        const cplx E0 = z3 * E.d0, E1 = z3 * E.d1;
        // The products of logarithms with the second function divided by its
        // size, a positive real, whose logarithm splits off exactly: the
        // product evaluator tells nearly proportional functions apart by an
        // absolute tolerance on their determinant, which z3 D_e and Delta
        // (of size |z3| or |Delta|, 1e-4 on a tetrahedron's face) met while
        // their zeros lay 1e-3 apart, and then treated them as proportional
        // (a face 3.9e-3 off its quadrature in one product, 1.1e-2 in out[0]).
        Term LgD, LgDelta, Pe;
        const double sE = std::abs(z3), sD = std::max(std::abs(D0), std::abs(D0 + D1));
        const cplx uz3 = z3 / sE;
        if (!term(h, 'L', E.l0, E.l1, uz3 * E.d0, uz3 * E.d1, 1, LgD) ||
            !term(h, 'L', E.l0, E.l1, -D0 / sD, -D1 / sD, 1, LgDelta))
            return;
        {
            const Term& Qe = e == 0 ? Qt : Qb;
            const double lE = std::log(sE), lD = std::log(sD);
            for (int n = 0; n < 2; ++n) {
                LgD.v[std::size_t(n)] += lE * Qe[n];
                LgDelta.v[std::size_t(n)] += lD * Qe[n];
            }
        }
        cplx c[2] = {0.0, 0.0}, A[2] = {0.0, 0.0}, B[2] = {0.0, 0.0}, C[2] = {0.0, 0.0};
        struct Pair {
            cplx P0, P1, Q0, Q1;
        };
        for (const Pair& p : {Pair{E0, 0.0, E0, E1}, Pair{-D0, -D1, -D0, 0.0}, Pair{E0, E1, Eb0, Eb1},
                              Pair{Eb0, Eb1, -D0, -D1}}) {
            CutCrossing cut;
            if (!cuts(h, p.P0, p.P1, p.Q0, p.Q1, "WLOG", cut)) return;
            for (int j = 0; j < cut.count; ++j) {
                if (cut.direction[std::size_t(j)] == 0) continue;
                Term q;
                if (!term(h, 'Q', E.l0, E.l1, 0.0, 0.0, 1, q, cut.b[std::size_t(j)], cut.r[std::size_t(j)])) return;
                for (int n = 0; n < 2; ++n) c[n] -= kTwoPiI * double(cut.direction[std::size_t(j)]) * q[n];
            }
        }
        if (!term(h, 'P', z6 * E.l0, z6 * E.l1, D0, D1, 1, Pe)) return;
        struct Check {
            cplx P0, P1, Q0, Q1;
            std::string_view kind;
        };
        for (const Check& k : {Check{z6 * E.l0, z6 * E.l1, D0, D1, "RDIL"}, Check{-E0, -E1, -Eb0, -Eb1, "WLOG"},
                               Check{-Eb0, -Eb1, D0, D1, "WLOG"}, Check{D0, D1, -E0, -E1, "WLOG"}}) {
            CutCrossing cut;
            if (!cuts(h, k.P0, k.P1, k.Q0, k.Q1, k.kind, cut)) return;
            for (int j = 0; j < cut.count; ++j) {
                const int sc = cut.direction[std::size_t(j)];
                if (sc == 0) continue;
                const double s = cut.b[std::size_t(j)], en = cut.r[std::size_t(j)];
                Term qa, qb;
                if (!term(h, 'Q', z6 * E.l0, z6 * E.l1, 0.0, 0.0, 1, qa, s, en) ||
                    !term(h, 'Q', D0, D1, 0.0, 0.0, 1, qb, s, en))
                    return;
                for (int n = 0; n < 2; ++n) {
                    A[n] += kTwoPiI * double(sc) * qa[n];
                    B[n] += kTwoPiI * double(sc) * qb[n];
                }
                if (k.kind[0] == 'R') {
                    // The dilogarithm continued across (1, inf) at s is the
                    // principal one minus 2 pi i sc log u, u = z6 L/Delta, with
                    // log u continued from s, where u is real and above 1.  The
                    // two log moments added above are log(z6 L) and log Delta,
                    // each continued from its principal value at s; they differ
                    // from that log u by the constant 2 pi i m, m the number of
                    // turns by which Log(z6 L(s)) - Log(Delta(s)) misses Log u(s).
                    // (Made principal at every x instead, as for the checks
                    // below, log u was 2 pi i off wherever u went on to cross
                    // the negative real axis, and the x-integrand 4 pi^2 off
                    // between the two edges' crossings: a face near a zero of
                    // Delta came out 6.23 + 0.20i for 0.553 - 0.589i.)
                    const cplx Ps = z6 * E.l0 + z6 * E.l1 * s, Qs = D0 + D1 * s;
                    const double m = std::nearbyint((arg(Ps) - arg(Qs) - arg(Ps / Qs)) / (2.0 * kPi));
                    C[0] += 4.0 * kPi * kPi * sc * m * (en - s);
                    C[1] += 2.0 * kPi * kPi * sc * m * (en * en - s * s);
                    continue;
                }
                const cplx Ls = z6 * (E.l0 + E.l1 * s), Ds = D0 + D1 * s;
                for (const Pair& p : {Pair{z6 * E.l0, z6 * E.l1, D0, D1}, Pair{Ls, 0.0, z6 * E.l0, z6 * E.l1},
                                      Pair{D0, D1, Ds, 0.0}}) {
                    CutCrossing inner;
                    if (!cuts(h, p.P0, p.P1, p.Q0, p.Q1, "WLOG", inner, s, en)) return;
                    for (int i = 0; i < inner.count; ++i) {
                        const int si = inner.direction[std::size_t(i)];
                        if (si == 0) continue;
                        const double g = std::max(s, inner.b[std::size_t(i)]), hh = std::min(en, inner.r[std::size_t(i)]);
                        if (!(g < hh)) continue;
                        C[0] += 4.0 * kPi * kPi * sc * si * (hh - g);
                        C[1] += 2.0 * kPi * kPi * sc * si * (hh * hh - g * g);
                    }
                }
            }
        }
        for (int n = 0; n < 2; ++n) G[e][n] = LgD[n] - LgDelta[n] + Pe[n] + c[n] + A[n] - B[n] + C[n];
    }
    out[0] = (G[0][0] - G[1][0]) / z6;
    out[2] = (G[0][1] - G[1][1]) / z6;
    out[1] = (phi / z3 - z4 * out[0] - z5 * out[2]) / z6;
}

// The resultant Delta(x) = z6 L - z3 D vanishes where L and D, as linear
// functions of y, have a common zero.  When that happens at an end of
// [0, 1] (a common zero of L and D on the line x = 0 or x + y = 1 outside
// the triangle, as for the faces of a tetrahedron whose two resolvents
// vanish at one point of an edge line), the dilogarithm argument z6 L/Delta
// runs to infinity at that end in a direction set by rounding, and the cut
// corrections there are not to be trusted.  The triangle is symmetric in x
// and y: with the roles of x and y exchanged the zero lies at its y
// coordinate instead, but on the line of an edge, where the dilogarithm
// argument is nearly constant; that is taken as constant up to a
// determinant of tol2, an error of the zero's distance from the end.  The
// exchange therefore serves only within kEndZero of the end (measured: a
// distance of 1e-9 cost 1e-7 before, 2.5e-11 after; 1e-7 cost 1e-12 before,
// 2.5e-9 after).
constexpr double kEndZero = 1e-8;

bool delta_vanishes_at_an_end(double tol2, cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6) {
    const cplx D0 = z1 * z6 - z3 * z4, D1 = z2 * z6 - z3 * z5;
    const double s = std::abs(D1);
    return (abs_at_most(D0, kEndZero * s) || abs_at_most(D0 + D1, kEndZero * s)) &&
           !(abs_at_most(D0, tol2) && abs_at_most(D1, tol2));
}

// A zero of the resultant Delta(x) near the segment [0, 1] turns Delta,
// and with it the dilogarithm's argument z6 L/Delta, quickly along x: that
// is where the reduction's corrections are hardest to get right.  With the
// logarithm of the dilogarithm's jump continued from its crossing (in the
// reduction and in the dilogarithm-ratio terms, which also correct a ratio
// that crosses (1, inf) and comes back), 1.1e5 faces of seeded tetrahedra
// and 2e4 seeded faces with the zero put within 0.15 of the segment agree
// with an adaptive quadrature wherever that is sure (two quadratures agree;
// where they do not, mostly with D vanishing inside the triangle, both
// orders agree to 1e-12, and mpmath with them), except three faces whose
// D has a y-slope of 4e-5 (the y-moment loses 1.5e-5 to the division by
// it) and one face of the second set whose zero lay 3e-4 off the segment
// (2.8e-5 off; not traced).  Where the zero lies within
// kNearZero of the segment and the exchanged order's zero does not, both
// orders are therefore evaluated; a face on which they disagree by more
// than kAgree is refused (101), so that the caller takes another numbering
// of the corners (that face is so refused).
constexpr double kNearZero = 0.25;
constexpr double kAgree = 1e-8;
// Where both orders have their zero near the segment, or the exchanged
// order cannot be formed (its own cut checks undecided), and the zero lies
// within kCloseZero, the face is taken as the first order gives it but
// marked unchecked (case 9): the tetrahedron weights then ask another
// numbering to agree.  (Before the mends above, a bench tetrahedron's face
// so came out 0.0357 - 0.0133i for 0.0368 - 0.0204i.  With them, none of the
// 2.7e4 faces so marked among the 1.1e5 was off its quadrature, but without
// the marking one of 1e4 bench tetrahedra came out 9e-6 of its largest
// moment off the Feynman-parameter integral, 4.8e-7 with it, at the same
// median time.)
constexpr int kUnchecked = 9;
constexpr double kCloseZero = 0.05;

bool delta_zero_near_the_segment(cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, double within = kNearZero) {
    const cplx D0 = z1 * z6 - z3 * z4, D1 = z2 * z6 - z3 * z5;
    if (std::abs(D1) == 0.0) return false;
    const cplx x0 = -D0 / D1;
    const double past = std::max({0.0, -x0.real(), x0.real() - 1.0});
    return std::hypot(past, x0.imag()) <= within;
}

bool agree(const Out& a, const Out& b) {
    double size = 1.0, diff = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        size = std::max({size, std::abs(a[k]), std::abs(b[k])});
        diff = std::max(diff, std::abs(a[k] - b[k]));
    }
    return diff <= kAgree * size;
}

void evaluate(Host& h, cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, Out& out) {
    // The slope ratios r5 = |z5/z4|, r6 = |z6/z4| (0.2 for a negligible z4)
    // decide; their values are wanted by the series alone.
    const bool d0 = abs_above(z4, h.eps);
    if (d0 && abs_at_most(z5 / z4, 0.1) && abs_at_most(z6 / z4, 0.1)) {
        const double r5 = std::abs(z5 / z4), r6 = std::abs(z6 / z4);
        // The log moments lose accuracy at high orders where L's y-slope is
        // small against its x-slope (a face with slopes 1.35 and 0.026 came
        // out 0.2255 - 0.0730i for 0.2259 - 0.0735i, a tetrahedron's weights
        // 0.12 off; on 3000 seeded faces 59 were off by more than 1e-6, all
        // with the smaller slope in y, none with it in x): the smaller slope
        // is put in x.
        if (std::abs(z3) < std::abs(z2)) {
            Out swapped{};
            series_in_d(h, z1, z3, z2, z4, z6, z5, std::max(r5, r6), swapped);
            out = {swapped[0], swapped[2], swapped[1]};
            return;
        }
        series_in_d(h, z1, z2, z3, z4, z5, z6, std::max(r5, r6), out);
        return;
    }
    const bool l0 = abs_above(z1, h.eps);
    if (l0 && abs_at_most(z2 / z1, 0.1) && abs_at_most(z3 / z1, 0.1)) {
        const double r2 = std::abs(z2 / z1), r3 = std::abs(z3 / z1);
        series_in_l(h, z1, z2, z3, z4, z5, z6, std::max(r2, r3), out);
        return;
    }
    if (abs_above(z3, h.tol2) && abs_above(z6, h.tol2) && delta_vanishes_at_an_end(h.tol2, z1, z2, z3, z4, z5, z6) &&
        !delta_vanishes_at_an_end(h.tol2, z1, z3, z2, z4, z6, z5)) {
        Out swapped{};
        reduction(h, z1, z3, z2, z4, z6, z5, swapped);
        out = {swapped[0], swapped[2], swapped[1]};
        return;
    }
    if (abs_above(z3, h.tol2) && abs_above(z6, h.tol2) && delta_zero_near_the_segment(z1, z2, z3, z4, z5, z6) &&
        !delta_zero_near_the_segment(z1, z3, z2, z4, z6, z5)) {
        reduction(h, z1, z2, z3, z4, z5, z6, out);
        if (h.error != 0) return;
        // The exchanged order checks the first; where it cannot be formed
        // (its own cut checks undecided) the first stands as it did alone.
        Out swapped{};
        const int kase = h.kase;
        reduction(h, z1, z3, z2, z4, z6, z5, swapped);
        h.kase = kase;
        if (h.error != 0) {
            h.error = 0;
            if (delta_zero_near_the_segment(z1, z2, z3, z4, z5, z6, kCloseZero)) h.kase = kUnchecked;
        } else if (!agree(out, {swapped[0], swapped[2], swapped[1]})) {
            h.error = 101;
        }
        return;
    }
    reduction(h, z1, z2, z3, z4, z5, z6, out);
    if (h.error == 0 && h.kase == 1 && abs_above(z3, h.tol2) && abs_above(z6, h.tol2) &&
        delta_zero_near_the_segment(z1, z2, z3, z4, z5, z6, kCloseZero))
        h.kase = kUnchecked;
}

void simpson_twin(Host& h, cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, Out& out) {
    constexpr int kPoints = 1001;
    constexpr double step = 0.001;
    std::array<std::vector<cplx>, 3> col;
    for (auto& c : col) c.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double t = i * step;
        Term F;
        if (!term(h, 'I', z1 + z2 * t, z3, z4 + z5 * t, z6, 1, F, 0.0, 1.0 - t)) return;
        col[0][std::size_t(i)] = F[0];
        col[1][std::size_t(i)] = F[1];
        col[2][std::size_t(i)] = t * F[0];
    }
    for (int k = 0; k < 3; ++k) out[std::size_t(k)] = radial::csimpson_total(step, col[std::size_t(k)]);
}

// The moments of 1/D over T to first order in x and y, which scale the
// logarithm of L's normalisation back in.  The four faces of a tetrahedron
// in the general case share one denominator (the resultant of the two
// resolvents along the first edge), so the last denominator's table is kept
// per thread and reused when the next face's D is the same bit for bit.
void denominator_moments(cplx z4, cplx z5, cplx z6, double tol2, double eps, std::array<cplx, 4>& A, int& error) {
    struct Last {
        std::array<double, 8> key{};
        std::array<cplx, 4> A{};
        int error = 0;
        bool valid = false;
    };
    thread_local Last last;
    const std::array<double, 8> key{z4.real(), z4.imag(), z5.real(), z5.imag(), z6.real(), z6.imag(), tol2, eps};
    if (last.valid && std::memcmp(key.data(), last.key.data(), sizeof(key)) == 0) {
        A = last.A;
        error = last.error;
        return;
    }
    std::array<cplx, 4> A2{};
    int k = 0;
    TET_OMEGARES(z4, z5, z6, A, A2, 1, 1, 0, tol2, eps, 'W', k, error);
    last = Last{key, A, error, true};
}

// The reduction integrates in y first: its inner integral is divided by D's
// y-slope z6, and the y-moment is formed from the other two moments and
// divided by z6 again, so the rounding of the edge terms (of size one) comes
// out multiplied by 1/|z6| in out[0] and out[2] and by 1/|z6|^2 in out[1];
// below 1e-5 of |z4| z6 is dropped instead, at an error of its size.  On
// the faces of seeded tetrahedra whose D varied little along y (|z6| from
// 2e-6 to 2e-3 of |z4|, |z5| from 0.1 to 2.5 of it) out[1] came out 1e-8 to
// 3e-6 off an adaptive quadrature (out[0] and out[2] much less), and the
// weights 1e-7 to 2.3e-6 off (one set with |z6| 0.023 of |z4| 1.5e-7 off).
// Where z6 is below kSmallYSlope of z4 and below kExchange of z5 the face
// is therefore integrated with x and y exchanged, which divides by z5
// instead, and by L's x-slope z2 where the order as given divides by z3: not
// where z2 is below kSmallYSlope of z1 (at 2.4e-4 of it the exchanged face
// came out 2.2e-9 off, the weights 6.8e-7), nor for a larger z6 (the
// exchanged order of a face with |z6| 0.2 of |z4|, its x-slope 14 times
// larger, came out 8e-7 off with error 0 where the order as given holds
// 1e-9).  A D without y-slope keeps its order: that sub-case divides by
// L's y-slope only.
constexpr double kExchange = 0.1;
constexpr double kSmallYSlope = 0.05;

}  // namespace

void TET_WLOGINT(cplx z1, cplx z2, cplx z3, cplx z4, cplx z5, cplx z6, Out& out, double tol2, double eps,
                 char method, int& kase, int& error) {
    out = {0.0, 0.0, 0.0};
    kase = 0;
    error = 0;
    // The triangle is symmetric in x and y, and the closed form takes the
    // y-integral first; see kExchange.  Where the exchanged order is refused
    // the face is taken as numbered but marked unchecked, so that the
    // tetrahedron weights seek another numbering (taken unmarked, six of the
    // seeded sets stayed 6e-8 to 1.6e-6 off).
    bool exchange_refused = false;
    if (method == 'W' && z6 != 0.0 && std::abs(z6) < kExchange * std::abs(z5) &&
        (!abs_above(z4, eps) || std::abs(z6) < kSmallYSlope * std::abs(z4)) &&
        (!abs_above(z1, eps) || std::abs(z2) >= kSmallYSlope * std::abs(z1))) {
        TET_WLOGINT(z1, z3, z2, z4, z6, z5, out, tol2, eps, method, kase, error);
        if (error == 0) {
            std::swap(out[1], out[2]);
            return;
        }
        out = {0.0, 0.0, 0.0};
        kase = 0;
        error = 0;
        exchange_refused = true;
    }
    if (abs_at_most(z1 - 1.0, eps)) z1 = 1.0;
    if (abs_at_most(z4 - 1.0, eps)) z4 = 1.0;
    double s = 1.0;
    if (const double a4 = std::abs(z4); a4 > eps) {
        s = 1.0 / a4;
        z4 *= s;
        z5 *= s;
        z6 *= s;
    } else {
        const double m = std::max(std::abs(z5), std::abs(z6));
        if (!(m > eps)) {
            error = 1;
            return;
        }
        s = 1.0 / m;
        z5 *= s;
        z6 *= s;
    }
    // L is divided by |z1|, or by z1 itself when D has no constant term: the
    // reduction is then right only for L(0, 0) = 1 (with z1 of unit modulus
    // and another phase it was 0.34 off with error 0).  log L = log z1 +
    // log(L/z1) holds on the principal branch, as Im L keeps one sign on T.
    cplx N1 = 1.0;
    if (abs_above(z1, eps)) {
        N1 = abs_above(z4, eps) ? cplx(std::abs(z1)) : z1;
        z1 = abs_above(z4, eps) ? z1 / N1 : cplx(1.0);
        z2 /= N1;
        z3 /= N1;
    }
    // y-slopes that are negligible go: the reduction divides the y-moment by
    // z6 (losing about 2e-15/|z6|^2 of it) and by z3 (about eps/|z3|), while
    // dropping a slope costs an error of its size.  Hence z6 goes up to 1e-5,
    // z3 only up to 1e-8, and the smaller of the two where their product is
    // at most 1e-10.  (Dropping the smaller wherever the product was at most
    // 1e-5 took out an L slope of 4e-4: a face 2e-5 off, a weight 2e-4.)
    if ((abs_above(z2, 0.1) || abs_above(z3, 0.1)) && (abs_above(z5, 0.1) || abs_above(z6, 0.1))) {
        if (abs_at_most(z6, 1e-5)) z6 = 0.0;
        if (abs_at_most(z3, 1e-8)) z3 = 0.0;
        if (abs_at_most(z3 * z6, 1e-10)) {
            if (std::abs(z3) >= std::abs(z6))
                z6 = 0.0;
            else
                z3 = 0.0;
        }
    }
    // A linear function keeps the sign of its imaginary part over T exactly
    // when it does at the corners: then L stays off the cut of its logarithm.
    const double y1 = z1.imag(), y2 = (z1 + z2).imag(), y3 = (z1 + z3).imag();
    if (!((y1 <= 0.0 && y2 <= 0.0 && y3 <= 0.0) || (y1 >= 0.0 && y2 >= 0.0 && y3 >= 0.0))) {
        error = 101;
        return;
    }
    Host h{tol2, eps, kase, error};
    if (method == 'W')
        evaluate(h, z1, z2, z3, z4, z5, z6, out);
    else if (method == 'N')
        simpson_twin(h, z1, z2, z3, z4, z5, z6, out);
    if (error != 0) return;
    std::array<cplx, 4> A{};
    denominator_moments(z4, z5, z6, tol2, eps, A, error);
    if (error != 0) return;
    const cplx l = std::log(N1);
    out[0] = s * (out[0] + l * A[0]);
    out[1] = s * (out[1] + l * A[2]);  // A(0, 1)
    out[2] = s * (out[2] + l * A[1]);  // A(1, 0)
    if (exchange_refused) kase = kUnchecked;
}

void TET_WLOGTEST(std::ostream& out) {
    // The same set is evaluated for every grid point: once serves them all.
    const cplx z1(1.0), z2(-0.14072134705503, 0.01), z5(-0.005);
    std::array<cplx, 3> w{}, n{};
    int kw = 0, ew = 0, kn = 0, en = 0;
    TET_WLOGINT(z1, z2, 0.0, 0.0, z5, 0.0, w, 1e-6, 1e-14, 'W', kw, ew);
    TET_WLOGINT(z1, z2, 0.0, 0.0, z5, 0.0, n, 1e-6, 1e-14, 'N', kn, en);
    bool differs = false;
    for (std::size_t k = 0; k < 3; ++k) differs = differs || std::abs(w[k] - n[k]) > 1e-6;
    std::string report;
    if (ew != 101 && differs) {
        static const char* const kNames[3] = {" Integral OmegaA\n", " Integral OmegaB\n", " Integral OmegaC\n"};
        for (std::size_t k = 0; k < 3; ++k) {
            report += kNames[k];
            report += " Analytical  =";
            kernels::append_list_directed_complex(report, w[k]);
            report += "\n Simpson Rule=";
            kernels::append_list_directed_complex(report, n[k]);
            report += '\n';
        }
    }
    // Grid counts: moduli of c1, c2, c3, their phases, moduli of c4, c5, c6,
    // their phases.
    static constexpr std::array<int, 12> kCounts{1, 2, 2, 3, 3, 3, 1, 2, 2, 5, 5, 5};
    std::array<int, 12> idx{};
    std::array<bool, 8> met{};
    std::string line;
    for (;;) {
        line.clear();
        for (const int i : idx) line += kernels::list_directed_int(i);
        line += '\n';
        out << line << report;
        if (ew != 101 && kw >= 1 && kw <= 7) met[std::size_t(kw)] = true;
        int d = 11;
        while (d >= 0 && ++idx[std::size_t(d)] == kCounts[std::size_t(d)]) idx[std::size_t(d--)] = 0;
        if (d < 0) break;
    }
    for (int k = 1; k <= 7; ++k)
        out << " Degeneracy case " << kernels::list_directed_int(k)
            << (met[std::size_t(k)] ? " checked!" : " not detected in parameter set") << '\n';
}

}  // namespace anatetra
