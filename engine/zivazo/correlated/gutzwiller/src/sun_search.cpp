/*
 * Finds by bisection the level shift lambda at which the ground state of a small (N +
 * 1)-dimensional Hamiltonian holds the filling nu. Basis state k carries k particles and the pair
 * energy U k(k - 1)/2, and t couples neighbouring k. Each trial shift costs one full
 * diagonalisation, and a search that fails ends the program.
 */
#include "gutzwiller/kernels.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace gutzwiller {

namespace {
using Index = std::size_t;
}  // namespace

void gw_sun(const GuzSettings& s, int N, double t, double nu, double U, double& lambda) {
    const Index m = static_cast<Index>(N) + 1;
    std::vector<double> A(m * m, 0.0), B(m * m), E(m), Z(m * m);
    for (int k = 0; k <= N; ++k) A[static_cast<Index>(k) * (m + 1)] = U * (k * (k - 1) / 2);
    for (int k = 0; k < N; ++k) {
        // The hop amplitude of a spin N/2 ladder, its root in single precision.
        const double root = static_cast<double>(std::sqrt(static_cast<float>((k + 1) * (N - k))));
        const Index i = static_cast<Index>(k);
        A[i + m * (i + 1)] = A[i + 1 + m * i] = t * root;
    }
    // The shift is subtracted in place, so each trial starts again from A. Column 0 of Z gives the
    // weights of k: for N = 2 and weights 0.25, 0.5, 0.25 the mean is 1 and the filling 0.5.
    auto filling = [&](double lam) {
        B = A;
        for (int k = 0; k <= N; ++k) B[static_cast<Index>(k) * (m + 1)] -= lam * k;
        gw_diag(N + 1, B, E, Z);
        double f = 0.0;
        for (int k = 0; k <= N; ++k) f += Z[static_cast<Index>(k)] * Z[static_cast<Index>(k)] * k;
        return f / N;
    };
    double lo = -N * std::abs(t), hi = static_cast<double>(N) * N * U + N * std::abs(t);
    const double f_lo = filling(lo), f_hi = filling(hi);
    if (f_lo > nu && f_hi > nu) kernel_stop({"Can't find solution of lam in gw_sun!--two big!"});
    if (nu > f_lo && nu > f_hi) kernel_stop({"Can't find solution of lam in gw_sun!--two small!"});
    int ended = s.max_iter > 0 ? s.max_iter : 0;
    double mid = 0.0;
    for (int i = 1; i <= s.max_iter; ++i) {
        mid = (lo + hi) / 2.0;
        const double f = filling(mid);
        if (std::abs(f - nu) < s.tol) {
            ended = i;
            break;
        }
        // Filling grows with lambda, since the shift lowers states of larger k more; too high a
        // filling therefore moves the upper end down.
        if (f > nu)
            hi = mid;
        else
            lo = mid;
    }
    // ended stays at max_iter unless a midpoint meets tol, so a hit counts only before the last
    // step: with max_iter = 50, at step 49 or earlier.
    if (ended >= s.max_iter) kernel_stop({"gw_sun can not converge!"});
    lambda = mid;
}

}  // namespace gutzwiller
