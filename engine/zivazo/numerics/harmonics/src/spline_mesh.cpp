/*
 * Fits cubic splines through tabulated points and evaluates them, with derivatives, on other
 * points. Both the one-shot routines and the SplineFit class check the mesh, solve a tridiagonal
 * system for the second derivatives at the nodes, and then locate the interval for each requested
 * point. Refused meshes and points outside the mesh are reported as numbered lines on the output,
 * while arrays that are too short throw. The complex version runs the real fit twice, once per
 * part.
 */
#include "harmonics/spline_mesh.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace harmonics {

namespace {

void report(int number, std::initializer_list<double> values) {
    std::string line = " *** SUBROUTINE SPLIN3 ERROR NO " + std::to_string(number) + " ***";
    for (double v : values) line += ' ' + kernels::list_directed_real(v);
    engine::write_line(line);
}

// Second derivatives at the nodes: the interior equations of the spline with
// the two end values eliminated through their linear extrapolation.
bool second_derivatives(std::span<const double> x, std::span<const double> y, std::vector<double>& m) {
    const std::size_t n = x.size();
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) h[i] = x[i + 1] - x[i];
    const std::size_t k = n - 2;  // unknowns m[1..n-2]
    std::vector<double> lo(k, 0.0), di(k, 0.0), up(k, 0.0), rhs(k, 0.0);
    for (std::size_t r = 0; r < k; ++r) {
        const std::size_t i = r + 1;
        lo[r] = h[i - 1];
        di[r] = 2.0 * (h[i - 1] + h[i]);
        up[r] = h[i];
        rhs[r] = 6.0 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    // m0 = m1 + (h0/h1)(m1 - m2);  m(n-1) = m(n-2) + (h(n-2)/h(n-3))(m(n-2) - m(n-3))
    const double a = h[0] / h[1];
    di[0] += lo[0] * (1.0 + a);
    up[0] -= lo[0] * a;
    lo[0] = 0.0;
    const double b = h[n - 2] / h[n - 3];
    di[k - 1] += up[k - 1] * (1.0 + b);
    lo[k - 1] -= up[k - 1] * b;
    up[k - 1] = 0.0;
    // tridiagonal elimination
    for (std::size_t r = 1; r < k; ++r) {
        if (di[r - 1] == 0.0) return false;
        const double f = lo[r] / di[r - 1];
        di[r] -= f * up[r - 1];
        rhs[r] -= f * rhs[r - 1];
    }
    if (di[k - 1] == 0.0) return false;
    m.assign(n, 0.0);
    m[k] = rhs[k - 1] / di[k - 1];
    // The decrement in the condition makes r run from k-2 down to 0 without an unsigned wrap. Row
    // r belongs to node r+1, hence the shifted index of m.
    for (std::size_t r = k - 1; r-- > 0;) m[r + 1] = (rhs[r] - up[r] * m[r + 2]) / di[r];
    m[0] = m[1] + a * (m[1] - m[2]);
    m[n - 1] = m[n - 2] + b * (m[n - 2] - m[n - 3]);
    return true;
}

struct Value {
    double y, d1, d2;
};

Value evaluate(std::span<const double> x, std::span<const double> y, const std::vector<double>& m, std::size_t i, double t) {
    // A and B are the linear weights of the two nodes and sum to 1. At t = x[i], A=1 and B=0, so
    // the cubic terms vanish and y[i] comes back.
    const double h = x[i + 1] - x[i], A = (x[i + 1] - t) / h, B = (t - x[i]) / h;
    Value v{};
    v.y = A * y[i] + B * y[i + 1] + ((A * A * A - A) * m[i] + (B * B * B - B) * m[i + 1]) * h * h / 6.0;
    v.d1 = (y[i + 1] - y[i]) / h - (3.0 * A * A - 1.0) / 6.0 * h * m[i] + (3.0 * B * B - 1.0) / 6.0 * h * m[i + 1];
    v.d2 = A * m[i] + B * m[i + 1];
    return v;
}

bool refused_mesh(std::span<const double> x) {
    const std::size_t n = x.size();
    if (n < 4) {
        report(1, {});
        return true;
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!(x[i + 1] > x[i])) {
            report(2, {x[i], x[i + 1]});
            return true;
        }
    return false;
}

// The interval of the mesh that serves t, or false (after the report) for
// a point outside the mesh.
bool interval_of(std::span<const double> x, double t, std::size_t& i) {
    const std::size_t n = x.size();
    // Points up to 1e-10 beyond either end are accepted and served by the outermost interval.
    // Farther out, error 3 means above the mesh and 4 below.
    if (t > x[n - 1] + 1e-10 || t < x[0] - 1e-10) {
        report(t > x[n - 1] ? 3 : 4, {t});
        return false;
    }
    // A point on an inner node takes the interval to its right: with nodes 0, 1, 2, 3, t=1 gives
    // i=1. The last node has none to its right, so t=3 is clamped from 3 to 2.
    const auto it = std::upper_bound(x.begin(), x.end(), t);
    i = it == x.begin() ? 0 : static_cast<std::size_t>(it - x.begin()) - 1;
    i = std::min(i, n - 2);
    return true;
}

// SPLIN3 that tells whether it fitted: false when it refused the input
// mesh (errors 1 and 2), after reporting it, with nothing written.
bool fit_and_evaluate(std::span<const double> x, std::span<const double> y, std::span<double> d1, std::span<double> d2,
                      std::span<const double> xo, std::span<double> yo, std::span<double> do1, std::span<double> do2) {
    const std::size_t n = x.size();
    if (y.size() < n || d1.size() < n || d2.size() < n || yo.size() < xo.size() || do1.size() < xo.size() ||
        do2.size() < xo.size())
        throw std::invalid_argument("SPLIN3: arrays shorter than the meshes");
    if (refused_mesh(x)) return false;
    std::vector<double> m;
    if (!second_derivatives(x, y, m)) {
        // A singular system shares error number 2 with a mesh that does not increase; here the two
        // values are the mesh ends.
        report(2, {x[0], x[n - 1]});
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Value v = evaluate(x, y, m, i + 1 < n ? i : n - 2, x[i]);
        d1[i] = v.d1;
        d2[i] = m[i];
    }
    for (std::size_t j = 0; j < xo.size(); ++j) {
        std::size_t i = 0;
        if (!interval_of(x, xo[j], i)) {
            // A point outside the mesh yields zeros and a report but does not make the fit fail;
            // the result is still true.
            yo[j] = do1[j] = do2[j] = 0.0;
            continue;
        }
        const Value v = evaluate(x, y, m, i, xo[j]);
        yo[j] = v.y;
        do1[j] = v.d1;
        do2[j] = v.d2;
    }
    return true;
}

}  // namespace

