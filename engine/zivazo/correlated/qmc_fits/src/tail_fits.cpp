/*
 * Fits inverse powers of frequency to sampled functions through normal equations. The two real
 * fits give the real part of the samples to even powers and the imaginary part to odd ones, both
 * through one solver, while the complex fit builds its own system. A matrix that cannot be
 * inverted sets status to 1 and yields zero coefficients.
 */
#include "qmc_fits/tail_fits.h"

#include "numlib/cfinv.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qmc_fits {
namespace {

inline std::size_t z(long i) { return static_cast<std::size_t>(i); }

// Least squares of y(i) by the functions P(i, k) = 1/w(i)^(first + 2k),
// k = 0..K-1; false when the normal matrix cannot be inverted.
bool least_squares(int cnt, std::span<const double> w, const std::vector<double>& y, int first, int K,
                   std::vector<double>& coef) {
    // Zeros are set before the inversion, so a false return still leaves K entries for the caller
    // to copy.
    coef.assign(z(K), 0.0);
    std::vector<double> P(z(cnt) * z(K));
    for (int i = 0; i < cnt; ++i)
        for (int k = 0; k < K; ++k) P[z(k * cnt + i)] = std::pow(w[z(i)], -(first + 2 * k));
    std::vector<cplx> A(z(K * K));
    std::vector<double> r(z(K), 0.0);
    for (int k = 0; k < K; ++k) {
        for (int l = 0; l < K; ++l) {
            double s = 0.0;
            for (int i = 0; i < cnt; ++i) s += P[z(k * cnt + i)] * P[z(l * cnt + i)];
            A[z(l * K + k)] = s;
        }
        for (int i = 0; i < cnt; ++i) r[z(k)] += P[z(k * cnt + i)] * y[z(i)];
    }
    std::vector<int> ipiv(z(K));
    int info = 0;
    numlib::LIB_CFINV(K, A, K, ipiv, info);
    if (info != 0) return false;
    for (int k = 0; k < K; ++k)
        for (int l = 0; l < K; ++l) coef[z(k)] += A[z(l * K + k)].real() * r[z(l)];
    return true;
}

}  // namespace

void QMC_TAILFIT(int cnt, std::span<const double> w, std::span<const cplx> S, int m, std::span<double> a, int& status) {
    if (m == 1) {
        status = 0;
        return;
    }
    if (m % 2 != 1) {
        status = 1;
        return;
    }
    status = 0;
    // For m = 5, K is 2: the real part gives a[2] and a[4], the imaginary part a[3] and a[5]. The
    // given a[0] and a[1] stay as they are.
    const int K = m / 2;
    std::vector<double> y(z(cnt)), coef;
    for (int i = 0; i < cnt; ++i) y[z(i)] = S[z(i)].real() - a[0];
    if (!least_squares(cnt, w, y, 2, K, coef)) status = 1;
    for (int k = 1; k <= K; ++k) a[z(2 * k)] = coef[z(k - 1)];
    for (int i = 0; i < cnt; ++i) y[z(i)] = S[z(i)].imag() - a[1] / w[z(i)];
    if (!least_squares(cnt, w, y, 3, K, coef)) status = 1;
    for (int k = 1; k <= K; ++k) a[z(2 * k + 1)] = coef[z(k - 1)];
}

void QMC_TAILFIT0(int cnt, std::span<const double> w, std::span<const cplx> S, int m, std::span<double> a,
                  int& status) {
    if (m % 2 != 1) {
        status = 1;
        return;
    }
    status = 0;
    // Here a[0] and a[1] are fitted too: m = 3 takes powers 0 and 2 for the real part, 1 and 3 for
    // the imaginary part.
    const int K = m / 2;
    std::vector<double> y(z(cnt)), coef;
    for (int i = 0; i < cnt; ++i) y[z(i)] = S[z(i)].real();
    if (!least_squares(cnt, w, y, 0, K + 1, coef)) status = 1;
    for (int k = 0; k <= K; ++k) a[z(2 * k)] = coef[z(k)];
    for (int i = 0; i < cnt; ++i) y[z(i)] = S[z(i)].imag();
    if (!least_squares(cnt, w, y, 1, K + 1, coef)) status = 1;
    for (int k = 0; k <= K; ++k) a[z(2 * k + 1)] = coef[z(k)];
}

void QMC_CTAILFIT(int cnt, std::span<const cplx> zs, std::span<const cplx> d, int kmin, int kmax, std::span<cplx> c,
                  int& status) {
    status = 0;
    const int K = kmax - kmin + 1;
    std::vector<cplx> P(z(cnt) * z(K)), A(z(K * K)), r(z(K), 0.0);
    for (int i = 0; i < cnt; ++i)
        for (int k = 0; k < K; ++k) P[z(k * cnt + i)] = 1.0 / std::pow(zs[z(i)], kmin + k);
    for (int k = 0; k < K; ++k) {
        for (int l = 0; l < K; ++l) {
            cplx s = 0.0;
            // The conjugate makes this the normal matrix that minimises the squared modulus of a
            // complex residual.
            for (int i = 0; i < cnt; ++i) s += std::conj(P[z(k * cnt + i)]) * P[z(l * cnt + i)];
            A[z(l * K + k)] = s;
        }
        for (int i = 0; i < cnt; ++i) r[z(k)] += std::conj(P[z(k * cnt + i)]) * d[z(i)];
    }
    std::vector<int> ipiv(z(K));
    int info = 0;
    numlib::LIB_CFINV(K, A, K, ipiv, info);
    if (info != 0) {
        status = 1;
        // With a zero matrix the product below sets each coefficient to zero.
        std::fill(A.begin(), A.end(), cplx(0.0));
    }
    for (int k = 0; k < K; ++k) {
        cplx s = 0.0;
        for (int l = 0; l < K; ++l) s += A[z(l * K + k)] * r[z(l)];
        c[z(k)] = s;
    }
}

// This is t^2 times the Hilbert transform of a flat density 1/(4t) on [-2t, 2t]; for large zv it
// tends to t^2/zv.
cplx LIB_FLATHILB(double t, cplx zv) { return t * t * std::log((zv + 2.0 * t) / (zv - 2.0 * t)) / (4.0 * t); }

}  // namespace qmc_fits
