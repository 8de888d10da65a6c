/*
 * Fits and evaluates cubic splines, and supplies Gauss-Legendre points and weights along with
 * Legendre polynomials and their derivatives. A spline call with mode below 1 solves for the
 * second derivatives at the knots, stores them with the slopes in coef and remembers the knot
 * count; it then evaluates at xi. A call with mode 1 or more goes straight to the evaluation, so
 * it needs an earlier fit by the same object and the same x, y, coef and ldc.
 */
#include "radial/quadrature.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>
#include <vector>

namespace radial {
namespace {

void report(int code, std::initializer_list<double> values) {
    std::string line = "*** SUBROUTINE SPLIN3 ERROR NO " + kernels::format_I(code, 2) + " ***";
    for (double v : values) line += "    " + kernels::format_E(v, 21, 14);
    engine::write_line(line);
}

}  // namespace

Splin3::Status Splin3::operator()(std::span<const double> x, std::span<const double> y, std::span<double> coef, int n,
                                  int ldc, std::span<const double> xi, std::span<double> yi, std::span<double> d1,
                                  std::span<double> d2, int mode) {
    auto S1 = [&](int i) -> double& { return coef[static_cast<std::size_t>(i - 1)]; };  // slopes, 1-based
    // The second derivatives start at offset ldc, so ldc must be at least n to keep them clear of
    // the slopes.
    auto M = [&](int i) -> double& { return coef[static_cast<std::size_t>(ldc + i - 1)]; };
    auto X = [&](int i) { return x[static_cast<std::size_t>(i - 1)]; };
    auto Y = [&](int i) { return y[static_cast<std::size_t>(i - 1)]; };
    if (mode < 1) {
        if (n < 4) {
            report(1, {});
            return too_few_knots;
        }
        std::vector<double> h(static_cast<std::size_t>(n)), delta(h.size());
        for (int i = 1; i < n; ++i) {
            h[i] = X(i + 1) - X(i);
            if (h[i] <= 0.0) {
                report(2, {X(i), X(i + 1)});
                return knots_not_increasing;
            }
            delta[i] = (Y(i + 1) - Y(i)) / h[i];
        }
        // Rows i = 2..n−1: lower, diagonal 1, upper and right-hand side.
        std::vector<double> lo(h.size() + 1), up(h.size() + 1), rhs(h.size() + 1);
        for (int i = 2; i <= n - 1; ++i) {
            // Each row is scaled to a diagonal of 1, which leaves lower + upper = 1/2; equal
            // spacing gives 1/4 and 1/4. The diagonal dominates, so the elimination needs no
            // pivoting.
            lo[i] = h[i - 1] / (2.0 * (h[i - 1] + h[i]));
            up[i] = 0.5 - lo[i];
            rhs[i] = 3.0 * (delta[i] - delta[i - 1]) / (h[i - 1] + h[i]);
        }
        std::vector<double> diag(h.size() + 1, 1.0);
        if (mode == -1) {
            // Not-a-knot: M1 and Mn eliminated through the third derivative.
            const double h1 = h[1], h2 = h[2];
            // Row 2 with m[1] replaced by the expression used after the solve. For equal spacing
            // the diagonal becomes 1.5 and the upper entry 0. Row n − 1 is treated in mirror
            // image.
            diag[2] = 1.0 + lo[2] * (h1 + h2) / h2;
            up[2] = up[2] - lo[2] * h1 / h2;
            lo[2] = 0.0;
            const double hn1 = h[n - 1], hn2 = h[n - 2];
            diag[n - 1] = 1.0 + up[n - 1] * (hn2 + hn1) / hn2;
            lo[n - 1] = lo[n - 1] - up[n - 1] * hn1 / hn2;
            up[n - 1] = 0.0;
        }
        // Forward elimination and back substitution.
        for (int i = 3; i <= n - 1; ++i) {
            const double factor = lo[i] / diag[i - 1];
            diag[i] -= factor * up[i - 1];
            rhs[i] -= factor * rhs[i - 1];
        }
        std::vector<double> m(h.size() + 1, 0.0);
        m[n - 1] = rhs[n - 1] / diag[n - 1];
        for (int i = n - 2; i >= 2; --i) m[i] = (rhs[i] - up[i] * m[i + 1]) / diag[i];
        if (mode == -1) {
            m[1] = ((h[1] + h[2]) / h[2]) * m[2] - (h[1] / h[2]) * m[3];
            m[n] = ((h[n - 2] + h[n - 1]) / h[n - 2]) * m[n - 1] - (h[n - 1] / h[n - 2]) * m[n - 2];
        } else {
            // The other fitting modes give the natural spline, with zero curvature at both ends.
            m[1] = m[n] = 0.0;
        }
        for (int i = 1; i <= n - 1; ++i) S1(i) = delta[i] - h[i] * (m[i] / 3.0 + m[i + 1] / 6.0);
        S1(n) = delta[n - 1] + h[n - 1] * (m[n - 1] / 6.0 + m[n] / 3.0);
        for (int i = 1; i <= n; ++i) M(i) = m[i];
        // Set once the fit is complete: a rejected knot set returns earlier and leaves the
        // previous count in place.
        knots_ = n;
    }
    const int nk = knots_;
    Status status = ok;
    // The interval index carries over from one point to the next, so sorted xi need few steps;
    // unsorted ones walk back.
    int k = 1;
    for (std::size_t j = 0; j < xi.size(); ++j) {
        const double t = xi[j];
        // A point outside the knots is reported and gets three zeros, and the loop goes on. The
        // returned status is that of the last such point. Up to 1e-10 above the last knot still
        // counts as inside.
        if (t > X(nk) + 1e-10 || t < X(1)) {
            const bool above = t > X(1);
            report(above ? 3 : 4, {t});
            status = above ? above_last_knot : below_first_knot;
            yi[j] = d1[j] = d2[j] = 0.0;
            k = above ? nk - 1 : 1;
            continue;
        }
        while (k < nk - 1 && t - X(k + 1) > 1e-10) ++k;
        while (k > 1 && X(k) > t - 1e-10) --k;
        // A point on an inner knot ends up in the interval to its left, with u = hk.
        const double u = t - X(k), hk = X(k + 1) - X(k);
        const double dk = (M(k + 1) - M(k)) / hk;
        yi[j] = Y(k) + u * (S1(k) + u * (M(k) / 2.0 + u * dk / 6.0));
        d1[j] = S1(k) + u * (M(k) + u * dk / 2.0);
        d2[j] = M(k) + u * dk;
    }
    return status;
}

void Genleg(int n, std::span<double> x, std::span<double> w, int iprint) {
    const double pi = 3.141592653589793;
    auto legendre = [n](double z, double& pn, double& dpn) {
        double p0 = 1.0, p1 = 0.0;
        pn = 1.0;
        for (int k = 1; k <= n; ++k) {
            p1 = p0;
            p0 = pn;
            pn = ((2.0 * k - 1.0) * z * p0 - (k - 1.0) * p1) / k;
        }
        // After the loop p0 holds the polynomial of order n − 1, from which the derivative
        // follows; z must not be ±1.
        dpn = n * (p0 - z * pn) / (1.0 - z * z);
    };
    for (int i = 1; i <= n; ++i) {
        // The guesses fall with i, so the roots come out in descending order: n = 2 starts at
        // 0.588 and −0.588 for the roots ±0.577.
        double z = std::cos((2.0 * i - 0.5) * pi / (2.0 * n + 1.0));
        if (iprint >= 110)
            engine::write_line("genleg: " + std::to_string(i) + " starting guess is " + kernels::format_E(z, 26, 15));
        // Newton converges in a handful of steps from this start; the cap
        // only keeps a pathological order from looping forever.
        int iter = 0;
        for (;; ++iter) {
            if (iter == 100) engine::TERMINATE("genleg: no convergence of the roots");
            double pn, dpn;
            legendre(z, pn, dpn);
            const double delta = -pn / dpn;
            z += delta;
            if (iprint >= 110) engine::write_line("delta is " + kernels::format_E(delta, 26, 15));
            // The test must allow equality: for odd n the middle root is 0, and at z = 0 both
            // sides are 0.
            if (std::fabs(delta) <= 1e-13 * std::fabs(z)) break;
        }
        x[i - 1] = z;
    }
    // Two starts that ran to the same root would leave another one out; in descending order it is
    // enough to compare neighbours.
    for (int i = 1; i < n; ++i)
        if (std::fabs(x[i - 1] - x[i]) < 1e-13) engine::TERMINATE("genleg: identical roots");
    for (int i = 0; i < n; ++i) {
        double pn, dpn;
        legendre(x[i], pn, dpn);
        // The derivative is taken afresh at the final root. For n = 2, x² = 1/3 and the derivative
        // squared is 3, so the weight is 2/(2/3 · 3) = 1.
        w[i] = 2.0 / ((1.0 - x[i] * x[i]) * dpn * dpn);
    }
    if (iprint >= 50) {
        engine::write_line("");
        engine::write_line("Genleg: roots and weighting factors");
        for (int i = 0; i < n; ++i) engine::write_line(kernels::format_E(x[i], 26, 15) + kernels::format_E(w[i], 26, 15));
    }
}

double LIB_LEGPOL(int n, double x) {
    if (n <= 0) return 1.0;
    double p0 = 1.0, p1 = 0.0, pn = 1.0;
    for (int k = 1; k <= n; ++k) {
        p1 = p0;
        p0 = pn;
        pn = ((2.0 * k - 1.0) * x * p0 - (k - 1.0) * p1) / k;
    }
    return pn;
}

double LIB_LEGDER(int n, double x) {
    if (n <= 0) return 0.0;
    // For n = 2 and x = 0.5: 2 · (0.5 + 0.5 · 0.125)/0.75 = 1.5, which is 3x. The quotient has no
    // value at x = ±1, so callers must stay off the ends.
    return n * (LIB_LEGPOL(n - 1, x) - x * LIB_LEGPOL(n, x)) / (1.0 - x * x);
}

}  // namespace radial
