#pragma once
// Terms shared by the three kernel families: pair numbering, couplings,
// matrix access and the checked inverse.

#include "hirsch_fye/kernels.h"

#include <cstddef>
#include <span>
#include <vector>

namespace hirsch_fye::detail {

inline std::size_t z(long i) { return static_cast<std::size_t>(i); }

// Column-major element (i, j), 0-based, of an n-row matrix.
inline double& at(std::span<double> a, int n, int i, int j) { return a[z(static_cast<long>(j) * n + i)]; }
inline double at(std::span<const double> a, int n, int i, int j) { return a[z(static_cast<long>(j) * n + i)]; }

struct Pairs {
    int M = 0;
    int P = 0;
    std::vector<int> index;   // M x M, 0-based pair number, -1 on the diagonal
    std::vector<int> first;   // P, 0-based flavour
    std::vector<int> second;  // P
    std::vector<double> lambda;  // M x M, cosh lambda = exp(dtau U / 2)
    int k(int a, int b) const { return index[z(b * M + a)]; }
    double lam(int a, int b) const { return lambda[z(b * M + a)]; }
};

// Pairs numbered row by row; couplings from U(a,b), a < b.  A negative U
// leaves the coupling undefined and is refused.
Pairs make_pairs(int M, int L, double beta, std::span<const double> U);

// inv := a^-1 (n x n); a zero pivot is a KernelFailure naming `what`.
void checked_inverse(std::span<const double> a, std::span<double> inv, int n, const char* what);

// A zero sign sum leaves every average undefined.
void check_sign_sum(double sign_sum, int measurements);

// C := A B for n x n matrices (plain DGEMM).
void product(int n, const double* a, const double* b, double* c);

}  // namespace hirsch_fye::detail
