#include "anatetra/analytic_weights.h"

#include "anatetra/gauss16.h"
#include "anatetra/resolvent_core.h"
#include "numkernels/simplex.h"
#include "tetrahedra/complex_resolvent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace anatetra {

namespace {

// Two numberings of the corners agree when their moments differ by at most
// this part of the largest.
constexpr double kAgree = 1e-8;

double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }

// The imaginary parts of z - E at the four corners must share one sign
// (for the real frequencies of every caller, those of the corner values).
bool one_side(cplx z, const Corners& e) {
    const double s = sign_of(z.imag() - e[0].imag());
    for (std::size_t j = 1; j < 4; ++j)
        if (sign_of(-e[j].imag()) != s) return false;
    return true;
}

// Corner rule on 50 steps per edge over the reference tetrahedron.
Moments quadrature(cplx z1, cplx E10, const std::array<cplx, 3>& D, cplx z2, cplx E20, const std::array<cplx, 3>& F,
                   int& status) {
    const int n = 50;
    static constexpr int kPieces[6][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}},
        {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}}, {{0, 1, 1}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}};
    Moments m{};
    const double w = (1.0 / (static_cast<double>(n) * n * n) / 6.0) * 0.25;
    int used_pieces = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (const auto& piece : kPieces) {
                    bool used = true;
                    for (const auto& c : piece) used = used && c[0] + c[1] + c[2] + i + j + k <= n;
                    if (!used) continue;
                    ++used_pieces;
                    for (const auto& c : piece) {
                        const double x = static_cast<double>(i + c[0]) / n, y = static_cast<double>(j + c[1]) / n,
                                     z = static_cast<double>(k + c[2]) / n;
                        const cplx a = E10 + x * D[0] + y * D[1] + z * D[2];
                        const cplx b = E20 + x * F[0] + y * F[1] + z * F[2];
                        if (std::abs(z1 - a) <= 1e-6) status = 1;
                        if (std::abs(z2 - b) <= 1e-6) status = 2;
                        const cplx f = 1.0 / ((z1 - a) * (z2 - b));
                        m[0] += w * f;
                        m[1] += w * x * f;
                        m[2] += w * y * f;
                        m[3] += w * z * f;
                    }
                }
    if (used_pieces != n * n * n) status = -1;
    return m;
}

// Nearly equal resolvents A = z1 - E1 and B = z2 - E2 on one side of the
// real axis: 1/(A B) = int_0^1 dt / (t A + (1 - t) B)^2, each square from the
// single-resolvent kernel.  With |A - B| at most the smallest |Im A|, |Im B|
// at the corners, the pole of the integrand in t lies at least two
// half-widths from the middle of [0, 1], so the 16-point Gauss rule is exact
// to rounding (its error falls as 3.7^-32) up to the kernel's own error:
// where two corners of the interpolated tetrahedron come within about 1e-5
// of each other at a node, the kernel was measured 1e-4 off there (1.5e-6
// of the moments on one of 1000 seeded sets).  The closed form is poorly
// conditioned there: its face denominators are the small difference of the
// two resolvents, and with three corners equal it refuses every numbering.
bool nearly_equal(cplx z1, const Corners& e1, cplx z2, const Corners& e2, double part) {
    double apart = 0.0, im = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < 4; ++c) {
        const cplx a = z1 - e1[c], b = z2 - e2[c];
        apart = std::max(apart, std::abs(a - b));
        im = std::min({im, std::abs(a.imag()), std::abs(b.imag())});
    }
    return apart <= part * im;
}

// The same integral for any A and B each on one side of the real axis:
// 1/(A B) = s int_0^1 dt / (t A + s (1 - t) B)^2 with s = 1 when they share
// a side and s = -1 otherwise, so that t A + s (1 - t) B keeps at least the
// smallest |Im A|, |Im B| at the corners, mu, off the real axis.  Its zero
// in t then lies at least mu / max|A - s B| from [0, 1] (a point at distance
// d from u in [0, 1] has |t A + s (1 - t) B| >= mu - d |A - s B|), so on
// panels of at most that width every panel's pole lies two half-widths or
// more from the panel's middle, and the Gauss rule on each is as exact as
// on the one interval of nearly equal resolvents.  A tetrahedron whose
// bands agree on a face and part by more than their broadening at the
// fourth corner needs a few panels (every numbering of the closed form
// refuses it).  Zero panels: more than kMaxPanels would be needed.
constexpr int kMaxPanels = 4096;

