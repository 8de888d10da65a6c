#pragma once
// Convolutions of plane-wave expansions over the engine's plane-wave list,
// finding the plane-wave number of a difference vector through the index box
// of the plane-wave set-up (no Fourier transform).

#include <array>
#include <complex>
#include <span>
#include <string_view>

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
    int difference(int i, int j) const;
    // Number of the vector with coordinates d, or -1 when it is not in the list.
    int number(long d1, long d2, long d3) const;
};

// mode 'R': vout(i) = sum_j pwf(n(G_i - G_j)) vin(j); 'L': pwf(n(G_j - G_i)).
// vout(i1..i2) is cleared first; pairs whose difference is absent add
// nothing.  Only the first character of mode counts; any other code, or
// i2 < i1, leaves vout untouched.  All arrays are indexed by plane-wave number.
void FFT_PLWMAP(const PlaneWaveBox& box, std::span<const cplx> pwf, std::span<const cplx> vin,
                std::span<cplx> vout, std::string_view mode, int i1, int i2, int j1, int j2);

// mode 'P': pwf(n(G_j - G_i)) += vleft(i) vright(j); 'M': -= (no conjugation).
void FFT_PLWMAPP(const PlaneWaveBox& box, std::span<cplx> pwf, std::span<const cplx> vleft,
                 std::span<const cplx> vright, std::string_view mode, int i1, int i2, int j1, int j2);

}  // namespace numkernels
