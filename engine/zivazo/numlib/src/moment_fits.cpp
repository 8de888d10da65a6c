/*
 * Turns moments into pole weights and positions. The two-pole fit has a closed form and hands over
 * to the one-pole fit when its result is unusable; the general fit solves linear systems and an
 * eigenvalue problem, dropping one pole at a time until a solution exists.
 */
#include "numlib/moment_fits.h"

#include "engine/run_stop.h"
#include "numlib/dense_solvers.h"
#include "numlib/eigen_general.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace numlib {

// A tiny m0 is still returned as the weight; only the quotient is avoided.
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
    // Moments per unit weight. g is 0 when a single pole explains them, since then a1 * b = 1.
    const double a1 = m1 / m0, a2 = m2 / m0, b = mm1 / m0, g = a1 * b - 1.0;
    // s and q are the sum and product of the positions, the roots of x^2 - s x + q. Poles at 1 and
    // 2 with weight 1 have m0 = 2, m1 = 3, m2 = 5, mm1 = 1.5, which gives g = 0.125, s = 3, q = 2.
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
        // These weights reproduce m0 and m1; in the example both come out as 1.
        wt = m0 * (u - a1) / (u - t);
        wu = m0 * (a1 - t) / (u - t);
    }
    // With e0 = 0 the sign tests never reject a position.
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

namespace {

// Positions and weights of n poles from the moments m(0..2n-1); false when
// the Hankel or Vandermonde system is singular.
bool prony(std::span<const double> m, int n, std::vector<double>& w, std::vector<double>& e) {
    if (n == 1) {
        if (m[0] == 0.0) return false;
        w = {m[0]};
        e = {m[1] / m[0]};
        return true;
    }
    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<double> h(N * N), c(N);
    for (std::size_t k = 0; k < N; ++k) {
        // Row k states that the sum of c(j) m(k + j) equals -m(k + n). Moments 2, 3, 5, 9 give c =
        // (2, -3), that is x^2 - 3 x + 2.
        for (std::size_t j = 0; j < N; ++j) h[k + N * j] = m[k + j];
        c[k] = -m[k + N];
    }
    int ks = 0;
    LIB_SIMQ(h, c, n, ks);
    if (ks != 0) return false;
    // Roots of x^n + c(n-1) x^(n-1) + ... + c(0): eigenvalues of the companion matrix.
    std::vector<std::complex<double>> comp(N * N), ovl(N * N), eig(N);
    for (std::size_t i = 0; i < N; ++i) {
        // A unit overlap makes the generalised solver treat an ordinary eigenvalue problem.
        ovl[i + N * i] = 1.0;
        if (i + 1 < N) comp[(i + 1) + N * i] = 1.0;
        comp[i + N * (N - 1)] = -c[i];
    }
    int ierr = 0;
    CMPEIG1A(n, comp, ovl, eig, 1, 1, 0, ierr, 0, 1e-5);
    if (ierr != 0) return false;
    e.assign(N, 0.0);
    for (std::size_t i = 0; i < N; ++i) e[i] = eig[i].real();
    std::vector<double> v(N * N);
    w.assign(N, 0.0);
    for (std::size_t k = 0; k < N; ++k) {
        // Row k demands that the weights reproduce moment k. Two equal positions would make two
        // equal columns and so a singular system.
        for (std::size_t i = 0; i < N; ++i) v[k + N * i] = std::pow(e[i], static_cast<double>(k));
        w[k] = m[k];
    }
    LIB_SIMQ(v, w, n, ks);
    return ks == 0;
}

}  // namespace

void LIB_RAPX(std::span<const double> m, int nmax, std::span<double> w, std::span<double> e, int npole, int& ierr,
              double e0, int iprint) {
    ierr = 0;
    // Filled first, so that every early return leaves the defaults in place.
    for (int i = 0; i < npole; ++i) {
        w[static_cast<std::size_t>(i)] = 0.0;
        e[static_cast<std::size_t>(i)] = e0;
    }
    if (std::abs(m[0]) <= 1e-10) return;
    if (nmax != 2 * npole - 1) {
        ierr = 1;
        if (iprint > 0)
            engine::write_line(" NUMBER OF MOMENTS (" + std::to_string(nmax) + ") =/= 2*N_POLE(" + std::to_string(npole));
        return;
    }
    // A fit with n poles uses only moments 0 to 2n - 1. The last try, n = 1, divides by m[0],
    // which the test above keeps away from zero.
    for (int n = npole; n >= 1; --n) {
        std::vector<double> wn, en;
        if (!prony(m, n, wn, en)) continue;
        for (int i = 0; i < n; ++i) {
            w[static_cast<std::size_t>(i)] = wn[static_cast<std::size_t>(i)];
            e[static_cast<std::size_t>(i)] = en[static_cast<std::size_t>(i)];
        }
        return;
    }
}

}  // namespace numlib
