#pragma once
// The spherical component my (-1, 0, +1) of a real vector p, as the
// displacement gradient of exp(i p.r) carries it: h on the ket side; the
// bra side takes g = conj h.

#include <complex>
#include <numbers>

#include "lrt_kernel/band_coefficients.h"

namespace lrt_kernel::detail {

inline cplx h_component(int my, const Vec3& p) {
    const double r2 = std::numbers::sqrt2;
    if (my == 1) return -cplx(p[0], p[1]) / r2;
    if (my == -1) return cplx(p[0], -p[1]) / r2;
    return p[2];
}

}  // namespace lrt_kernel::detail
