/*
 * Differentiates a complex function on the radial mesh r_i = b (exp(i h) - 1), i = 0 to n. Finite
 * differences give the derivative by the index, and dividing by dr/di = h (r_i + b) turns it into
 * the derivative by r.
 */
#include "numkernels/radial_derivative.h"

#include "engine/run_stop.h"

#include <cmath>
#include <cstddef>

namespace numkernels {

// n is the last index, not the number of points. fp must not overlap f, because later points still
// read earlier values of f.
void DRSUB(std::span<const std::complex<double>> f, std::span<std::complex<double>> fp, int n, double h,
           std::span<const double> r) {
    // The forward formula at i = 1 reads up to f[7].
    if (n < 7) engine::TERMINATE("<DRSUB> # of rad.points is too small");
    const auto count = static_cast<std::size_t>(n) + 1;
    if (f.size() < count || fp.size() < count || r.size() < count)
        engine::TERMINATE("<DRSUB> radial arrays are shorter than the mesh");
    // A step that is not positive (or a last radius that is not) makes no
    // mesh of this form: the scale b would be infinite or negative.
    if (!(h > 0.0) || !(r[count - 1] > 0.0))
        engine::stop_in("DRSUB", {"The radial mesh has step " + std::to_string(h) + " and last radius " +
                                  std::to_string(r[count - 1]) + "; both must be positive."},
                        "<DRSUB> radial mesh step is not positive");
    // Solves r_n = b (exp(n h) - 1) for b.
    const double b = r[count - 1] / (std::exp(n * h) - 1.0);
    auto F = [&](int i) { return f[static_cast<std::size_t>(i)]; };

    for (int i = 0; i <= n; ++i) {
        std::complex<double> d;
        if (i < 2) {
            d = -2.45 * F(i) + 6.0 * F(i + 1) - 7.5 * F(i + 2) + 6.666666666666667 * F(i + 3) -
                3.75 * F(i + 4) + 1.2 * F(i + 5) - F(i + 6) / 6.0;
        } else if (i <= n - 2) {
            // For F(i) = i this gives (8 * 2 - 4) / 12 = 1. The last two points lack a neighbour
            // on the right and use one-sided forms.
            d = (8.0 * (F(i + 1) - F(i - 1)) + F(i - 2) - F(i + 2)) / 12.0;
        } else if (i == n - 1) {
            d = (3.0 * F(i + 1) + 10.0 * F(i) - 18.0 * F(i - 1) + 6.0 * F(i - 2) - F(i - 3)) / 12.0;
        } else {
            d = (25.0 * F(i) - 48.0 * F(i - 1) + 36.0 * F(i - 2) - 16.0 * F(i - 3) + 3.0 * F(i - 4)) / 12.0;
        }
        fp[static_cast<std::size_t>(i)] = d / (h * (r[static_cast<std::size_t>(i)] + b));
    }
}

}  // namespace numkernels
