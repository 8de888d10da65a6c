#include "feynman_weights.h"

#include "anatetra/analytic_weights.h"
#include "tetrahedra/complex_resolvent.h"

#include <algorithm>
#include <cmath>

namespace anatetra::detail {

namespace {

double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }

// The moments of 1/(z - E)^2 over a tetrahedron of volume v, from the
// derivative weights of the single resolvent (d/dz of 1/(z - E)).
Moments squared(double v, cplx z, const Corners& e) {
    tetrahedra::CornerBlockC w{}, dw{};
    tetrahedra::TTR_CRESWGT(e, v, z, w, dw, 1);
    return {-dw[0], -dw[1], -dw[2], -dw[3]};
}

// 1/(A B) = s int_0^1 dt / (t A + s (1 - t) B)^2, with s = 1 when A and B
// lie on one side of the real axis and s = -1 otherwise: A = z1 - E1 and
// s B = s (z2 - E2) then share a half plane and no point of the path is 0.
struct Feynman {
    double v;
    cplx z1, z2;
    Corners e1, e2;
    double s;
    Moments at(double t) const {
        Corners e{};
        for (std::size_t c = 0; c < 4; ++c) e[c] = t * e1[c] + s * (1.0 - t) * e2[c];
        return squared(v, t * z1 + s * (1.0 - t) * z2, e);
    }
};

// Gauss-Kronrod 7-15 on [a, b]: the 15-point sum and its error estimate.
constexpr double kXgk[8] = {0.991455371120812639, 0.949107912342758525, 0.864864423359769073, 0.741531185599394440,
                            0.586087235467691130, 0.405845151377397167, 0.207784955007898468, 0.0};
constexpr double kWgk[8] = {0.022935322010529225, 0.063092092629978553, 0.104790010322250184, 0.140653259715525919,
                            0.169004726639267903, 0.190350578064785410, 0.204432940075298892, 0.209482141084727828};
constexpr double kWg[4] = {0.129484966168869693, 0.279705391489276668, 0.381830050505118945, 0.417959183673469388};

void gk15(const Feynman& f, double a, double b, Moments& sum, double& err) {
    const double c = 0.5 * (a + b), h = 0.5 * (b - a);
    Moments k{}, g{};
    const Moments mid = f.at(c);
    for (std::size_t m = 0; m < 4; ++m) {
        k[m] = kWgk[7] * mid[m];
        g[m] = kWg[3] * mid[m];
    }
    for (int j = 0; j < 7; ++j) {
        const Moments lo = f.at(c - h * kXgk[j]), hi = f.at(c + h * kXgk[j]);
        for (std::size_t m = 0; m < 4; ++m) {
            k[m] += kWgk[j] * (lo[m] + hi[m]);
            if (j % 2 == 1) g[m] += kWg[j / 2] * (lo[m] + hi[m]);
        }
    }
    err = 0.0;
    for (std::size_t m = 0; m < 4; ++m) {
        sum[m] = h * k[m];
        err = std::max(err, std::abs(h * (k[m] - g[m])));
    }
}

// Each interval is refined until its error is below its share of the
// tolerance (the width of the interval times tol).  The depth is bounded:
// below it the error is the kernel's rounding, which halving the interval
// no longer reduces.
void adapt(const Feynman& f, double a, double b, double tol, int depth, Moments& out) {
    Moments s{};
    double err = 0.0;
    gk15(f, a, b, s, err);
    if (err <= tol * (b - a) || depth >= 12) {
        for (std::size_t m = 0; m < 4; ++m) out[m] += s[m];
        return;
    }
    const double c = 0.5 * (a + b);
    adapt(f, a, c, tol, depth + 1, out);
    adapt(f, c, b, tol, depth + 1, out);
}

}  // namespace

Moments feynman_weights(double volume, cplx z1, const Corners& e1in, cplx z2, const Corners& e2in, double tol) {
    Corners e1 = e1in, e2 = e2in;
    // Both resolvents equal: the square of one.
    int equal = std::abs(z1 - z2) <= 1e-5 ? 1 : 0;
    for (std::size_t j = 0; j < 4; ++j) equal += std::abs(e1[j] - e2[j]) <= 1e-5 ? 1 : 0;
    if (equal == 5) return squared(volume, z1, e1);
    // Nearly equal corner values are made equal.
    static constexpr int kMerge[6][2] = {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}};
    for (const auto& p : kMerge) {
        if (std::abs(e1[p[0]] - e1[p[1]]) <= 1e-5) e1[p[0]] = e1[p[1]];
        if (std::abs(e2[p[0]] - e2[p[1]]) <= 1e-5) e2[p[0]] = e2[p[1]];
    }
    // When (z2 - E2) - (z1 - E1) is one number d over the tetrahedron (a
    // resolvent and its partner of the same band under a constant
    // broadening), 1/(A B) = (1/A - 1/B) / d: two single resolvents.
    const cplx d = (z2 - e2[0]) - (z1 - e1[0]);
    bool constant = std::abs(d) > 1e-12;
    for (std::size_t c = 1; c < 4 && constant; ++c) constant = std::abs((z2 - e2[c]) - (z1 - e1[c]) - d) <= 1e-10 * std::abs(d);
    if (constant) {
        tetrahedra::CornerBlockC wa{}, wb{}, work{};
        tetrahedra::TTR_CRESWGT(e1, volume, z1, wa, work, 0);
        tetrahedra::TTR_CRESWGT(e2, volume, z2, wb, work, 0);
        return {(wa[0] - wb[0]) / d, (wa[1] - wb[1]) / d, (wa[2] - wb[2]) / d, (wa[3] - wb[3]) / d};
    }
    const double s = sign_of(z1.imag() - e1[0].imag()) == sign_of(z2.imag() - e2[0].imag()) ? 1.0 : -1.0;
    const Feynman f{volume, z1, z2, e1, e2, s};
    // The accuracy asked of the t integral: relative to the integral's
    // size (a first estimate over the whole interval, or the product's
    // size at the corners), never below tol.
    double scale = 0.0;
    for (std::size_t c = 0; c < 4; ++c) scale = std::max(scale, std::abs(1.0 / ((z1 - e1[c]) * (z2 - e2[c]))));
    Moments first{};
    double err = 0.0;
    gk15(f, 0.0, 1.0, first, err);
    const double size = std::max(std::abs(first[0]), scale * volume);
    Moments out{};
    adapt(f, 0.0, 1.0, std::max(tol, 1e-8 * size), 0, out);
    for (cplx& x : out) x *= s;
    return out;
}

}  // namespace anatetra::detail