struct FeynmanPath {
    double sign = 1.0;
    int panels = 0;
};

FeynmanPath feynman_path(cplx z1, const Corners& e1, cplx z2, const Corners& e2) {
    FeynmanPath p;
    p.sign = sign_of(z1.imag() - e1[0].imag()) == sign_of(z2.imag() - e2[0].imag()) ? 1.0 : -1.0;
    double apart = 0.0, im = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < 4; ++c) {
        const cplx a = z1 - e1[c], b = z2 - e2[c];
        apart = std::max(apart, std::abs(a - p.sign * b));
        im = std::min({im, std::abs(a.imag()), std::abs(b.imag())});
    }
    const double needed = std::ceil(apart / im);
    if (im > 0.0 && needed <= kMaxPanels) p.panels = std::max(1, static_cast<int>(needed));
    return p;
}

Moments feynman_on_panels(double volume, cplx z1, const Corners& e1, cplx z2, const Corners& e2,
                        const FeynmanPath& path) {
    constexpr double kSixth = 0.16666666666666666;
    const double s = path.sign, h = 1.0 / path.panels;
    Moments m{};
    auto add = [&](double t, double w) {
        Corners e{};
        for (std::size_t c = 0; c < 4; ++c) e[c] = t * e1[c] + s * (1.0 - t) * e2[c];
        tetrahedra::CornerBlockC r{}, dr{};
        tetrahedra::TTR_CRESWGT(e, kSixth, t * z1 + s * (1.0 - t) * z2, r, dr, 1);
        for (std::size_t k = 0; k < 4; ++k) m[k] -= (0.5 * w * h * volume / kSixth) * dr[k];
    };
    for (int p = 0; p < path.panels; ++p) {
        const double a = p * h;
        for (std::size_t j = 0; j < kGauss16X.size(); ++j) {
            add(a + h * (0.5 - 0.5 * kGauss16X[j]), kGauss16W[j]);
            add(a + h * (0.5 + 0.5 * kGauss16X[j]), kGauss16W[j]);
        }
    }
    for (cplx& x : m) x *= s;
    return m;
}

// At two corners or more the resolvents differ by at most their smallest
// imaginary part there.
bool agree_at_two_corners(cplx z1, const Corners& e1, cplx z2, const Corners& e2) {
    int agree = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        const cplx a = z1 - e1[c], b = z2 - e2[c];
        if (std::abs(a - b) <= std::min(std::abs(a.imag()), std::abs(b.imag()))) ++agree;
    }
    return agree >= 2;
}

Moments nearly_equal_weights(double volume, cplx z1, const Corners& e1, cplx z2, const Corners& e2) {
    return feynman_on_panels(volume, z1, e1, z2, e2, FeynmanPath{1.0, 1});
}

