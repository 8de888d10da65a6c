/*
 * Two numeric helpers: a complex square root taken through modulus and phase, and the cross
 * product of two 3-vectors.
 */
#include "numlib/helpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace numlib {

void LIB_CPHASE(cplx z, cplx& w) {
    const long double re = z.real();
    const long double im = z.imag();
    const double r = static_cast<double>(std::sqrt(re * re + im * im));
    if (r <= 1e-14) {
        w = 0.0;
        return;
    }
    const double c = std::clamp(z.real() / r, -1.0, 1.0);
    const double s = z.imag() / r;
    // phi runs from 0 to 2*pi, so the root lands in the upper half plane: z = -4 gives r = 4, phi
    // = pi, w = 2i.
    const double phi = s >= 0.0 ? std::acos(c) : 2.0 * std::numbers::pi - std::acos(c);
    w = std::sqrt(r) * std::exp(cplx(0.0, phi / 2.0));
}

void LIB_CROSS(std::span<double, 3> v, std::span<const double, 3> a, std::span<const double, 3> b) {
    // Copied first so that v may share storage with a or b.
    const double a1 = a[0], a2 = a[1], a3 = a[2];
    const double b1 = b[0], b2 = b[1], b3 = b[2];
    v[0] = a2 * b3 - a3 * b2;
    v[1] = a3 * b1 - a1 * b3;
    v[2] = a1 * b2 - a2 * b1;
}

}  // namespace numlib
