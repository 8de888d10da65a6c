// Hirsch-Fye kernels by hand: sweeps per second of each family at L = 64 for
// M = 2 and M = 10, the cost of an accepted flip beside two rank-1 DGER
// updates of order N (at U = 0 every flip is accepted and does the full
// update), and the bath impurity's double occupancy against its exact
// diagonalisation (0.0786545) as dtau shrinks.

#include "hirsch_fye/kernels.h"
#include "hirsch_fye/random.h"

#include "engine/run_stop.h"

#include <cblas.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

using namespace hirsch_fye;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::vector<double> big_g0(int L, int M, const std::vector<double>& g0) {
    const int N = L * M;
    std::vector<double> G(static_cast<size_t>(N) * static_cast<size_t>(N), 0.0);
    for (int q = 0; q < L; ++q)
        for (int p = 0; p < L; ++p)
            for (int a = 0; a < M; ++a)
                G[static_cast<size_t>((q * M + a) * N + p * M + a)] =
                    p >= q ? g0[static_cast<size_t>(p - q)] : -g0[static_cast<size_t>(p - q + L)];
    return G;
}

// Bare g0 of the impurity (level 0) coupled by V to bath levels +-1.
std::vector<double> bath_g0(int L, double beta) {
    const double V = 0.5;
    // One-body levels of [[0, V, V], [V, 1, 0], [V, 0, -1]]: 0 and +-sqrt(1 + 2V^2),
    // impurity weights 1/(1 + 2V^2) ... from the resolvent 1/(z - 2V^2 z/(z^2 - 1)).
    const double e = std::sqrt(1.0 + 2 * V * V);
    const double w0 = 1.0 / (1.0 + 2 * V * V), we = (1.0 - w0) / 2;
    std::vector<double> g(static_cast<size_t>(L));
    for (int k = 0; k < L; ++k) {
        const double t = k * beta / L;
        g[static_cast<size_t>(k)] = w0 * 0.5 + we * (std::exp(-e * t) / (1 + std::exp(-beta * e)) +
                                                     std::exp(e * t) / (1 + std::exp(beta * e)));
    }
    return g;
}

double run(Family f, int L, int M, double beta, double u, const std::vector<double>& g0, int nwup, int nswp,
           std::vector<double>* Q = nullptr) {
    const int N = L * M;
    std::vector<double> G0 = big_g0(L, M, g0), G(G0.size()), D(static_cast<size_t>(M * M)), q(D.size()),
        X(static_cast<size_t>(M * M * M * M)), h(static_cast<size_t>(M), 0.0);
    std::vector<double> U(static_cast<size_t>(M * M), u);
    for (int a = 0; a < M; ++a) U[static_cast<size_t>(a * M + a)] = 0.0;
    static std::int32_t seed = kFirstSeed;
    double sign = 0.0;
    const auto t0 = Clock::now();
    if (f == Family::nondiagonal)
        QMC_HFNDIAG(L, M, N, nwup, nswp, 1, seed, beta, U, h, G0, G, D, q, false, X);
    else if (f == Family::diagonal)
        QMC_HFDIAG(L, M, N, nwup, nswp, 1, seed, beta, U, h, G0, G, D, q, false, X);
    else
        QMC_HFZUN(L, M, N, nwup, nswp, 1, seed, beta, U, G0, sign, G, D, q);
    if (Q) *Q = q;
    return seconds_since(t0);
}

}  // namespace

int main() {
    std::ostringstream quiet;
    engine::set_output(&quiet);
    const char* names[] = {"non-diagonal", "diagonal", "first variant"};
    const Family families[] = {Family::nondiagonal, Family::diagonal, Family::first_variant};
    const int L = 64;
    std::printf("Sweeps per second at L = %d, beta = 10, U = 2 (bath g0):\n", L);
    for (const int M : {2, 10}) {
        const int N = L * M, P = M * (M - 1) / 2;
        const std::vector<double> g0 = bath_g0(L, 10.0);
        for (int i = 0; i < 3; ++i) {
            const int sweeps = M == 2 ? 400 : (i == 0 ? 2 : 10);
            const double t = run(families[i], L, M, 10.0, 2.0, g0, 0, sweeps);
            std::printf("  %-14s M = %2d: %10.2f sweeps/s\n", names[i], M, sweeps / t);
        }
        // Reference: two rank-1 updates of order N.
        std::vector<double> A(static_cast<size_t>(N) * N, 0.1), x(static_cast<size_t>(N), 0.3), y(x);
        const int reps = 2000;
        auto t0 = Clock::now();
        for (int r = 0; r < reps; ++r) {
            cblas_dger(CblasColMajor, N, N, 1e-9, x.data(), 1, y.data(), 1, A.data(), N);
            cblas_dger(CblasColMajor, N, N, 1e-9, y.data(), 1, x.data(), 1, A.data(), N);
        }
        const double two_dger = seconds_since(t0) / reps;
        // U = 0: every proposal is an accepted flip with its full update.
        const int sweeps0 = M == 2 ? 200 : 2;
        const double t_nd = run(Family::nondiagonal, L, M, 10.0, 0.0, g0, 0, sweeps0) / (sweeps0 * L * P);
        const double t_d = run(Family::diagonal, L, M, 10.0, 0.0, g0, 0, sweeps0 * 10) / (sweeps0 * 10.0 * L * P);
        // One slice move of the first variant: one DGEMM N x N x M.
        std::vector<double> B(static_cast<size_t>(N) * M, 0.01), C(static_cast<size_t>(M) * N, 0.01);
        t0 = Clock::now();
        for (int r = 0; r < reps / 10; ++r)
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, N, N, M, 1.0, B.data(), N, C.data(), M, 1.0,
                        A.data(), N);
        const double one_gemm = seconds_since(t0) / (reps / 10);
        const double t_z = run(Family::first_variant, L, M, 10.0, 0.0, g0, 0, sweeps0 * 5) / (sweeps0 * 5.0 * L);
        std::printf("  M = %2d, N = %d: two DGER %.3g s; accepted flip: non-diagonal %.3g s (%.2fx), diagonal %.3g s;"
                    " slice move %.3g s beside one DGEMM N x N x M %.3g s (%.2fx)\n",
                    M, N, two_dger, t_nd, t_nd / two_dger, t_d, t_z, one_gemm, t_z / one_gemm);
    }
    std::printf("\nBath impurity (levels +-1, V = 0.5, U = 2, beta = 5), double occupancy; ED 0.0786545:\n");
    for (const int l : {10, 20, 40}) {
        std::vector<double> Q;
        const double t = run(Family::diagonal, l, 2, 5.0, 2.0, bath_g0(l, 5.0), 2000, 200000, &Q);
        std::printf("  L = %2d (dtau^2 = %.4f): docc = %.5f  (%.1f s)\n", l, (5.0 / l) * (5.0 / l), Q[2], t);
    }
    engine::set_output(nullptr);
    return 0;
}