// The weights after the merge and the side test: each resolvent divided by
// |z - E(corner 1)| (when above tol), moved off exact degeneracies, its
// negligible slopes and imaginary parts dropped, then integrated.
Moments normalised_weights(double volume, cplx z1, const Corners& e1, cplx z2, const Corners& e2, double tol,
                           char method, int& kase, int& status, bool& unchecked) {
    constexpr double kSixth = 0.16666666666666666;
    // Divide each resolvent by |z - E(corner 1)| (when above tol).
    auto normalise = [tol](cplx z, const Corners& e, double& s, cplx& zn, std::array<cplx, 4>& ev) {
        const cplx d = z - e[0];
        s = std::abs(d) > tol ? 1.0 / std::abs(d) : 1.0;
        zn = s * z;
        ev = {s * e[0], s * (e[1] - e[0]), s * (e[2] - e[0]), s * (e[3] - e[0])};
    };
    double s1 = 1.0, s2 = 1.0;
    cplx zn1, zn2;
    std::array<cplx, 4> u{}, v{};
    normalise(z1, e1, s1, zn1, u);
    normalise(z2, e2, s2, zn2, v);
    numkernels::ANA_SIMPLEX(u, '4', 1e-10);
    numkernels::ANA_SIMPLEX(v, '4', 1e-11);
    const cplx d1 = zn1 - u[0], d2 = zn2 - v[0];
    if (std::abs(d1) > tol)
        for (std::size_t j = 1; j < 4; ++j)
            if (std::abs(u[j] / d1) <= 1e-6) u[j] = 0.0;
    if (std::abs(d2) > tol)
        for (std::size_t j = 1; j < 4; ++j)
            if (std::abs(v[j] / d2) <= 1e-6) v[j] = 0.0;
    if (std::abs(v[1] * d1 - u[1] * d2) > 1e-6)
        for (auto* c : {&u[1], &u[2], &u[3], &v[1], &v[2], &v[3]})
            if (std::abs(c->imag()) <= 1e-6) c->imag(0.0);
    kase = 0;
    // The slopes of E are those of -u: u = z - E0 - D.r with D = E slopes.
    const Moments m = TET_RESINT(zn1, u[0], {u[1], u[2], u[3]}, zn2, v[0], {v[1], v[2], v[3]}, 1e-6, 1e-9, tol,
                                 method, kase, status, &unchecked);
    if (status != 0 && method == 'W') return {};
    const double c = volume * s1 * s2 / kSixth;
    return {c * m[0], c * m[1], c * m[2], c * m[3]};
}

}  // namespace

Moments TET_RESINT(cplx z1, cplx E10, const std::array<cplx, 3>& D, cplx z2, cplx E20, const std::array<cplx, 3>& F,
                   double tol2, double tolp, double eps, char method, int& kase, int& status, bool* unchecked) {
    kase = 0;
    status = 0;
    if (unchecked != nullptr) *unchecked = false;
    // A pole inside: Im(z - E) changes sign between the corners.
    auto pole_inside = [](cplx z, cplx e0, const std::array<cplx, 3>& slopes) {
        const double t = sign_of((z - e0).imag());
        for (const cplx d : slopes)
            if (sign_of((z - e0 - d).imag()) != t) return true;
        return false;
    };
    if (pole_inside(z1, E10, D) || pole_inside(z2, E20, F)) {
        status = 101;
        return {};
    }
    if (method == 'N') {
        kase = 1;
        return quadrature(z1, E10, D, z2, E20, F, status);
    }
    Moments M{};
    TET_RESCORE(z1, E10, D[0], D[1], D[2], z2, E20, F[0], F[1], F[2], tol2, tolp, eps, M, kase, status, unchecked);
    return M;
}

