/*
 * Computes spherical Bessel functions and their derivatives for real or complex arguments through
 * one template, which picks its method by the size of the argument. The LIB_ entry points check
 * the order before calling it, while the spherical_bessel_kernel overloads go straight to it.
 * Callers supply spans with room for lmax + 1 values.
 */
#include "numkernels/spherical_bessel.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/run_stop.h"

namespace numkernels {

namespace {

using cplx = std::complex<double>;

void check_lmax(int lmax, const char* routine) {
    if (lmax > kMaxBesselOrder) engine::TERMINATE(std::string("<") + routine + "> LMAX>26 DOES NOT WORK");
}

double mag(double x) { return std::abs(x); }
double mag(cplx z) { return std::abs(z); }
cplx csqrt_or(cplx s) { return std::sqrt(s); }
double csqrt_or(double s) { return std::sqrt(s); }

// The kernel of the spherical Bessel functions j_l, j'_l for l = 0..lmax:
// closed forms with upward recursion above |z| = 10, Miller's downward
// recursion normalised by sum (2l+1) j_l^2 = 1 from 1e-8 to 10, limits below.
template <class T>
void bessel_kernel(T z, std::span<T> j, std::span<T> dj, int lmax) {
    if (mag(z) > 10.0) {
        j[0] = std::sin(z) / z;
        dj[0] = (std::cos(z) - j[0]) / z;
        if (lmax >= 1) {
            j[1] = -dj[0];
            dj[1] = j[0] - 2.0 * j[1] / z;
        }
        for (int l = 1; l <= lmax - 1; ++l) j[l + 1] = static_cast<double>(2 * l + 1) / z * j[l] - j[l - 1];
        // Each derivative uses the function one order lower, so j must be complete first.
        for (int l = 2; l <= lmax; ++l) dj[l] = j[l - 1] - static_cast<double>(l + 1) / z * j[l];
        return;
    }
    // Orders that the branches below do not reach keep these zeros.
    for (int l = 0; l <= lmax; ++l) j[l] = dj[l] = T(0.0);
    if (mag(z) < 1e-8) {
        j[0] = T(1.0);
        // Near zero j_1 behaves as z/3, so its slope is the only derivative that does not vanish.
        if (lmax >= 1) dj[1] = T(1.0 / 3.0);
        return;
    }
    // |z| = 1 makes log10|z| vanish; the argument is scaled (its direction
    // kept) in a local copy, never in the caller's variable.
    if (mag(z) == 1.0) z *= 1.000001;
    // Starting order for the downward pass: |z| = 0.05 gives 18. For |z| above 1 the logarithm is
    // positive and the quotient negative, so the maximum order is used.
    int m = static_cast<int>(std::trunc(-24.0 / std::log10(mag(z))));
    if (m < 1 || m > kMaxBesselOrder) m = kMaxBesselOrder;
    auto series = [&](int l) {
        T p(1.0);
        for (int k = 0; k < l; ++k) p *= z;
        return p / double_factorial(2 * l + 1) * (1.0 - (z * z / 2.0) / static_cast<double>(2 * l + 3));
    };
    while (m > 1 && series(m) == T(0.0)) --m;
    // Two spare slots let the first downward step read u[m + 1], which stays zero when m is the
    // maximum.
    std::array<T, kMaxBesselOrder + 2> u{};
    u[static_cast<std::size_t>(m)] = series(m);
    u[static_cast<std::size_t>(m - 1)] = series(m - 1);
    for (int l = m - 1; l >= 1; --l)
        u[static_cast<std::size_t>(l - 1)] =
            static_cast<double>(2 * l + 1) / z * u[static_cast<std::size_t>(l)] - u[static_cast<std::size_t>(l + 1)];
    T s(0.0);
    for (int l = 0; l <= m; ++l) s += static_cast<double>(2 * l + 1) * u[static_cast<std::size_t>(l)] * u[static_cast<std::size_t>(l)];
    // The recursion fixes the values only up to a common factor, which this root removes.
    const T root = csqrt_or(s);
    // Orders above m are too small to be seeded and remain zero.
    const int top = std::min(lmax, m);
    for (int l = 0; l <= top; ++l) j[l] = u[static_cast<std::size_t>(l)] / root;
    // Order 0 has no lower neighbour for the recurrence, so its derivative comes from the closed
    // form.
    dj[0] = (std::cos(z) - std::sin(z) / z) / z;
    for (int l = 1; l <= top; ++l) dj[l] = j[l - 1] - static_cast<double>(l + 1) / z * j[l];
}

}  // namespace

// Multiplies every second integer down from n: 7 gives 7 * 5 * 3 = 105, and n <= 1 gives 1. The
// product is a double because 35!! already exceeds 64 bits.
double double_factorial(int n) {
    double p = 1.0;
    for (int k = n; k > 1; k -= 2) p *= k;
    return p;
}

void spherical_bessel_kernel(double x, std::span<double> j, std::span<double> dj, int lmax) {
    bessel_kernel<double>(x, j, dj, lmax);
}

void spherical_bessel_kernel(cplx z, std::span<cplx> j, std::span<cplx> dj, int lmax) {
    bessel_kernel<cplx>(z, j, dj, lmax);
}

void LIB_BESSC(cplx z, std::span<cplx> j, std::span<cplx> dj, int lmax) {
    check_lmax(lmax, "LIB_BESSC");
    // Orders above 20 only print this notice; the calculation still goes ahead.
    if (lmax > 20) engine::write_line(" LMAX EXCEEDED 20 IN LIB_BESSR FUNCTION");
    bessel_kernel<cplx>(z, j, dj, lmax);
}

void LIB_BESSR(double x, std::span<double> j, std::span<double> dj, int lmax) {
    check_lmax(lmax, "LIB_BESSR");
    if (lmax > 20) engine::write_line(" LMAX EXCEEDED 20 IN BESSR FUNCTION");
    bessel_kernel<double>(x, j, dj, lmax);
}

}  // namespace numkernels
