#include "harmonics/rotation_blocks.h"

#include "kernels/specfun.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace harmonics {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kZero = 1e-10;
}  // namespace

void LIB_POLANG(std::span<const double, 3> v, double& theta, double& phi) {
    theta = 0.0;
    phi = 0.0;
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (r <= kZero) return;
    const double t = std::acos(std::clamp(v[2] / r, -1.0, 1.0));
    if (std::abs(t) <= kZero) return;
    theta = t;
    if (std::abs(v[1] / r) > kZero) {
        // rounding near the xy plane can push the cosine just past 1
        const double c = std::clamp((v[0] / r) / std::sin(t), -1.0, 1.0);
        phi = std::copysign(std::acos(c), v[1]);
    } else {
        phi = v[0] >= 0.0 ? 0.0 : kPi;
    }
}

void LIB_LROTMAT(int l, std::span<const double, 3> axis, double phi, double finv, double frot,
                 std::span<cplx> rotl, int nlm) {
    if (l < 0) return;
    if (rotl.size() < static_cast<std::size_t>(lblock_length(l)) || nlm < lblock_length(l))
        throw std::invalid_argument("LIB_LROTMAT: l-blocked set too short for the moment");
    if (std::abs(frot) <= kZero) {
        for (int m1 = -l; m1 <= l; ++m1)
            for (int m2 = -l; m2 <= l; ++m2) rotl[static_cast<std::size_t>(lblock_index(l, m1, m2))] = m1 == m2 ? 1.0 : 0.0;
        return;
    }
    // The shared kernel is the closed form of exp(-i phi n.L) (with the -z
    // axis as a rotation about -z) and applies the inversion's (-1)^l.
    kernels::LIB_WIGMAT(axis, phi, l, std::abs(finv) > kZero ? 1.0 : 0.0, rotl);
}

void LIB_YROTMAT(std::span<const double, 3> axis, double phi, double finv, double frot, std::span<cplx, 4> usp) {
    const cplx I(0.0, 1.0);
    if (std::abs(frot) <= kZero) {
        usp[0] = 1.0;
        usp[1] = 0.0;
        usp[2] = 0.0;
        usp[3] = 1.0;
        return;
    }
    const double c = std::cos(0.5 * phi), s = std::sin(0.5 * phi);
    if (std::abs(axis[0]) > kZero || std::abs(axis[1]) > kZero) {
        double theta = 0.0, azimuth = 0.0;
        LIB_POLANG(axis, theta, azimuth);
        usp[0] = c - I * s * std::cos(theta);                              // (1,1)
        usp[1] = -I * s * std::sin(theta) * std::exp(I * azimuth);         // (2,1)
        usp[2] = -I * s * std::sin(theta) * std::exp(-I * azimuth);        // (1,2)
        usp[3] = c + I * s * std::cos(theta);                              // (2,2)
    } else {
        const double sign = axis[2] < 0.0 ? -1.0 : 1.0;  // a rotation about -z turns the other way
        usp[0] = std::exp(-I * (0.5 * phi * sign));
        usp[1] = 0.0;
        usp[2] = 0.0;
        usp[3] = std::exp(I * (0.5 * phi * sign));
    }
    if (std::abs(finv) > kZero)
        for (auto& v : usp) v *= I;  // the rotation times the inversion's spin matrix i 1
}

}  // namespace harmonics