// The status is dropped, so a refused mesh shows only in the reported line and in output arrays
// that keep their old contents.
void SPLIN3(std::span<const double> x, std::span<const double> y, std::span<double> d1, std::span<double> d2,
            std::span<const double> xo, std::span<double> yo, std::span<double> do1, std::span<double> do2) {
    fit_and_evaluate(x, y, d1, d2, xo, yo, do1, do2);
}

// Keeps its own copies of the nodes and values, with y cut to the length of x, so the caller's
// arrays need not outlive the object. After a refused mesh or a singular system m_ is empty.
SplineFit::SplineFit(std::span<const double> x, std::span<const double> y) : x_(x.begin(), x.end()) {
    if (y.size() < x.size()) throw std::invalid_argument("SPLIN3: arrays shorter than the meshes");
    y_.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(x.size()));
    if (refused_mesh(x_)) return;
    if (!second_derivatives(x_, y_, m_)) {
        report(2, {x_.front(), x_.back()});
        m_.clear();
    }
}

void SplineFit::values(std::span<const double> xo, std::span<double> yo) const {
    if (yo.size() < xo.size()) throw std::invalid_argument("SPLIN3: arrays shorter than the meshes");
    // An object without a fit leaves yo as it was, whereas a single point outside the mesh sets
    // its entry to zero.
    if (!fitted()) return;
    for (std::size_t j = 0; j < xo.size(); ++j) {
        std::size_t i = 0;
        yo[j] = interval_of(x_, xo[j], i) ? evaluate(x_, y_, m_, i, xo[j]).y : 0.0;
    }
}

void LIB_SPLMESH(std::span<const double> x1, std::span<const cplx> f1, std::span<const double> x2, std::span<cplx> f2) {
    const std::size_t n1 = x1.size(), n2 = x2.size();
    if (n2 == 0) return;
    if (f1.size() < n1 || f2.size() < n2) throw std::invalid_argument("LIB_SPLMESH: arrays shorter than the meshes");
    // d1, d2, od1 and od2 are scratch: the second fit overwrites them, and the derivatives are not
    // returned.
    std::vector<double> re(n1), im(n1), d1(n1), d2(n1), ore(n2), oim(n2), od1(n2), od2(n2);
    for (std::size_t i = 0; i < n1; ++i) re[i] = f1[i].real(), im[i] = f1[i].imag();
    // Both parts are fitted (a refused mesh is reported once per part); a
    // refused fit writes nothing, and f2 keeps what it held.
    const bool real_fitted = fit_and_evaluate(x1, re, d1, d2, x2, ore, od1, od2);
    const bool imag_fitted = fit_and_evaluate(x1, im, d1, d2, x2, oim, od1, od2);
    if (!real_fitted || !imag_fitted) return;
    // Points of x2 outside x1 become zero here, each having been reported twice, once for each
    // part.
    for (std::size_t j = 0; j < n2; ++j) f2[j] = cplx(ore[j], oim[j]);
}

}  // namespace harmonics
