#include "numkernels/cubic_spline.h"

#include <algorithm>

namespace numkernels {

void LIB_SPLINE(int np, std::span<const double> xp, std::span<const double> yp, std::span<double> sb,
                std::span<double> sc, std::span<double> sd) {
    const int n = np;
    if (n < 2) return;
    // 1-based views of the arrays, as in the formulas.
    auto X = [&](int i) { return xp[i - 1]; };
    auto Y = [&](int i) { return yp[i - 1]; };
    auto B = [&](int i) -> double& { return sb[i - 1]; };
    auto C = [&](int i) -> double& { return sc[i - 1]; };
    auto D = [&](int i) -> double& { return sd[i - 1]; };

    if (n == 2) {
        B(1) = B(2) = (Y(2) - Y(1)) / (X(2) - X(1));
        C(1) = C(2) = D(1) = D(2) = 0.0;
        return;
    }
    // Tridiagonal system for the second-derivative coefficients: B holds the
    // diagonal, D the off-diagonal (the step widths) and C the right side.
    D(1) = X(2) - X(1);
    C(2) = (Y(2) - Y(1)) / D(1);
    for (int i = 2; i <= n - 1; ++i) {
        D(i) = X(i + 1) - X(i);
        B(i) = 2.0 * (D(i - 1) + D(i));
        C(i + 1) = (Y(i + 1) - Y(i)) / D(i);
        C(i) = C(i + 1) - C(i);
    }
    // End conditions: third derivatives from divided differences.
    B(1) = -D(1);
    B(n) = -D(n - 1);
    C(1) = 0.0;
    C(n) = 0.0;
    if (n > 3) {
        C(1) = C(3) / (X(4) - X(2)) - C(2) / (X(3) - X(1));
        C(n) = C(n - 1) / (X(n) - X(n - 2)) - C(n - 2) / (X(n - 1) - X(n - 3));
        C(1) = C(1) * D(1) * D(1) / (X(4) - X(1));
        C(n) = -C(n) * D(n - 1) * D(n - 1) / (X(n) - X(n - 3));
    }
    for (int i = 2; i <= n; ++i) {
        const double t = D(i - 1) / B(i - 1);
        B(i) = B(i) - t * D(i - 1);
        C(i) = C(i) - t * C(i - 1);
    }
    C(n) = C(n) / B(n);
    for (int i = n - 1; i >= 1; --i) C(i) = (C(i) - D(i) * C(i + 1)) / B(i);

    B(n) = (Y(n) - Y(n - 1)) / D(n - 1) + D(n - 1) * (C(n - 1) + 2.0 * C(n));
    for (int i = 1; i <= n - 1; ++i) {
        B(i) = (Y(i + 1) - Y(i)) / D(i) - D(i) * (C(i + 1) + 2.0 * C(i));
        D(i) = (C(i + 1) - C(i)) / D(i);
        C(i) = 3.0 * C(i);
    }
    C(n) = 3.0 * C(n);
    D(n) = D(n - 1);
}

double detail::splval_searching(int np, double xv, std::span<const double> xp, std::span<const double> yp,
                                std::span<const double> sb, std::span<const double> sc, std::span<const double> sd,
                                SplineCursor& cursor) {
    auto X = [&](int i) { return xp[i - 1]; };
    if (cursor.ixsave >= np || cursor.ixsave < 1) cursor.ixsave = 1;
    int i = cursor.ixsave;
    // With np = 1 there is no interval to test; the bisection settles on 1.
    if (np >= 2 && X(i) <= xv && xv <= X(i + 1)) {
        // The interval of the last call still holds xv.
    } else if (np >= 2 && (X(i + 1) < xv || xv < X(i))) {
        // The largest i with X(i) <= xv (1 when there is none), which is
        // where the bisection below settles on a rising mesh: bracketed by
        // steps that double away from the last interval, since successive
        // arguments mostly lie close together, then bisected.
        int lo = i, hi = i + 1;
        int step = 1;
        if (X(i + 1) < xv) {
            lo = i + 1;
            hi = lo + step;
            while (hi <= np && X(hi) <= xv) {
                lo = hi;
                step *= 2;
                hi = lo + step;
            }
            hi = std::min(hi, np + 1);
        } else {
            hi = i;
            lo = hi - step;
            while (lo >= 1 && xv < X(lo)) {
                hi = lo;
                step *= 2;
                lo = hi - step;
            }
            lo = std::max(lo, 1);
        }
        while (hi > lo + 1) {
            const int k = (lo + hi) / 2;
            if (xv < X(k))
                hi = k;
            else
                lo = k;
        }
        i = lo;
        cursor.ixsave = i;
    } else {
        cursor.ixsave = 1;
        i = 1;
        int j = np + 1;
        while (j > i + 1) {
            const int k = (i + j) / 2;
            if (xv < X(k)) {
                j = k;
            } else {
                i = k;
                cursor.ixsave = k;
            }
        }
    }
    const double dx = xv - X(i);
    return yp[i - 1] + dx * (sb[i - 1] + dx * (sc[i - 1] + dx * sd[i - 1]));
}

SplineCursor& shared_spline_cursor() {
    thread_local SplineCursor shared;
    return shared;
}

double LIB_SPLVAL(int np, double xv, std::span<const double> xp, std::span<const double> yp,
                  std::span<const double> sb, std::span<const double> sc, std::span<const double> sd) {
    return LIB_SPLVAL(np, xv, xp, yp, sb, sc, sd, shared_spline_cursor());
}

double LIB_SPLINT(int np, std::span<const double> xp, std::span<const double> yp, std::span<const double> sb,
                  std::span<const double> sc, std::span<const double> sd) {
    if (np < 2) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < np - 1; ++i) {
        const double h = xp[i + 1] - xp[i];
        sum += yp[i] * h + h * h * (0.5 * sb[i] + 0.3333333333333333 * sc[i] * h + 0.25 * sd[i] * h * h);
    }
    return sum;
}

}  // namespace numkernels
