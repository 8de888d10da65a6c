#pragma once
// Convolutions of plane-wave expansions over the engine's plane-wave list,
// finding the plane-wave number of a difference vector through the index box
// of the plane-wave set-up (no Fourier transform).

#include <array>
#include <complex>
#include <span>
#include <string_view>
#include <vector>

namespace numkernels {

using cplx = std::complex<double>;

// The plane-wave list and its index box: kvec holds three integer coordinates
// per plane wave (number 0 first); the box runs from lo to hi in each
// coordinate, and indg (N1 N2 N3 entries, first coordinate fastest) holds the
// plane-wave number of each box point, or a negative value when that vector
// is not in the list.  The box must hold every difference the callers combine.
struct PlaneWaveBox {
    std::span<const int> kvec;
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    std::span<const int> indg;

    // Number of G_i - G_j, or -1 when the difference is not in the list.
    int difference(int i, int j) const {
        return number(kvec[3 * i] - kvec[3 * j], kvec[3 * i + 1] - kvec[3 * j + 1], kvec[3 * i + 2] - kvec[3 * j + 2]);
    }
    // Number of the vector with coordinates d, or -1 when it is not in the list.
    // Inline: the pair sums ask for it for every pair of waves.
    int number(long d1, long d2, long d3) const {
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

    // Optional: difference(i, j) of the waves i, j < tabulated, at
    // differences[i + tabulated * j] (see difference_table).  The
    // convolutions below read it for index ranges it covers, where a pass
    // over many bands would otherwise look every pair up in the box again.
    std::span<const int> differences{};
    int tabulated = 0;
};

// difference(i, j) of the box for the waves i, j = 0 .. count-1, i fastest:
// the table a PlaneWaveBox may carry in `differences` (with tabulated = count).
std::vector<int> difference_table(const PlaneWaveBox& box, int count);

// mode 'R': vout(i) = sum_j pwf(n(G_i - G_j)) vin(j); 'L': pwf(n(G_j - G_i)).
// vout(i1..i2) is cleared first; pairs whose difference is absent add
// nothing.  Only the first character of mode counts; any other code, or
// i2 < i1, leaves vout untouched.  All arrays are indexed by plane-wave number.
void FFT_PLWMAP(const PlaneWaveBox& box, std::span<const cplx> pwf, std::span<const cplx> vin,
                std::span<cplx> vout, std::string_view mode, int i1, int i2, int j1, int j2);

// The 'R' map over the waves 0 .. count-1 as a matrix, column-major:
// m(i + count j) = pwf(n(G_i - G_j)), 0 where the difference is absent;
// with `transposed` the 'L' map's, m(i + count j) = pwf(n(G_j - G_i)).
// FFT_PLWMAP's 'R' is then m vin and its 'L' the transpose of m times vin,
// so one matrix serves many vectors (many bands) as a matrix product.  The
// box's table is read when it covers the waves.
void convolution_matrix(const PlaneWaveBox& box, std::span<const cplx> pwf, int count, std::vector<cplx>& m,
                        bool transposed = false);

// mode 'P': pwf(n(G_j - G_i)) += vleft(i) vright(j); 'M': -= (no conjugation).
void FFT_PLWMAPP(const PlaneWaveBox& box, std::span<cplx> pwf, std::span<const cplx> vleft,
                 std::span<const cplx> vright, std::string_view mode, int i1, int i2, int j1, int j2);

}  // namespace numkernels
