// Complex spherical harmonics (Condon-Shortley phase), their normalisation,
// the real solid-harmonic polynomials behind them, and the cubic harmonics.
#include <array>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "specfun_support.h"

namespace kernels {

using specfun_detail::pi;
using specfun_detail::require_size;

void LIB_LMCOEF(int lmax, std::span<double> table) {
    if (lmax < 0) return;
    require_size(table, ylm_table_size(lmax), "LIB_LMCOEF");
    for (int l = 0; l <= lmax; ++l) {
        for (int m = -l; m <= l; ++m) {
            const int am = std::abs(m);
            double quotient = 1.0;  // (l-|m|)!/(l+|m|)!
            for (int k = l - am + 1; k <= l + am; ++k) quotient /= k;
            const double sign = (m > 0 && m % 2 != 0) ? -1.0 : 1.0;
            table[ylm_index(l, m)] = sign * std::sqrt((2 * l + 1) / (4.0 * pi) * quotient);
        }
    }
}

namespace {

// R(l,m) = Q(l,|m|) Re((x+iy)^m) and R(l,-m) = Q(l,|m|) Im((x+iy)^m), where
// Q(l,m) = r^l P(l,m)(cos theta) / rho^m is a polynomial in z and r^2.  Q is
// built by the three-term recursion in l at fixed m, which is stable for every
// direction.  Hands emit(m, Q, (x+iy)^m) each column m as it is formed, Q(l,m)
// at Q[l] for m <= l <= lmax.
template <class Emit>
void solid_harmonic_polynomials(double x, double y, double z, int lmax, Emit&& emit) {
    const double r2 = x * x + y * y + z * z;
    // The recursion's column lives on the stack for the orders in use: this
    // runs once per lattice vector and k-point, where a heap block per call
    // costs more than the recursion.
    constexpr int kStackOrders = 32;
    std::array<double, kStackOrders> q_stack;
    std::vector<double> q_heap;
    double* q = q_stack.data();
    if (lmax >= kStackOrders) {
        q_heap.resize(static_cast<std::size_t>(lmax + 1));
        q = q_heap.data();
    }
    std::complex<double> power(1.0, 0.0);  // (x+iy)^m
    double q_diagonal = 1.0;                // Q(m,m) = (2m-1)!!
    for (int m = 0; m <= lmax; ++m) {
        if (m > 0) {
            q_diagonal *= (2 * m - 1);
            power *= std::complex<double>(x, y);
        }
        q[m] = q_diagonal;
        if (m + 1 <= lmax) q[m + 1] = (2 * m + 1) * z * q_diagonal;
        // The integer factors 2l+1, l+m and l-m+1 counted in doubles, which
        // hold them exactly: the values the conversions would give.
        double two_l_1 = 2 * m + 3, l_m = 2 * m + 1, l_m_1 = 2;
        for (int l = m + 1; l < lmax; ++l, two_l_1 += 2.0, l_m += 1.0, l_m_1 += 1.0)
            q[l + 1] = (two_l_1 * z * q[l] - l_m * r2 * q[l - 1]) / l_m_1;
        emit(m, static_cast<const double*>(q), power);
    }
}

}  // namespace

void LIB_RLMPOLY(double x, double y, double z, int lmax, std::span<double> table) {
    if (lmax < 0) return;
    require_size(table, ylm_table_size(lmax), "LIB_RLMPOLY");
    solid_harmonic_polynomials(x, y, z, lmax, [&](int m, const double* q, std::complex<double> power) {
        for (int l = m; l <= lmax; ++l) {
            table[ylm_index(l, m)] = q[l] * power.real();
            if (m > 0) table[ylm_index(l, -m)] = q[l] * power.imag();
        }
    });
}

void LIB_YLMTAB(double x, double y, double z, int lmax, std::span<Complex> table) {
    if (lmax < 0) return;
    require_size(table, ylm_table_size(lmax), "LIB_YLMTAB");
    thread_local std::vector<double> norm;
    thread_local int norm_lmax = -1;
    if (lmax > norm_lmax) {
        norm.assign(static_cast<std::size_t>(ylm_table_size(lmax)), 0.0);
        LIB_LMCOEF(lmax, norm);
        norm_lmax = lmax;
    }
    // Each polynomial R(l,+-m) = Q(l,m) (x+iy)^m is scaled into the table as
    // the recursion forms its column.
    const double* n = norm.data();
    Complex* t = table.data();
    solid_harmonic_polynomials(x, y, z, lmax, [&](int m, const double* q, std::complex<double> power) {
        const double re_power = power.real(), im_power = power.imag();
        if (m == 0) {
            for (int l = 0; l <= lmax; ++l) {
                const int c = ylm_index(l, 0);
                t[c] = n[c] * (q[l] * re_power);
            }
            return;
        }
#if defined(__SSE2__)
        // The pair (re, im) formed at once and scaled by each normalisation:
        // the products of the complex form, the sign of -im taken after the
        // product (which it passes unchanged).
        const __m128d pw = _mm_set_pd(im_power, re_power);
        const __m128d negate_imag = _mm_set_pd(-0.0, 0.0);
        auto* td = reinterpret_cast<double*>(t);
        for (int l = m; l <= lmax; ++l) {
            const int c = ylm_index(l, 0);
            const __m128d re_im = _mm_mul_pd(_mm_set1_pd(q[l]), pw);
            _mm_storeu_pd(td + 2 * (c + m), _mm_mul_pd(_mm_set1_pd(n[c + m]), re_im));
            _mm_storeu_pd(td + 2 * (c - m), _mm_xor_pd(_mm_mul_pd(_mm_set1_pd(n[c - m]), re_im), negate_imag));
        }
#else
        for (int l = m; l <= lmax; ++l) {
            const int c = ylm_index(l, 0);
            const double re = q[l] * re_power, im = q[l] * im_power;
            t[c + m] = n[c + m] * Complex(re, im);
            t[c - m] = n[c - m] * Complex(re, -im);
        }
#endif
    });
}

namespace {

// |Y(l,m)| of the direction with cos theta = t and sin theta = s, from the
// fully normalised associated Legendre functions.  Their recursion neither
// overflows nor needs a table, so any l that fits an int can be evaluated.
double ylm_modulus(int l, int m, double t, double s) {
    double pmm = std::sqrt(1.0 / (4.0 * pi));
    for (int k = 1; k <= m; ++k) pmm *= std::sqrt((2.0 * k + 1.0) / (2.0 * k)) * s;
    if (l == m) return std::abs(pmm);
    double previous = pmm;
    double current = std::sqrt(2.0 * m + 3.0) * t * pmm;
    for (int n = m + 2; n <= l; ++n) {
        const double nn = n, mm = m;
        const double a = std::sqrt((4.0 * nn * nn - 1.0) / (nn * nn - mm * mm));
        const double b = std::sqrt(((nn - 1.0) * (nn - 1.0) - mm * mm) / (4.0 * (nn - 1.0) * (nn - 1.0) - 1.0));
        const double next = a * (t * current - b * previous);
        previous = current;
        current = next;
    }
    return std::abs(current);
}

constexpr double y00 = 0.28209479177387814;  // 1/sqrt(4 pi)

}  // namespace

void LIB_SPHYLMVAL(double l, double m, double x, double y, double z, double& result, int& flag) {
    flag = 1;
    int order = 0, proj = 0;
    if (!real_to_int(l, order) || !real_to_int(m, proj)) return;
    if (order < 0 || proj < -order || proj > order) return;
    flag = 0;
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r <= 1e-10) {
        result = order == 0 ? y00 : 0.0;
        return;
    }
    const double t = z / r;
    const double s = std::sqrt(x * x + y * y) / r;
    result = ylm_modulus(order, std::abs(proj), t, s);
}

void LIB_CUBYLMVAL(double l, double i, double x, double y, double z, double& result, int& flag) {
    const auto& transform = specfun_detail::cubic_transform();
    flag = 1;
    int order = 0, cubic = 0;
    if (!real_to_int(l, order) || !real_to_int(i, cubic)) return;
    if (order < 0 || order > 3 || cubic < 1 || cubic > 2 * order + 1) return;
    flag = 0;
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r <= 1e-10) {
        result = order == 0 ? y00 : 0.0;
        return;
    }
    std::array<Complex, 16> ylm{};
    LIB_YLMTAB(x / r, y / r, z / r, order, ylm);
    double sum = 0.0;
    for (int mm = -order; mm <= order; ++mm)
        sum += (transform[trans_index(cubic, mm, order)] * ylm[ylm_index(order, mm)]).real();
    result = sum;
}

}  // namespace kernels
