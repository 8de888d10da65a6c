/*
 * Minimises a function of several variables from its values alone, by quasi-Newton descent. Each
 * pass turns the gradient and the inverse-curvature matrix H into a direction d, halves the step
 * until f falls enough, and feeds the move s and the gradient change y back into H. Gradients are
 * central differences and cost 2n evaluations each. The point p and its value f advance only with
 * an accepted trial, so x and f belong together on return.
 */
#include "numlib/varmin.h"

#include <cmath>
#include <vector>

namespace numlib {

// Returns 0 when an accepted step stays within eps * xm in every variable or no descent direction
// is left, 1 when the evaluations run out between steps, 2 when no trial lowers f enough. Each
// xm[i] must be positive: it scales the difference step, the starting matrix and the convergence
// test.
int LIB_VARMIN(const std::function<double(std::span<const double>)>& funct, std::span<double> x, double& f,
               std::span<const double> xm, double dfn, double hh, double eps, int maxfn) {
    const std::size_t n = x.size();
    int calls = 0;
    auto eval = [&](std::span<const double> p) {
        ++calls;
        return funct(p);
    };
    std::vector<double> p(x.begin(), x.end()), g(n), gnew(n), d(n), trial(n), s(n), y(n);
    auto gradient = [&](const std::vector<double>& at, std::vector<double>& grad) {
        std::vector<double> q = at;
        for (std::size_t i = 0; i < n; ++i) {
            const double h = hh * xm[i];
            q[i] = at[i] + h;
            const double fp = eval(q);
            q[i] = at[i] - h;
            const double fm = eval(q);
            q[i] = at[i];
            grad[i] = (fp - fm) / (2.0 * h);
        }
    };
    f = eval(p);
    gradient(p, g);
    // Inverse curvature, starting from the scaled unit matrix.
    std::vector<double> H(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) H[i + n * i] = xm[i] * xm[i];
    double first = dfn < 0.0 ? std::abs(dfn * f) : 0.0;
    int status = 1;
    while (calls < maxfn) {
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = 0.0;
            for (std::size_t j = 0; j < n; ++j) d[i] -= H[i + n * j] * g[j];
        }
        double slope = 0.0;
        for (std::size_t i = 0; i < n; ++i) slope += d[i] * g[i];
        if (slope >= 0.0) {  // not a descent direction: restart from the scaled unit matrix
            std::fill(H.begin(), H.end(), 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                H[i + n * i] = xm[i] * xm[i];
                d[i] = -H[i + n * i] * g[i];
            }
            slope = 0.0;
            for (std::size_t i = 0; i < n; ++i) slope += d[i] * g[i];
            if (slope >= 0.0) {
                status = 0;
                break;
            }
        }
        double step = 1.0;
        if (first > 0.0) {  // the first step aims at the reduction asked for
            // A quadratic with its minimum at step t falls by -slope * t / 2, hence t = 2 first /
            // -slope. With f = 24.2 and dfn = -0.5, first is 12.1, and a slope of -100 gives a
            // step of 0.242.
            step = std::min(1.0, 2.0 * first / -slope);
            first = 0.0;
        }
        double fnew = f;
        bool lowered = false;
        for (int k = 0; k < 40 && calls < maxfn; ++k) {
            for (std::size_t i = 0; i < n; ++i) trial[i] = p[i] + step * d[i];
            fnew = eval(trial);
            // The slope is negative here, so a trial must fall below f by a small share of the
            // predicted drop; merely matching f is not enough.
            if (fnew <= f + 1e-4 * step * slope) {
                lowered = true;
                break;
            }
            step *= 0.5;
        }
        if (!lowered) {
            status = 2;
            break;
        }
        bool small = true;
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = trial[i] - p[i];
            if (std::abs(s[i]) > eps * xm[i]) small = false;
        }
        p = trial;
        f = fnew;
        if (small) {
            status = 0;
            break;
        }
        gradient(p, gnew);
        double sy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = gnew[i] - g[i];
            sy += s[i] * y[i];
        }
        g = gnew;
        // The update keeps H positive definite only for sy > 0. Otherwise H stays as it was, while
        // p, f and g have already moved to the new point.
        if (sy <= 0.0) continue;
        // BFGS update of the inverse curvature.
        std::vector<double> hy(n, 0.0);
        double yhy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) hy[i] += H[i + n * j] * y[j];
            yhy += y[i] * hy[i];
        }
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                H[i + n * j] += (1.0 + yhy / sy) * s[i] * s[j] / sy - (hy[i] * s[j] + s[i] * hy[j]) / sy;
    }
    for (std::size_t i = 0; i < n; ++i) x[i] = p[i];
    return status;
}

}  // namespace numlib
