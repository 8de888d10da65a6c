/*
 * Replaces a set of moments by a few weighted poles. The one-pole and two-pole fits are closed
 * formulas, and the second falls back on the first when its result is unusable. The general fit
 * builds orthogonal polynomials from the moments, takes the roots of the last one as poles through
 * LIB_LAGROOTS, and derives the weights from the last two polynomials. LIB_LAGROOTS gets one root
 * at a time from LIB_LAGROOT and deflates. A zeroth moment of at most 1e-10 in size leaves the
 * poles at e0.
 */
#include "numlib/moment_fits.h"

#include "engine/run_stop.h"
#include "numlib/dense_solvers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <string>
#include <vector>

namespace numlib {

void LIB_RATMOM2(double m0, double m1, double& w, double& e, double e0) {
    w = m0;
    e = std::abs(m0) > 1e-10 ? m1 / m0 : e0;
}

void LIB_RATMOM4(double m0, double m1, double m2, double mm1, double& w1, double& w2, double& e1, double& e2, double e0) {
    if (std::abs(m0) <= 1e-10) {
        w1 = w2 = 0.0;
        e1 = e2 = e0;
        return;
    }
    // Scaled by m0, the poles solve x^2 - s x + q = 0, with s and q fixed by a2 - s a1 + q = 0 and
    // a1 - s + q b = 0. Half weights at 1 and 3 give a1 = 2, a2 = 5, b = 2/3, hence g = 1/3, s =
    // 4, q = 3 and the poles 1 and 3.
    const double a1 = m1 / m0, a2 = m2 / m0, b = mm1 / m0, g = a1 * b - 1.0;
    const double s = std::abs(g) <= 1e-10 ? 0.0 : (b * a2 - a1) / g;
    const double q = std::abs(g) <= 1e-10 ? 0.0 : (a2 - a1 * a1) / g;
    const double disc = s * s - 4.0 * q;
    double t = e0, u = e0;
    if (disc >= 0.0) {
        t = (s - std::sqrt(disc)) / 2.0;
        u = (s + std::sqrt(disc)) / 2.0;
    }
    double wt = 0.0, wu = 0.0;
    if (std::abs(u - t) > 1e-10) {
        wt = m0 * (u - a1) / (u - t);
        wu = m0 * (a1 - t) / (u - t);
    }
    // Both weights must be positive and neither pole may lie across zero from e0; otherwise m0 and
    // m1 alone are fitted. An e0 of zero rejects no pole by sign.
    const bool one_pole = std::abs(g) <= 1e-10 || disc < 0.0 || std::abs(u - t) <= 1e-10 || wt <= 0.0 || wu <= 0.0 ||
                          e0 * t < 0.0 || e0 * u < 0.0;
    if (one_pole) {
        LIB_RATMOM2(m0, m1, w1, e1, e0);
        w2 = 0.0;
        e2 = e0;
        return;
    }
    w1 = wt;
    w2 = wu;
    e1 = t;
    e2 = u;
}

void LIB_RATMOM() { engine::TERMINATE("RATMOM6 not ready"); }

void LIB_LAGROOT(std::span<const std::complex<double>> a, int m, std::complex<double>& x, int& its) {
    using cplx = std::complex<double>;
    static constexpr double frac[9] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
    const auto at = [&](int k) { return a[static_cast<std::size_t>(k)]; };
    for (int t = 1; t <= 80; ++t) {
        its = t;
        cplx b = at(m), d = 0.0, f = 0.0;
        double err = std::abs(b);
        const double ax = std::abs(x);
        for (int k = m - 1; k >= 0; --k) {
            // Horner's scheme leaves b = P(x), d = P'(x) and f = P''(x) / 2. The order matters: f
            // needs the old d, and d the old b.
            f = x * f + d;
            d = x * d + b;
            b = x * b + at(k);
            err = std::abs(b) + ax * err;
        }
        if (std::abs(b) <= 2e-30 * err) return;
        const cplx g = d / b, g2 = g * g, h = g2 - 2.0 * f / b;
        const cplx sq = std::sqrt(static_cast<double>(m - 1) * (static_cast<double>(m) * h - g2));
        cplx gp = g + sq;
        const cplx gm = g - sq;
        const double ap = std::abs(gp), am = std::abs(gm);
        if (am > ap) gp = gm;
        // The larger denominator gives the smaller Laguerre step. If both vanish, the step has
        // length 1 + |x| and an angle of t radians.
        const cplx dx = std::max(ap, am) > 0.0 ? static_cast<double>(m) / gp
                                              : std::exp(cplx(std::log(1.0 + ax), static_cast<double>(t)));
        const cplx x1 = x - dx;
        if (x1 == x) return;
        // Each tenth iteration takes a fraction of the step, 0.5 at t = 10 and 0.25 at t = 20, to
        // break a limit cycle.
        if (t % 10 != 0)
            x = x1;
        else
            x -= frac[std::min(t / 10, 8)] * dx;
    }
}

void LIB_LAGROOTS(std::span<const std::complex<double>> a, int m, std::span<std::complex<double>> roots, bool polish) {
    using cplx = std::complex<double>;
    std::vector<cplx> ad(a.begin(), a.begin() + m + 1);
    for (int j = m; j >= 1; --j) {
        cplx x = 0.0;
        int its = 0;
        LIB_LAGROOT(std::span<const cplx>(ad.data(), static_cast<std::size_t>(j + 1)), j, x, its);
        if (std::abs(x.imag()) <= 2e-12 * std::abs(x.real())) x = cplx(x.real(), 0.0);
        roots[static_cast<std::size_t>(j - 1)] = x;
        // Divides the found root out in place: coefficients 2, -3, 1 with x = 1 become -2, 1, and
        // the remainder left in b is dropped.
        cplx b = ad[static_cast<std::size_t>(j)];
        for (int k = j - 1; k >= 0; --k) {
            const cplx c = ad[static_cast<std::size_t>(k)];
            ad[static_cast<std::size_t>(k)] = b;
            b = x * b + c;
        }
    }
    if (polish)
        for (int j = 0; j < m; ++j) {
            int its = 0;
            LIB_LAGROOT(a, m, roots[static_cast<std::size_t>(j)], its);
        }
    for (int j = 1; j < m; ++j) {
        const cplx x = roots[static_cast<std::size_t>(j)];
        int i = j - 1;
        for (; i >= 0 && roots[static_cast<std::size_t>(i)].real() > x.real(); --i)
            roots[static_cast<std::size_t>(i + 1)] = roots[static_cast<std::size_t>(i)];
        roots[static_cast<std::size_t>(i + 1)] = x;
    }
}

void LIB_RAPX(std::span<const double> m, int nmax, std::span<double> w, std::span<double> e, int npole, int& ierr,
              double e0, int iprint) {
    const auto z = [](int i) { return static_cast<std::size_t>(i); };
    ierr = 0;
    for (int i = 0; i < npole; ++i) {
        w[z(i)] = 0.0;
        e[z(i)] = e0;
    }
    if (std::abs(m[0]) <= 1e-10) return;
    if (nmax != 2 * npole - 1) {
        if (iprint > 0) {
            char line[64];
            std::snprintf(line, sizeof line, "NUMBER OF MOMENTS (%2d) =/= 2*N_POLE(%2d)-1", nmax, npole);
            engine::write_line("");
            engine::write_line(line);
            engine::write_line("");
        }
        ierr = 1;
        return;
    }
    const int n = npole;
    // A(k, j): coefficient of x^j in the monic P_k; B(k) = <P_k, P_k>, B(-1) = 1.
    std::vector<double> A(z((n + 1) * (n + 1)), 0.0), Bn(z(n + 2), 0.0);
    const auto a = [&](int k, int j) -> double& { return A[z(j * (n + 1) + k)]; };
    const auto B = [&](int k) -> double& { return Bn[z(k + 1)]; };
    B(-1) = 1.0;
    a(0, 0) = 1.0;
    int nu = n;
    // Each pass gets P_(r+1) = (x - al) P_r - be P_(r-1). Moments 1, 2, 5, 14 give P_1 = x - 2 and
    // P_2 = x^2 - 4x + 3, so the poles are 1 and 3.
    for (int r = 0; r < n; ++r) {
        double b = 0.0, y = 0.0;
        for (int i = 0; i <= r; ++i)
            for (int j = 0; j <= r; ++j) {
                b += a(r, i) * a(r, j) * m[z(i + j)];
                y += a(r, i) * a(r, j) * m[z(i + j + 1)];
            }
        B(r) = b;
        if (std::abs(b) <= 1e-10) {
            // A vanishing norm ends the recurrence with r poles; later entries keep weight 0 and
            // position e0. nu is at least 1 because B(0) = m[0] was tested above.
            nu = r;
            if (iprint > 0) {
                char line[48];
                std::snprintf(line, sizeof line, "NPOLE REDUCED : %3d -> %3d", n, r);
                engine::write_line(line);
            }
            break;
        }
        const double al = y / b, be = b / B(r - 1);
        a(r + 1, r + 1) = a(r, r);
        a(r + 1, 0) = -al * a(r, 0) - (r >= 1 ? be * a(r - 1, 0) : 0.0);
        for (int j = 1; j <= r; ++j) a(r + 1, j) = a(r, j - 1) - al * a(r, j) - (j <= r - 1 ? be * a(r - 1, j) : 0.0);
    }
    std::vector<std::complex<double>> c(z(nu + 1)), roots(z(nu));
    for (int j = 0; j <= nu; ++j) c[z(j)] = a(nu, j);
    LIB_LAGROOTS(c, nu, roots, false);
    for (int i = 0; i < nu; ++i) {
        const double x = roots[z(i)].real();
        double p = 0.0, dp = 0.0, xp = 1.0;
        for (int j = 0; j < nu; ++j, xp *= x) {
            p += a(nu - 1, j) * xp;
            dp += (j + 1) * a(nu, j + 1) * xp;
        }
        e[z(i)] = x;
        // Gauss quadrature weight, with p = P_(nu-1)(x) and dp = P_nu'(x): for the moments 1, 2,
        // 5, 14 the pole at 1 gets 1 / (-1 * -2) = 0.5.
        w[z(i)] = B(nu - 1) / (p * dp);
    }
}

}  // namespace numlib
