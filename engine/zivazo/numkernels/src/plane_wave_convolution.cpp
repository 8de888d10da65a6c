#include "numkernels/plane_wave_convolution.h"

#include <stdexcept>

namespace numkernels {

int PlaneWaveBox::difference(int i, int j) const {
    return number(kvec[3 * i] - kvec[3 * j], kvec[3 * i + 1] - kvec[3 * j + 1], kvec[3 * i + 2] - kvec[3 * j + 2]);
}

int PlaneWaveBox::number(long d1, long d2, long d3) const {
    const long n1 = hi[0] - lo[0] + 1;
    const long n2 = hi[1] - lo[1] + 1;
    const long n3 = hi[2] - lo[2] + 1;
    // A vector outside the box is not in the list: tested coordinate by
    // coordinate, since one that leaves the box along one axis would land
    // on another point of the box through the linear index alone.
    if (d1 < lo[0] || d1 > hi[0] || d2 < lo[1] || d2 > hi[1] || d3 < lo[2] || d3 > hi[2]) return -1;
    const long p = (d1 - lo[0]) + (d2 - lo[1]) * n1 + (d3 - lo[2]) * n1 * n2;
    if (p < 0 || p >= n1 * n2 * n3 || p >= static_cast<long>(indg.size())) return -1;
    return indg[static_cast<std::size_t>(p)] >= 0 ? indg[static_cast<std::size_t>(p)] : -1;
}

namespace {
void check_number(int n, std::size_t size) {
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
            pwf[n] += sign * (vleft[i] * vright[j]);
        }
    }
}

}  // namespace numkernels
