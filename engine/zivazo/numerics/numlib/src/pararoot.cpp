/*
 * Puts a parabola through three points and returns its two roots as real and imaginary parts, or
 * the root of a straight line when two abscissae coincide or the curvature vanishes. A root that
 * does not exist is reported as 1e10 with zero imaginary part.
 */
#include "numlib/roots.h"

#include "engine/run_stop.h"

#include <cmath>
#include <complex>

namespace numlib {

namespace {
constexpr double kClose = 1e-10;
constexpr double kMissingRoot = 1e10;
}  // namespace

void LIB_PARAROOT(double y1, double y2, double y3, double x1, double x2, double x3, double& r1re,
                  double& r1im, double& r2re, double& r2im) {
    double a = 0.0, b = 0.0, c = 0.0;
    const bool apart12 = std::abs(x1 - x2) > kClose;
    const bool apart13 = std::abs(x1 - x3) > kClose;
    const bool apart23 = std::abs(x2 - x3) > kClose;
    if (apart12 && apart13 && apart23) {
        const double d1 = (x1 - x2) * (x1 - x3);
        const double d2 = (x2 - x1) * (x2 - x3);
        const double d3 = (x3 - x1) * (x3 - x2);
        a = y1 / d1 + y2 / d2 + y3 / d3;
        b = -(y1 * (x2 + x3) / d1 + y2 * (x1 + x3) / d2 + y3 * (x1 + x2) / d3);
        c = y1 * x2 * x3 / d1 + y2 * x1 * x3 / d2 + y3 * x1 * x2 / d3;
    } else if (std::abs(x1 - x2) <= kClose) {
        // This line is scaled by x1 - x3, which leaves the root -c / b unchanged.
        b = y1 - y3;
        c = x1 * y3 - x3 * y1;
    } else if (std::abs(x1 - x3) <= kClose) {
        b = y2 - y3;
        c = x2 * y3 - x3 * y2;
    } else if (std::abs(x2 - x3) <= kClose) {
        b = y1 - y2;
        c = x1 * y2 - x2 * y1;
    } else {
        // Reached only if a difference is NaN, since it then fails both the > and the <= tests.
        engine::TERMINATE("<LIB_PARAROOT>:: Degeneracy");
    }

    if (std::abs(a) >= kClose) {
        const std::complex<double> s = std::sqrt(std::complex<double>(b * b - 4.0 * a * c, 0.0));
        const std::complex<double> root1 = (-b + s) / (2.0 * a);
        const std::complex<double> root2 = (-b - s) / (2.0 * a);
        r1re = root1.real();
        r1im = root1.imag();
        r2re = root2.real();
        r2im = root2.imag();
        return;
    }
    // The threshold on b guards the division when the line is nearly flat.
    r1re = std::abs(b) >= kClose ? -c / b : kMissingRoot;
    r1im = 0.0;
    r2re = kMissingRoot;
    r2im = 0.0;
}

}  // namespace numlib
