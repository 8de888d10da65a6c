/*
 * Fits a ratio of polynomials P / Q through 2n complex samples and rewrites it as a sum of n
 * poles. One linear solve yields the coefficients of both, the roots of Q give the positions e,
 * and P / Q' gives the weights r. A failed solve or root search returns false.
 */
#include "impurity/hybridisation.h"
#include "impurity/polynomials.h"

#include "numlib/dense_solvers.h"

#include <vector>

namespace impurity {

bool LIB_PADE(std::span<const cplx> z, std::span<const cplx> f, std::span<cplx> e, std::span<cplx> r, int n) {
    if (n < 1) return false;
    // P(z) - f Q(z) = 0 at the 2n points, P of degree n - 1, Q monic of degree n.
    const int m = 2 * n;
    std::vector<cplx> a(static_cast<std::size_t>(m * m)), rhs(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        cplx zp = 1.0;
        for (int j = 0; j < n; ++j) {
            a[static_cast<std::size_t>(i + m * j)] = zp;
            a[static_cast<std::size_t>(i + m * (n + j))] = -f[static_cast<std::size_t>(i)] * zp;
            zp *= z[static_cast<std::size_t>(i)];
        }
        // After the loop zp is z^n, so the monic term of Q goes to the right: for n = 1 the row
        // reads p0 - f q0 = f z.
        rhs[static_cast<std::size_t>(i)] = f[static_cast<std::size_t>(i)] * zp;
    }
    int ks = 0;
    numlib::LIB_CSIMQ(a, rhs, m, ks);
    if (ks != 0) return false;
    std::vector<cplx> q(static_cast<std::size_t>(n + 1));
    for (int j = 0; j < n; ++j) q[static_cast<std::size_t>(j)] = rhs[static_cast<std::size_t>(n + j)];
    q[static_cast<std::size_t>(n)] = 1.0;
    const int status = IMP_POLYROOT(n, q, e, 1e-14);
    if (status == kRootsRefused || status == kRootSearchFailed) return false;
    for (int p = 0; p < n; ++p) {
        const cplx x = e[static_cast<std::size_t>(p)];
        // Horner's rule evaluates P and Q' at the root, highest power first; their ratio is the
        // residue of a simple pole.
        cplx num{}, dq{};
        for (int j = n - 1; j >= 0; --j) num = num * x + rhs[static_cast<std::size_t>(j)];
        for (int j = n; j >= 1; --j) dq = dq * x + static_cast<double>(j) * q[static_cast<std::size_t>(j)];
        r[static_cast<std::size_t>(p)] = num / dq;
    }
    return true;
}

}  // namespace impurity