Moments TET_ANAWGT(double volume, cplx z1, const Corners& e1in, cplx z2, const Corners& e2in, double tol, char method,
                   int& status) {
    status = 0;
    Corners e1 = e1in, e2 = e2in;
    constexpr double kSixth = 0.16666666666666666;
    // Both resolvents equal: the square of one, from the derivative weights
    // of the single resolvent over a tetrahedron of volume 1/6.
    int equal = std::abs(z1 - z2) <= 1e-5 ? 1 : 0;
    for (std::size_t j = 0; j < 4; ++j) equal += std::abs(e1[j] - e2[j]) <= 1e-5 ? 1 : 0;
    if (equal == 5 && method == 'W') {
        tetrahedra::CornerBlockC w{}, dw{};
        tetrahedra::TTR_CRESWGT(e1, kSixth, z1, w, dw, 1);
        Moments m{};
        for (std::size_t k = 0; k < 4; ++k) m[k] = -(volume * dw[k]) / kSixth;
        return m;
    }
    // Nearly equal corner values are made equal, later to earlier.
    static constexpr int kMerge[6][2] = {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}};
    for (const auto& p : kMerge) {
        if (std::abs(e1[p[0]] - e1[p[1]]) <= 1e-5) e1[p[0]] = e1[p[1]];
        if (std::abs(e2[p[0]] - e2[p[1]]) <= 1e-5) e2[p[0]] = e2[p[1]];
    }
    // A pole inside either resolvent: refused with zeros.
    if (!one_side(z1, e1) || !one_side(z2, e2)) {
        status = 101;
        return {};
    }
    // Resolvents that differ by at most a tenth of their imaginary parts:
    // the integral over the Feynman parameter (nearly_equal_weights); the
    // same integral on panels (feynman_on_panels) takes what every numbering
    // of the closed form refuses.
    if (method == 'W' && nearly_equal(z1, e1, z2, e2, 0.1)) return nearly_equal_weights(volume, z1, e1, z2, e2);
    if (method != 'W') {
        int kase = 0;
        bool unchecked = false;
        return normalised_weights(volume, z1, e1, z2, e2, tol, method, kase, status, unchecked);
    }
    // Bands that agree along an edge or on a face: the difference of the
    // resolvents, which the closed form divides by, vanishes there, and the
    // numberings that it does not refuse can all be off together (a
    // tenth of the moments, and more, against an independent cubature).
    if (agree_at_two_corners(z1, e1, z2, e2))
        if (const FeynmanPath path = feynman_path(z1, e1, z2, e2); path.panels > 0)
            return feynman_on_panels(volume, z1, e1, z2, e2, path);
    // The closed form integrates first along the edge from corner 1 to
    // corner 2.  Where both resolvents vanish at one point of that edge's
    // line (two bands that agree along the edge, for one: case 3), the face
    // integrals meet a denominator without constant term; they refuse where
    // they cannot continue its logarithms, and where they do not refuse
    // they are poorly conditioned.  The weights do not depend on how the
    // corners are numbered, so other numberings are tried, each mapped back,
    // until two of them agree.
    static constexpr int kOrders[12][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 2, 1}, {1, 2, 0, 3},
                                           {1, 3, 0, 2}, {2, 3, 0, 1}, {0, 1, 3, 2}, {0, 2, 3, 1},
                                           {0, 3, 1, 2}, {1, 2, 3, 0}, {1, 3, 2, 0}, {2, 3, 1, 0}};
    auto in_order = [&](const int (&order)[4], int& kase, int& st, bool& unchecked) {
        Corners p1, p2;
        for (std::size_t c = 0; c < 4; ++c) {
            p1[c] = e1[std::size_t(order[c])];
            p2[c] = e2[std::size_t(order[c])];
        }
        const Moments q = normalised_weights(volume, z1, p1, z2, p2, tol, method, kase, st, unchecked);
        const std::array<cplx, 4> corner{q[0] - q[1] - q[2] - q[3], q[1], q[2], q[3]};
        Moments m{q[0], 0.0, 0.0, 0.0};
        for (std::size_t c = 0; c < 4; ++c)
            if (order[c] != 0) m[std::size_t(order[c])] = corner[c];
        return m;
    };
    // So is a numbering one of whose face integrals came out unchecked.
    int kase = 0;
    bool unchecked = false;
    const Moments m0 = in_order(kOrders[0], kase, status, unchecked);
    if (status == 0 && kase != 3 && !unchecked) return m0;
    // The difference of two results relative to their largest moment.
    auto apart = [](const Moments& a, const Moments& b) {
        double size = 0.0, diff = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            size = std::max({size, std::abs(a[k]), std::abs(b[k])});
            diff = std::max(diff, std::abs(a[k] - b[k]));
        }
        return size > 0.0 ? diff / size : 0.0;
    };
    std::array<Moments, 12> found{};
    std::size_t count = 0;
    const int first = status;
    if (status == 0) found[count++] = m0;
    // Failing agreement, the closest pair of results is taken.
    double closest = std::numeric_limits<double>::infinity();
    std::size_t pick = 0;
    for (std::size_t o = 1; o < 12; ++o) {
        int k = 0, st = 0;
        bool u = false;
        const Moments m = in_order(kOrders[o], k, st, u);
        if (st != 0) continue;
        for (std::size_t j = 0; j < count; ++j) {
            const double d = apart(found[j], m);
            if (d <= kAgree) {
                status = 0;
                return found[j];
            }
            if (d < closest) {
                closest = d;
                pick = j;
            }
        }
        found[count++] = m;
    }
    if (count > 0) {
        status = 0;
        return found[pick];
    }
    if (const FeynmanPath path = feynman_path(z1, e1, z2, e2); path.panels > 0) {
        status = 0;
        return feynman_on_panels(volume, z1, e1, z2, e2, path);
    }
    status = first;
    return {};
}

}  // namespace anatetra
