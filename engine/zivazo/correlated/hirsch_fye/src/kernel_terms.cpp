/*
 * Builds the pair numbering and couplings that the kernel families start from, and wraps the
 * linear algebra they share. A run calls make_pairs once before it touches any field, uses the
 * inverse and the product while it builds or updates G, and calls check_sign_sum before it divides
 * its accumulated sums. Bad input surfaces as a KernelFailure, not as a NaN in the averages.
 */
#include "kernel_terms.h"

#include "hirsch_fye/linpack.h"

#include <cblas.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace hirsch_fye::detail {

Pairs make_pairs(int M, int L, double beta, std::span<const double> U) {
    Pairs p;
    p.M = M;
    p.P = M * (M - 1) / 2;
    p.index.assign(z(M * M), -1);
    p.lambda.assign(z(M * M), 0.0);
    const double dtau = beta / L;
    int k = 0;
    for (int a = 0; a < M; ++a)
        for (int b = a + 1; b < M; ++b, ++k) {
            // For M = 3 the pairs (0,1), (0,2), (1,2) get k = 0, 1, 2; both orders of a pair share
            // one number.
            p.index[z(b * M + a)] = p.index[z(a * M + b)] = k;
            p.first.push_back(a);
            p.second.push_back(b);
            const double u = U[z(b * M + a)];
            const double w = std::exp(dtau * u / 2.0);
            // cosh(lambda) = exp(dtau U / 2) needs U >= 0 and a finite
            // exponential: Slater integrals such as f0 = 1e308 overflow it.
            if (!(u >= 0.0) || !std::isfinite(w)) {
                char value[32];
                std::snprintf(value, sizeof value, "%.6g", u);
                throw KernelFailure(std::string(u >= 0.0 ? "interaction" : "negative interaction") + " U(" +
                                    std::to_string(a + 1) + "," + std::to_string(b + 1) + ") = " + value +
                                    (u >= 0.0 ? ": exp(dtau U / 2) overflows; the coupling is undefined"
                                              : ": the coupling is undefined"));
            }
            // This is acosh(w); w = 1 at U = 0 gives lambda = 0.
            p.lambda[z(b * M + a)] = p.lambda[z(a * M + b)] = std::log(w + std::sqrt(w * w - 1.0));
        }
    return p;
}

void checked_inverse(std::span<const double> a, std::span<double> inv, int n, const char* what) {
    std::vector<int> ipvt(z(n));
    std::vector<double> work(z(n));
    // info is a 1-based column; on failure inv holds the factors, not an inverse.
    const int info = LIB_RINV(a.data(), inv.data(), ipvt.data(), work.data(), n);
    if (info != 0)
        throw KernelFailure(std::string("singular ") + what + ": zero pivot in column " + std::to_string(info));
}

void check_sign_sum(double sign_sum, int measurements) {
    // Tested first, since without measurements the sum is zero as well.
    if (measurements < 1) throw KernelFailure("no measurement ran");
    if (sign_sum == 0.0) throw KernelFailure("the sign sum is zero");
}

void product(int n, const double* a, const double* b, double* c) {
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a, n, b, n, 0.0, c, n);
}

}  // namespace hirsch_fye::detail
