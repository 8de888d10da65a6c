/*
 * Splits a plane wave into its length and the harmonics of its direction; lengths below 1e-10 are
 * handled apart, because dividing by them would give no usable direction.
 */
#include "plane_wave_harmonics.h"

#include "harmonics/ylm.h"

#include <algorithm>
#include <cmath>

namespace density {

double plane_wave_harmonics(const lattice::Vec3& g, double par, int lmax, std::span<cplx> y) {
    constexpr double TWO_PI = 6.283185307179586;
    const double gx = TWO_PI * g[0] / par, gy = TWO_PI * g[1] / par, gz = TWO_PI * g[2] / par;
    const double gl = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (gl < 1e-10) {
        std::fill(y.begin(), y.end(), cplx{});
        y[0] = Y00;
    } else {
        harmonics::LIB_YLM(gx / gl, gy / gl, gz / gl, lmax, y);
    }
    return gl;
}

}  // namespace density
