/*
 * Integrates real or complex samples with constant step h into a running integral by passing them
 * to the shared Simpson routines, after one common check of the point count.
 */
#include "numerics/cumulative_simpson.h"

#include "engine/run_stop.h"
#include "radial/quadrature.h"

#include <cstddef>

namespace devuzu6 {

namespace {

// An odd count within both arrays, or the stop.
std::size_t odd_count(int n, std::size_t y_size, std::size_t z_size) {
    // The n < 1 test is needed for negative odd counts as well: -3 % 2 is -1 in C++, so the parity
    // test alone would let -3 through.
    if (n < 1 || n % 2 == 0) {
        engine::write_line(" THE SUBROUTINE QD WORKS ONLY IFNDIM=2*ND+1");
        engine::TERMINATE(" ");
    }
    const auto count = static_cast<std::size_t>(n);
    if (count > y_size || count > z_size)
        engine::TERMINATE("QD: " + std::to_string(n) + " points asked for, the arrays hold fewer.");
    return count;
}

}  // namespace

void QD(double h, std::span<const double> y, std::span<double> z, int n) {
    const std::size_t count = odd_count(n, y.size(), z.size());
    radial::LIB_SIMPSON(h, y.first(count), z.first(count));
}

void CQD(double h, std::span<const std::complex<double>> y, std::span<std::complex<double>> z, int n) {
    const std::size_t count = odd_count(n, y.size(), z.size());
    radial::LIB_CSIMPSON(h, y.first(count), z.first(count));
}

}  // namespace devuzu6
