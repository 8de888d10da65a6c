/*
 * Solves small dense systems and computes determinants by elimination on column-major storage. The
 * real and complex solvers share one template, which picks row pivots, reduces to a unit upper
 * triangle and substitutes back into b. The determinant works on its own, with column pivots and a
 * running product. Both destroy the matrix they are given.
 */
#include "numlib/dense_solvers.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace numlib {

namespace {

double modulus(double v) { return std::abs(v); }
double modulus(std::complex<double> v) {
    return std::sqrt(v.real() * v.real() + v.imag() * v.imag());
}
double divide(double x, double p) { return x / p; }
// Division by a complex pivot as multiplication by conj(p) / |p|^2.
std::complex<double> divide(std::complex<double> x, std::complex<double> p) {
    // For p = 3 + 4i, m2 is 25 and x is multiplied by 0.12 - 0.16i.
    const double m2 = p.real() * p.real() + p.imag() * p.imag();
    return x * (std::conj(p) / m2);
}

template <typename T>
void simq(std::span<T> a_store, std::span<T> b_store, int n, int& ks) {
    const std::size_t nn = n > 0 ? static_cast<std::size_t>(n) : 0;
    auto A = [&](std::size_t i, std::size_t j) -> T& { return a_store[(i - 1) + (j - 1) * nn]; };
    auto B = [&](std::size_t i) -> T& { return b_store[i - 1]; };
    for (std::size_t j = 1; j <= nn; ++j) {
        std::size_t r = j;
        double biggest = modulus(A(j, j));
        for (std::size_t i = j + 1; i <= nn; ++i) {
            const double mi = modulus(A(i, j));
            if (mi > biggest) {
                biggest = mi;
                r = i;
            }
        }
        // Written as a negation so that a NaN left in biggest also stops here; b is then only
        // partly reduced.
        if (!(biggest > 0.0)) {
            ks = 1;
            return;
        }
        for (std::size_t k = j; k <= nn; ++k) std::swap(A(j, k), A(r, k));
        const T pivot = A(j, j);
        // Scaling the pivot row to a unit diagonal is what lets the back substitution run without
        // divisions.
        for (std::size_t k = j; k <= nn; ++k) A(j, k) = divide(A(j, k), pivot);
        std::swap(B(j), B(r));
        B(j) = divide(B(j), pivot);
        for (std::size_t i = j + 1; i <= nn; ++i) {
            const T f = A(i, j);
            // Column j below the pivot is not read again, so it is left unzeroed.
            for (std::size_t k = j + 1; k <= nn; ++k) A(i, k) -= f * A(j, k);
            B(i) -= B(j) * f;
        }
    }
    ks = 0;
    // Runs from nn - 1 down to 1; B(nn) is already solved by its pivot division.
    for (std::size_t i = nn; i-- > 1;) {
        T s = B(i);
        for (std::size_t k = i + 1; k <= nn; ++k) s -= A(i, k) * B(k);
        B(i) = s;
    }
}

}  // namespace

void LIB_SIMQ(std::span<double> a, std::span<double> b, int n, int& ks) { simq(a, b, n, ks); }

void LIB_CSIMQ(std::span<std::complex<double>> a, std::span<std::complex<double>> b, int n,
               int& ks) {
    simq(a, b, n, ks);
}

void LIB_DET(std::span<double> a_store, int lda, int n, double& det) {
    const std::size_t ld = static_cast<std::size_t>(lda);
    auto A = [&](int i, int j) -> double& {
        return a_store[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld];
    };
    if (n < 1) {
        det = 1.0;  // the empty product
        return;
    }
    double p = 1.0;
    for (int i = 1; i <= n - 1; ++i) {
        int f = i;
        double biggest = std::abs(A(i, i));
        for (int c = i + 1; c <= n; ++c) {
            if (std::abs(A(i, c)) > biggest) {
                biggest = std::abs(A(i, c));
                f = c;
            }
        }
        if (biggest == 0.0) {
            det = 0.0;
            return;
        }
        // Each exchange flips the sign: rows (0, 1) and (1, 0) swap columns once, p becomes -1 and
        // the result is -1.
        if (f != i) {
            for (int r = i; r <= n; ++r) std::swap(A(r, i), A(r, f));
            p = -p;
        }
        p *= A(i, i);
        for (int k = i + 1; k <= n; ++k) {
            const double factor = A(k, i) / A(i, i);
            for (int c = i + 1; c <= n; ++c) A(k, c) -= factor * A(i, c);
        }
    }
    det = p * A(n, n);
}

}  // namespace numlib
