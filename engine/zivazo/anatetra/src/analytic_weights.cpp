#include "anatetra/analytic_weights.h"

#include "anatetra/feynman_weights.h"
#include "anatetra/resolvent_core.h"
#include "numkernels/simplex.h"
#include "tetrahedra/complex_resolvent.h"

#include <cmath>

namespace anatetra {

namespace {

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

}  // namespace

Moments TET_RESINT(cplx z1, cplx E10, const std::array<cplx, 3>& D, cplx z2, cplx E20, const std::array<cplx, 3>& F,
                   double tol2, double tolp, double eps, char method, int& kase, int& status) {
    kase = 0;
    status = 0;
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
    TET_RESCORE(z1, E10, D[0], D[1], D[2], z2, E20, F[0], F[1], F[2], tol2, tolp, eps, M, kase, status);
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
    int kase = 0;
    // The slopes of E are those of -u: u = z - E0 - D.r with D = E slopes.
    const Moments m = TET_RESINT(zn1, u[0], {u[1], u[2], u[3]}, zn2, v[0], {v[1], v[2], v[3]}, 1e-6, 1e-9, tol,
                                 method, kase, status);
    // The closed form refuses a few configurations (the face integrals of a
    // denominator without constant term meeting a cut at their corner; no
    // pole inside, which the tests above exclude): the Feynman-parameter
    // integral takes them.
    if (method == 'W' && status != 0) {
        status = 0;
        return detail::feynman_weights(volume, z1, e1, z2, e2, tol);
    }
    const double c = volume * s1 * s2 / kSixth;
    return {c * m[0], c * m[1], c * m[2], c * m[3]};
}

}  // namespace anatetra
