/*
 * Sums over pairs of plane waves directly, looking up the number of each difference vector in the
 * box. One routine applies a function to a vector, the other accumulates the product of two
 * vectors into a function.
 */
#include "numkernels/plane_wave_convolution.h"

#include <stdexcept>

namespace numkernels {

namespace {
void check_number(int n, std::size_t size) {
    // A negative n would wrap to a huge value and throw, so callers skip absent differences first.
    if (static_cast<std::size_t>(n) >= size)
        throw std::invalid_argument("plane-wave convolution: index box names a plane wave beyond the function");
}
}  // namespace

void FFT_PLWMAP(const PlaneWaveBox& box, std::span<const cplx> pwf, std::span<const cplx> vin,
                std::span<cplx> vout, std::string_view mode, int i1, int i2, int j1, int j2) {
    if (mode.empty() || (mode[0] != 'R' && mode[0] != 'L') || i2 < i1) return;
    const bool right = mode[0] == 'R';
    for (int i = i1; i <= i2; ++i) {
        cplx sum = 0.0;
        for (int j = j1; j <= j2; ++j) {
            const int n = right ? box.difference(i, j) : box.difference(j, i);
            if (n < 0) continue;
            check_number(n, pwf.size());
            sum += pwf[n] * vin[j];
        }
        // Written while later rows still read vin, so the two must not overlap; an empty j range
        // stores zero.
        vout[i] = sum;
    }
}

void FFT_PLWMAPP(const PlaneWaveBox& box, std::span<cplx> pwf, std::span<const cplx> vleft,
                 std::span<const cplx> vright, std::string_view mode, int i1, int i2, int j1, int j2) {
    if (mode.empty() || (mode[0] != 'P' && mode[0] != 'M')) return;
    const double sign = mode[0] == 'P' ? 1.0 : -1.0;
    for (int i = i1; i <= i2; ++i) {
        for (int j = j1; j <= j2; ++j) {
            const int n = box.difference(j, i);
            if (n < 0) continue;
            check_number(n, pwf.size());
            // Adds to what pwf already holds, so the caller clears it before a fresh sum.
            pwf[n] += sign * (vleft[i] * vright[j]);
        }
    }
}

}  // namespace numkernels
