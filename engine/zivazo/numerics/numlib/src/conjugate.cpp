/*
 * Minimizes a function of several variables by a quasi-Newton search that takes its derivatives
 * from differences of function values. The approximate second-derivative matrix lives as L D L^T
 * factors packed in the caller's h. Each round solves them for a direction, searches along it,
 * takes a new gradient and revises the factors by two rank-one changes. A round without a usable
 * step switches from forward to central differences for good; one that fails with central
 * differences ends the run.
 */
#include "numlib/conjugate.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace numlib {

namespace {

// Packed factors: column i (0-based) starts at its diagonal.
struct Factors {
    int n;
    std::span<double> h;
    std::size_t diag(int i) const {
        // For n = 4 the columns start at 0, 4, 7 and 9. L(j, i) is an offset from there, so it
        // needs j >= i.
        return static_cast<std::size_t>(i * n - i * (i - 1) / 2);
    }
    double& D(int i) const { return h[diag(i)]; }
    double& L(int j, int i) const { return h[diag(i) + static_cast<std::size_t>(j - i)]; }

    // L D L^T s = rhs.
    void solve(const std::vector<double>& rhs, std::vector<double>& s) const {
        s = rhs;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) s[static_cast<std::size_t>(j)] -= L(j, i) * s[static_cast<std::size_t>(i)];
        for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] /= D(i);
        for (int i = n - 1; i >= 0; --i)
            for (int j = i + 1; j < n; ++j) s[static_cast<std::size_t>(i)] -= L(j, i) * s[static_cast<std::size_t>(j)];
    }

    // The factors of L D L^T + sigma v v^T; a diagonal that would turn
    // non-positive is replaced by the smallest one seen.
    void modify(std::vector<double> v, double sigma, double& pivmin) const {
        // w becomes L^-1 v for the old L, so it must be complete before the loops below change the
        // factors.
        std::vector<double> w = v, beta(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) w[static_cast<std::size_t>(j)] -= L(j, i) * w[static_cast<std::size_t>(i)];
        for (int i = 0; i < n; ++i) {
            const double wi = w[static_cast<std::size_t>(i)];
            double d = D(i) + sigma * wi * wi;
            if (d <= 0.0) d = pivmin;
            const double b = sigma * wi / d;
            beta[static_cast<std::size_t>(i)] = b;
            D(i) = d;
            pivmin = std::min(pivmin, d);
            // Carries what is left of the update to the next diagonals: D = 2, sigma = 1, w = 1
            // gives d = 3, b = 1/3 and sigma = 1 - 3/9 = 2/3.
            sigma -= b * b * d;
        }
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j) {
                // Reduces v with the old L(j, i), so it must come before the line that changes
                // that element.
                v[static_cast<std::size_t>(j)] -= w[static_cast<std::size_t>(i)] * L(j, i);
                L(j, i) += beta[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(j)];
            }
    }
};

std::string number(double v) {
    std::string s = kernels::format_E(v, 15, 7);
    std::replace(s.begin(), s.end(), 'E', 'D');
    return s;
}

void write_vector(const std::string& label, std::span<const double> v) {
    std::string line = " " + label + " = ";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0 && i % 4 == 0) {
            engine::write_line(line);
            line = "     ";
        }
        line += number(v[i]);
    }
    engine::write_line(line);
}

}  // namespace

