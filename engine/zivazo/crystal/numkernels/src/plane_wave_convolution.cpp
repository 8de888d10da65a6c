/*
 * Multiplies functions in a plane-wave basis: a function given by its coefficients pwf acts on a
 * vector through the matrix pwf[n(G_a - G_b)]. One routine applies that matrix, one stores it in
 * full, and one goes the other way, adding products of two vectors into the coefficients. They
 * take the number n from the box's table when it covers the requested indices and otherwise ask
 * the box pair by pair. A negative n means that the pair contributes nothing.
 */
#include "numkernels/plane_wave_convolution.h"

#include "numkernels/complex_product.h"

#include <algorithm>
#include <stdexcept>

namespace numkernels {

namespace {
void check_number(int n, std::size_t size) {
    // A negative n would wrap to a huge size and throw here, so callers must skip negative numbers
    // first.
    if (static_cast<std::size_t>(n) >= size)
        throw std::invalid_argument("plane-wave convolution: index box names a plane wave beyond the function");
}

// The box's table of differences when it holds every index of the ranges.
bool covered(const PlaneWaveBox& box, int i1, int i2, int j1, int j2) {
    // The table is square, so the same bounds serve lookups of (i, j) and of (j, i).
    return box.tabulated > 0 && i1 >= 0 && j1 >= 0 && i2 < box.tabulated && j2 < box.tabulated &&
           box.differences.size() >= static_cast<std::size_t>(box.tabulated) * static_cast<std::size_t>(box.tabulated);
}
}  // namespace

std::vector<int> difference_table(const PlaneWaveBox& box, int count) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    std::vector<int> t(n * n);
    // The first index runs fastest: difference(i, j) sits at i + n * j, the layout the table
    // lookups below depend on.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) t[i + n * j] = box.difference(static_cast<int>(i), static_cast<int>(j));
    return t;
}

void FFT_PLWMAP(const PlaneWaveBox& box, std::span<const cplx> pwf, std::span<const cplx> vin,
                std::span<cplx> vout, std::string_view mode, int i1, int i2, int j1, int j2) {
    // An unknown mode or an empty row range leaves vout untouched, whereas an empty j range still
    // writes zeros to rows i1 to i2.
    if (mode.empty() || (mode[0] != 'R' && mode[0] != 'L') || i2 < i1) return;
    const bool right = mode[0] == 'R';
    if (covered(box, i1, i2, j1, j2)) {
        // The same pairs in the same order, their numbers from the table.
        const std::size_t nt = static_cast<std::size_t>(box.tabulated);
        const int* d = box.differences.data();
        // Mode R needs difference(i, j) and mode L difference(j, i). With nt = 4, i = 1, j = 2, R
        // reads entry 1 + 4 * 2 = 9 and L reads entry 4 * 1 + 2 = 6.
        const std::size_t step = right ? nt : 1, row = right ? 1 : nt;
        for (int i = i1; i <= i2; ++i) {
            cplx sum = 0.0;
            const int* di = d + row * static_cast<std::size_t>(i);
            for (int j = j1; j <= j2; ++j) {
                const int n = di[step * static_cast<std::size_t>(j)];
                if (n < 0) continue;
                check_number(n, pwf.size());
                sum += times(pwf[static_cast<std::size_t>(n)], vin[static_cast<std::size_t>(j)]);
            }
            vout[static_cast<std::size_t>(i)] = sum;
        }
        return;
    }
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

// Multiplying m by a vector gives what FFT_PLWMAP gives over 0 to count - 1, in mode R as it
// stands and in mode L when transposed. m is resized and zeroed first, so skipped pairs stay zero.
void convolution_matrix(const PlaneWaveBox& box, std::span<const cplx> pwf, int count, std::vector<cplx>& m,
                        bool transposed) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    m.assign(n * n, cplx{});
    const bool table = count > 0 && covered(box, 0, count - 1, 0, count - 1);
    const std::size_t nt = static_cast<std::size_t>(box.tabulated);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            // n(G_a - G_b) of the map's pair: (i, j), or (j, i) transposed.
            const std::size_t a = transposed ? j : i, b = transposed ? i : j;
            const int d = table ? box.differences[a + nt * b] : box.difference(static_cast<int>(a), static_cast<int>(b));
            if (d < 0) continue;
            check_number(d, pwf.size());
            m[i + n * j] = pwf[static_cast<std::size_t>(d)];
        }
}

void FFT_PLWMAPP(const PlaneWaveBox& box, std::span<cplx> pwf, std::span<const cplx> vleft,
                 std::span<const cplx> vright, std::string_view mode, int i1, int i2, int j1, int j2) {
    // Mode P adds the products and mode M subtracts them.
    if (mode.empty() || (mode[0] != 'P' && mode[0] != 'M')) return;
    const double sign = mode[0] == 'P' ? 1.0 : -1.0;
    if (covered(box, i1, i2, j1, j2)) {
        const std::size_t nt = static_cast<std::size_t>(box.tabulated);
        for (int i = i1; i <= i2; ++i) {
            const int* di = box.differences.data() + nt * static_cast<std::size_t>(i);
            const cplx left = vleft[static_cast<std::size_t>(i)];
            for (int j = j1; j <= j2; ++j) {
                const int n = di[j];
                if (n < 0) continue;
                check_number(n, pwf.size());
                // Several pairs can share one difference, so the products accumulate. pwf is not
                // cleared here, and the caller sets its starting value. Neither vector is
                // conjugated.
                pwf[static_cast<std::size_t>(n)] += sign * times(left, vright[static_cast<std::size_t>(j)]);
            }
        }
        return;
    }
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
