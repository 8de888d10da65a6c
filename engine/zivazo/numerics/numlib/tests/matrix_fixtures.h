#pragma once
// Small dense-matrix helpers for the tests: deterministic random matrices,
// products, and matrices with eigenvalues chosen in advance.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

namespace numlib_test {

using cplx = std::complex<double>;
using CMatrix = std::vector<cplx>;  // column-major, n x n

inline cplx& at(CMatrix& a, std::size_t n, std::size_t i, std::size_t j) { return a[i + j * n]; }
inline cplx at(const CMatrix& a, std::size_t n, std::size_t i, std::size_t j) {
    return a[i + j * n];
}

inline CMatrix random_matrix(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    CMatrix a(n * n);
    for (auto& x : a) x = cplx(dist(gen), dist(gen));
    return a;
}

inline CMatrix identity(std::size_t n) {
    CMatrix a(n * n);
    for (std::size_t i = 0; i < n; ++i) a[i + i * n] = 1.0;
    return a;
}

inline CMatrix multiply(const CMatrix& a, const CMatrix& b, std::size_t n) {
    CMatrix c(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k) {
            const cplx bkj = b[k + j * n];
            for (std::size_t i = 0; i < n; ++i) c[i + j * n] += a[i + k * n] * bkj;
        }
    return c;
}

inline CMatrix adjoint(const CMatrix& a, std::size_t n) {
    CMatrix c(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) c[j + i * n] = std::conj(a[i + j * n]);
    return c;
}

inline double max_abs_difference(const CMatrix& a, const CMatrix& b) {
    double d = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
    return d;
}

// A random unitary matrix: Gram-Schmidt (twice) on random columns.
inline CMatrix random_unitary(std::size_t n, unsigned seed) {
    CMatrix q = random_matrix(n, seed);
    for (std::size_t j = 0; j < n; ++j) {
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t k = 0; k < j; ++k) {
                cplx dot = 0.0;
                for (std::size_t i = 0; i < n; ++i) dot += std::conj(q[i + k * n]) * q[i + j * n];
                for (std::size_t i = 0; i < n; ++i) q[i + j * n] -= dot * q[i + k * n];
            }
        double norm = 0.0;
        for (std::size_t i = 0; i < n; ++i) norm += std::norm(q[i + j * n]);
        norm = std::sqrt(norm);
        for (std::size_t i = 0; i < n; ++i) q[i + j * n] /= norm;
    }
    return q;
}

// A generalised Hermitian pair with eigenvalues known in advance:
// O = B B^H and H = B U diag(d) U^H B^H, so that H z = e O z exactly
// for e in d.  `b_condition` spreads B's singular values from 1 to that value.
struct HermitianPair {
    CMatrix h, o;
};

inline HermitianPair hermitian_pair(const std::vector<double>& d, double b_condition,
                                    unsigned seed) {
    const std::size_t n = d.size();
    const CMatrix u = random_unitary(n, seed);
    const CMatrix v1 = random_unitary(n, seed + 101);
    const CMatrix v2 = random_unitary(n, seed + 202);
    CMatrix sigma(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        sigma[i + i * n] = std::pow(b_condition, t);
    }
    const CMatrix b = multiply(multiply(v1, sigma, n), v2, n);
    CMatrix dm(n * n);
    for (std::size_t i = 0; i < n; ++i) dm[i + i * n] = d[i];
    const CMatrix bu = multiply(b, u, n);
    HermitianPair p;
    p.o = multiply(b, adjoint(b, n), n);
    p.h = multiply(multiply(bu, dm, n), adjoint(bu, n), n);
    // Exact Hermitian symmetry, as the engine's matrices have it.
    for (std::size_t j = 0; j < n; ++j) {
        p.h[j + j * n] = p.h[j + j * n].real();
        p.o[j + j * n] = p.o[j + j * n].real();
        for (std::size_t i = j + 1; i < n; ++i) {
            p.h[i + j * n] = std::conj(p.h[j + i * n]);
            p.o[i + j * n] = std::conj(p.o[j + i * n]);
        }
    }
    return p;
}

// H = s Q diag(d) Q^H and O = s I with Q random unitary: the eigenvalues of
// the pair are exactly d, however often they repeat.
inline HermitianPair scaled_identity_pair(const std::vector<double>& d, double s, unsigned seed) {
    const std::size_t n = d.size();
    const CMatrix q = random_unitary(n, seed);
    CMatrix qd = q;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) qd[i + j * n] *= s * d[j];
    HermitianPair p;
    p.h = multiply(qd, adjoint(q, n), n);
    p.o = identity(n);
    for (auto& x : p.o) x *= s;
    for (std::size_t j = 0; j < n; ++j) {
        p.h[j + j * n] = p.h[j + j * n].real();
        for (std::size_t i = j + 1; i < n; ++i) p.h[i + j * n] = std::conj(p.h[j + i * n]);
    }
    return p;
}

}  // namespace numlib_test