int conjugate(const std::function<double(std::span<const double>)>& objfun, std::span<double> x, double& f,
              std::span<double> g, std::span<double> h, double decr0, std::span<const double> xscale, double dstep,
              double xacc, int start, int nfmax, int nprint) {
    const int n = static_cast<int>(x.size());
    auto at = [](int i) { return static_cast<std::size_t>(i); };
    if (nprint != 0) engine::write_line(" entry into <conjugate>");
    int iexit = kConjNotPositive;
    const Factors fac{n, h};
    if (start == kConjStartMatrix) {
        // L D L^T of the packed matrix, column by column.
        for (int i = 0; i < n; ++i) {
            // Works in place: earlier columns already hold factors, later ones still the matrix. A
            // non-positive d returns with h partly overwritten and objfun not yet called.
            double d = fac.D(i);
            for (int k = 0; k < i; ++k) d -= fac.L(i, k) * fac.L(i, k) * fac.D(k);
            if (d <= 0.0) return iexit;
            fac.D(i) = d;
            for (int j = i + 1; j < n; ++j) {
                double s = fac.L(j, i);
                for (int k = 0; k < i; ++k) s -= fac.L(j, k) * fac.L(i, k) * fac.D(k);
                fac.L(j, i) = s / d;
            }
        }
    } else if (start != kConjStartFactors) {
        for (int i = 0; i < n; ++i) {
            fac.D(i) = 1.0;
            for (int j = i + 1; j < n; ++j) fac.L(j, i) = 0.0;
        }
    }
    // Checks factors passed in by the caller as well, and gives modify its floor for the
    // diagonals.
    double pivmin = fac.D(0);
    for (int i = 1; i < n; ++i) pivmin = std::min(pivmin, fac.D(i));
    if (pivmin <= 0.0) return iexit;

    const double fentry = f;
    f = objfun(x);
    int ifn = 1, itn = 0;
    // The expected decrease sets the first step length. decr0 = -0.1 with f = 50 gives 5; decr0 =
    // 0 takes f minus its entry value; a result that is not positive becomes 1.
    double decr = decr0 != 0.0 ? decr0 : f - fentry;
    if (decr0 < 0.0) decr = std::abs(decr * f);
    if (decr <= 0.0) decr = 1.0;
    int ndiff = 1;

    std::vector<double> w(at(n)), s(at(n)), gold(at(n)), rhs(at(n)), trial(at(n));
    // Forward differences cost n calls and need f to be the value at x; central ones cost 2 n, but
    // their error shrinks with the square of the step. w is stepped back after each component, so
    // one coordinate is displaced at a time.
    auto gradient = [&] {
        std::copy(x.begin(), x.end(), w.begin());
        for (int i = 0; i < n; ++i) {
            const double step = dstep * xscale[at(i)];
            w[at(i)] += step;
            const double f1 = objfun(w);
            if (ndiff == 1) {
                g[at(i)] = (f1 - f) / step;
                w[at(i)] -= step;
            } else {
                w[at(i)] -= step;
                w[at(i)] -= step;
                const double f2 = objfun(w);
                g[at(i)] = (f1 - f2) / (2.0 * step);
                w[at(i)] += step;
            }
        }
        ifn += ndiff * n;
    };
    // Leaves the point in trial for take to copy into x, so take must run before another try_point
    // overwrites it.
    auto try_point = [&](double alpha) {
        for (int i = 0; i < n; ++i) trial[at(i)] = x[at(i)] + alpha * s[at(i)];
        ++ifn;
        return objfun(trial);
    };
    auto take = [&](double value) {
        std::copy(trial.begin(), trial.end(), x.begin());
        f = value;
    };
    auto finish = [&] {
        if (nprint != 0) {
            engine::write_line(" itn = " + kernels::format_I(itn, 5) + " ifn = " + kernels::format_I(ifn, 5) +
                               " iexit = " + kernels::format_I(iexit, 5));
            engine::write_line(" f = " + number(f));
            write_vector("x", x);
            write_vector("g", g);
        }
        return iexit;
    };

    gradient();
    for (;;) {
        if (ifn >= nfmax) {
            iexit = kConjEvaluations;
            return finish();
        }
        if (nprint != 0 && itn % nprint == 0) {
            engine::write_line(" itn = " + kernels::format_I(itn, 5) + " ifn = " + kernels::format_I(ifn, 5));
            engine::write_line(" f = " + number(f));
            if (nprint > 0) {
                write_vector("x", x);
                write_vector("g", g);
            }
        }
        ++itn;
        for (int i = 0; i < n; ++i) rhs[at(i)] = -g[at(i)];
        fac.solve(rhs, s);
        double z = 0.0, zz = 0.0;
        for (int i = 0; i < n; ++i) {
            z += s[at(i)] * g[at(i)];
            // zz ends as the largest |s(i)| / xscale(i), so a step of alfmin moves no variable by
            // more than xacc in its scale: xacc = 1e-6 and zz = 2 give 5e-7. If s is zero, z is
            // too, and alfmin goes unused.
            if (zz * xscale[at(i)] < std::abs(s[at(i)])) zz = std::abs(s[at(i)]) / xscale[at(i)];
        }
        const double alfmin = xacc / zz;

        // Outcome of the line search: converge (switch to central
        // differences or stop) or update the factors.
        bool update = false;
        const double f0 = f;
        double total = 0.0;
        if (z >= 0.0) {
            iexit = kConjNoDescent;
        } else {
            iexit = kConjConverged;
            // A parabola of slope z that drops by decr has its minimum at -2 decr / z: decr = 5
            // and z = -40 give 0.25.
            double alpha = std::min(1.0, -2.0 * decr / z);
            int state = 0;
            for (;;) {
                if (ifn >= nfmax) {
                    iexit = kConjEvaluations;
                    return finish();
                }
                double f1 = try_point(alpha);
                if (f1 < f) {
                    take(f1);
                    total = alpha;
                    // State 1 marks a step already cut back by interpolation, which is not
                    // extended again.
                    if (state == 1) {
                        update = total >= alfmin;
                        break;
                    }
                    double increment = alpha;
                    for (;;) {
                        if (ifn >= nfmax) {
                            iexit = kConjEvaluations;
                            return finish();
                        }
                        f1 = try_point(total + increment);
                        if (f1 >= f) break;
                        const double before = f;
                        take(f1);
                        // Ends the extension once the newest gain is below 5/7 of the gain before
                        // it: f0 = 10, before = 6, f1 = 4 has gains 4 and 2, and 78 > 72.
                        if (f1 + f0 >= 2.0 * before && 7.0 * f1 + 5.0 * f0 > 12.0 * before) state = 2;
                        total += increment;
                        increment *= 2.0;
                        if (state == 2) break;
                    }
                    update = true;
                    break;
                }
                if (alpha < alfmin) break;
                if (ifn >= nfmax) {
                    iexit = kConjEvaluations;
                    return finish();
                }
                const double f2 = try_point(alpha / 2.0);
                if (f2 < f) {
                    take(f2);
                    total = alpha / 2.0;
                    update = total >= alfmin;
                    break;
                }
                // Minimum of the parabola through f, f2 and f1 at 0, alpha / 2 and alpha, but at
                // least a tenth of alpha / 2. With alpha = 1 and values 1, 1.5 and 4 it is 0.5 *
                // 0.25 = 0.125. Without upward curvature the tenth is used.
                alpha = f + f1 > 2.0 * f2 ? (alpha / 2.0) * std::max(0.1, 1.0 + 0.5 * (f - f1) / (f - 2.0 * f2 + f1))
                                          : (alpha / 2.0) * 0.1;
                state = 1;
            }
        }
        if (!update) {
            // With forward differences the failure may come from gradient error, so the round is
            // repeated with central ones before giving up.
            if (ndiff == 2) return finish();
            ndiff = 2;
            gradient();
            continue;
        }
        std::copy(g.begin(), g.end(), gold.begin());
        gradient();
        if (ifn >= nfmax) {
            iexit = kConjEvaluations;
            return finish();
        }
        decr = f0 - f;
        double a = 0.0;
        for (int i = 0; i < n; ++i) a += s[at(i)] * (g[at(i)] - gold[at(i)]);
        // Without a positive change of slope along s the update could lose positive definiteness,
        // so the factors stay as they are.
        if (a <= 0.0) continue;
        const double alpha = total;
        std::vector<double> v(at(n));
        // Both branches apply the positive sigma first, which cannot lower a diagonal. For a = 3,
        // alpha = 1, z = -1 the first is taken, with t = 1/4.
        if (a + alpha * z > 0.0) {
            const double t = alpha / (a - alpha * z);
            for (int i = 0; i < n; ++i) v[at(i)] = (a * t - 1.0) * gold[at(i)] + g[at(i)];
            fac.modify(v, 1.0 / (a * a * t), pivmin);
            fac.modify(gold, -t, pivmin);
        } else {
            for (int i = 0; i < n; ++i) v[at(i)] = g[at(i)] - gold[at(i)];
            fac.modify(v, 1.0 / (a * alpha), pivmin);
            // The factors gave B s = -gold, so s^T B s = -z and this term is -B s s^T B / (s^T B
            // s).
            fac.modify(gold, 1.0 / z, pivmin);
        }
    }
}

}  // namespace numlib
