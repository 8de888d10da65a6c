#pragma once
// OPTMAT: the matrix of the gradient ∇_μ between the basis functions of the
// valence panel at one k-point, in spherical components μ = -1, 0, +1
// (component -1 is (x - iy)/√2, 0 is z, +1 is -(x + iy)/√2).  Rows and
// columns are the basis positions of the k-point matrices (from 0); the
// view does not own its storage: the optics task keeps the matrix in its
// velocity array, element (i, j, μ) at i + n (j + n (μ + 1)).

#include <algorithm>
#include <complex>
#include <cstddef>
#include <span>

namespace floquet {

using cplx = std::complex<double>;

struct MomentumMatrix {
    int n = 0;
    std::span<cplx> data;

    cplx& operator()(int i, int j, int mu) const {
        return data[static_cast<std::size_t>(i) +
                    static_cast<std::size_t>(n) * (static_cast<std::size_t>(j) + static_cast<std::size_t>(n) * static_cast<std::size_t>(mu + 1))];
    }
    void clear() const { std::fill(data.begin(), data.end(), cplx{}); }
};

// √(4π/3): the factor of the spherical components of the unit vector in
// the l = 1 harmonics, r̂_μ = √(4π/3) Y_1μ.
inline constexpr double kSqrt4PiOver3 = 2.046653415892977;

}  // namespace floquet
