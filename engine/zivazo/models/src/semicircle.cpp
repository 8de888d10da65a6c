#include "models/semicircle.h"

namespace models {

std::complex<double> LIB_SEMIHILB(double t, std::complex<double> z) {
    std::complex<double> r = std::sqrt(z * z - 4.0 * t * t);
    // The principal root gives the physical branch in the upper half plane
    // only; below the axis the other root is the one that decays.
    if (z.imag() * r.imag() < 0.0 || (z.imag() == 0.0 && z.real() * r.real() < 0.0)) r = -r;
    return (z - r) / 2.0;
}

}  // namespace models
