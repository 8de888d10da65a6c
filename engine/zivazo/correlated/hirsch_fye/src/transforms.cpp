/*
 * Carries functions between n Matsubara frequencies and L imaginary-time slices of width beta / L,
 * and computes the moments that the way back needs. Both transforms take their mesh and phases
 * from QMC_MATSPHASE, where each frequency owns L + 1 consecutive entries. The sign convention
 * differs between them: QMC_TAUFOUR returns G(tau), while QMC_MOMFOUR expects -G(tau). QMC_HARTREE
 * yields c1 and c2 with the signs QMC_MOMFOUR uses, c2 being minus the second moment.
 */
#include "hirsch_fye/transforms.h"

#include "engine/run_stop.h"
#include "numlib/dense_solvers.h"

#include <cmath>
#include <numbers>

namespace hirsch_fye {

void QMC_MATSPHASE(int n, int L, double beta, std::span<double> w, std::span<cplx> P) {
    const double h = beta / L;
    for (int m = 1; m <= n; ++m) {
        // The mesh is symmetric about zero: n = 4 gives -3, -1, 1, 3 times pi / L. n has to be
        // even, since an odd n puts its middle point at zero frequency, which both transforms
        // divide by.
        const double g = (2.0 * m - 1.0 - n) * std::numbers::pi / L;
        for (int j = 0; j <= L; ++j)
            P[static_cast<size_t>((m - 1) * (L + 1) + j)] = cplx(std::cos(j * g), -std::sin(j * g));
        w[static_cast<size_t>(m - 1)] = g / h;
    }
}

void QMC_TAUFOUR(int L, int n, double beta, std::span<const cplx> Gw, std::span<cplx> Gt, int s) {
    std::vector<double> w(static_cast<size_t>(n));
    std::vector<cplx> P(static_cast<size_t>(n) * static_cast<size_t>(L + 1));
    QMC_MATSPHASE(n, L, beta, w, P);
    const cplx I(0.0, 1.0);
    std::vector<cplx> Y(Gw.begin(), Gw.begin() + n);
    double e = 0.0;
    if (s == 1) {
        // Picks the pole e so that 1 / (i w - e) follows Gw at the highest frequency. Subtracting
        // it removes the slow 1 / (i w) tail from the truncated sum; its exact transform is added
        // back below.
        e = (I * w[static_cast<size_t>(n - 1)] - 1.0 / Gw[static_cast<size_t>(n - 1)]).real();
        for (int m = 0; m < n; ++m) Y[static_cast<size_t>(m)] -= 1.0 / (I * w[static_cast<size_t>(m)] - e);
    }
    double num = 0.0, den = 0.0;
    for (int m = 0; m < n; ++m) {
        const double w2 = w[static_cast<size_t>(m)] * w[static_cast<size_t>(m)];
        num += Y[static_cast<size_t>(m)].real() / w2;
        den += 1.0 / (w2 * w2);
    }
    // Least-squares fit of t / w^2 to the real part of what is left, taking out the next slowest
    // tail.
    const double t = num / den;
    for (int m = 0; m < n; ++m) {
        const double w2 = w[static_cast<size_t>(m)] * w[static_cast<size_t>(m)];
        Y[static_cast<size_t>(m)] -= t / w2;
    }
    const double h = beta / L;
    for (int j = 1; j <= L; ++j) {
        cplx sum = 0.0;
        for (int m = 0; m < n; ++m) sum += P[static_cast<size_t>(m * (L + 1) + j - 1)] * Y[static_cast<size_t>(m)];
        sum /= beta;
        const double tau = (j - 1) * h;
        double re = sum.real() - s * std::exp(-e * tau) / (1.0 + std::exp(-beta * e));
        // Over the infinite mesh, 1 / w^2 transforms to (beta - 2 tau) / 4, which restores the
        // fitted part.
        re += t * (beta - 2.0 * tau) / 4.0;
        Gt[static_cast<size_t>(j - 1)] = std::conj(cplx(re, sum.imag()));
    }
}

void QMC_MOMFOUR(int L, int n, double beta, std::span<const cplx> Gt, std::span<cplx> Gw, int s, double c1,
                 double c2) {
    std::vector<double> w(static_cast<size_t>(n));
    std::vector<cplx> P(static_cast<size_t>(n) * static_cast<size_t>(L + 1));
    QMC_MATSPHASE(n, L, beta, w, P);
    const double h = beta / L;
    const auto u = [](int j) { return static_cast<size_t>(j); };
    std::vector<cplx> g(u(L + 1));
    for (int j = 0; j < L; ++j) g[u(j)] = -Gt[u(j)];
    // The jump condition G(0) + G(beta) = -s supplies the end point that Gt does not hold.
    g[u(L)] = -g[0] - static_cast<double>(s);

    const double c1e = (g[1] - g[0] + g[u(L)] - g[u(L - 1)]).real() / h;
    const double A0 = (g[2] + g[0] - 2.0 * g[1]).real();
    const double AL = (g[u(L - 2)] + g[u(L)] - 2.0 * g[u(L - 1)]).real();
    const double c2e = (A0 + AL) / (h * h);
    {
        std::ostream& out = engine::output();
        out << '\n' << " 1st moment: " << c1e << ' ' << c1 << '\n' << " 2nd moment: " << c2e << ' ' << c2 << "\n\n";
        out.flush();
    }

    // Second derivatives X(0..L-1) of the spline, X(L) = c2 - X(0).
    std::vector<cplx> A(u(L) * u(L), 0.0), X(u(L + 1));
    const auto a = [&](int r, int c) -> cplx& { return A[u(c) * u(L) + u(r)]; };
    // Row 0 makes the end slopes of the spline add up to c1. X(L) is replaced by c2 - X(0) here
    // and in the last row, which keeps the system at L unknowns but puts entries in the corners,
    // so it is not tridiagonal.
    a(0, 0) = 4.0;
    a(0, 1) = 1.0;
    a(0, L - 1) += -1.0;
    X[0] = 6.0 * (c1e - c1) / h + 2.0 * c2;
    for (int k = 1; k <= L - 2; ++k) {
        a(k, k - 1) += 0.5;
        a(k, k) += 2.0;
        a(k, k + 1) += 0.5;
        X[u(k)] = 3.0 * (g[u(k + 1)] - 2.0 * g[u(k)] + g[u(k - 1)]) / (h * h);
    }
    a(L - 1, 0) += -0.5;
    a(L - 1, L - 2) += 0.5;
    a(L - 1, L - 1) += 2.0;
    X[u(L - 1)] = 3.0 * AL / (h * h) - 0.5 * c2;
    int ks = 0;
    numlib::LIB_CSIMQ(A, std::span<cplx>(X.data(), u(L)), L, ks);
    X[u(L)] = c2 - X[0];

    const cplx I(0.0, 1.0);
    for (int m = 0; m < n; ++m) {
        const cplx iw = I * w[u(m)];
        const cplx e1 = std::exp(iw * h);
        cplx sum = 0.0;
        for (int j = 0; j < L; ++j) {
            const cplx aj = g[u(j)];
            const cplx bj = (g[u(j + 1)] - g[u(j)]) / h - (2.0 * X[u(j)] + X[u(j + 1)]) * h / 6.0;
            const cplx cj = X[u(j)] / 2.0;
            const cplx dj = (X[u(j + 1)] - X[u(j)]) / (6.0 * h);
            // Integral over x in [0, h] of exp(i w x) (a + b x + c x^2 + d x^3), closed form.
            const cplx inv = 1.0 / iw;
            // Integration by parts gives each power from the one below: Ik = h^k e1 / (i w) - k
            // I(k-1) / (i w).
            const cplx I0 = (e1 - 1.0) * inv;
            const cplx I1 = h * e1 * inv - I0 * inv;
            const cplx I2 = h * h * e1 * inv - 2.0 * I1 * inv;
            const cplx I3 = h * h * h * e1 * inv - 3.0 * I2 * inv;
            // Dividing by exp(-i w tau_j) shifts the integral from [0, h] to its own slice.
            sum += (aj * I0 + bj * I1 + cj * I2 + dj * I3) / P[u(m * (L + 1) + j)];
        }
        Gw[u(m)] = sum;
    }
}

void QMC_HARTREE(int M, int n, std::span<const cplx> X, std::span<const double> U, std::span<const double> occ,
                 std::span<const double> pocc, std::span<const double> wv, double& c1, double& c2, int d) {
    const auto u = [](int j) { return static_cast<size_t>(j); };
    const auto Ud = [&](int q) { return U[u(q * M + d - 1)]; };
    const cplx xn = X[u(n - 1)];
    const double wn = wv[u(n - 1)];
    const double c = -xn.real();
    double s1 = 0.0;
    for (int q = 0; q < M; ++q) s1 += Ud(q) * (occ[u(q)] - 0.5);
    c1 = c + s1;
    double s2 = 0.0;
    for (int p = 0; p < M; ++p)
        for (int q = 0; q < M; ++q)
            s2 += Ud(p) * Ud(q) * (pocc[u(q * M + p)] + 0.25 - (occ[u(p)] + occ[u(q)]) / 2.0);
    // With X = i w - eps the first term vanishes and c = eps. In s2, a pair p == q whose pocc
    // equals occ leaves Ud^2 / 4 whatever the occupation.
    c2 = -(wn * (xn.imag() - wn) + c * c + 2.0 * c * s1 + s2);
}

}  // namespace hirsch_fye
