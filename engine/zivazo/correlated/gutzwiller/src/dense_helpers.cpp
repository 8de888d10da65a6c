/*
 * Small dense linear algebra for the multiplier searches: eigenproblems handed to numlib, a linear
 * solve with full pivoting, and an average over labelled levels. Matrices are flat and
 * column-major, element (i, j) at i + ld * j. A search takes the states of its shifted Hamiltonian
 * from gw_diag and its next step from gw_gauss_jordan, whose ierr tells it to try again. No state
 * is kept between calls.
 */
#include "gutzwiller/kernels.h"

#include "numlib/eigen_herm.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace gutzwiller {

namespace {
using Index = std::size_t;
using cplx = std::complex<double>;
}  // namespace

// A is copied into complex storage, so the caller's matrix survives. sc goes in as the unit
// overlap and comes back as the eigenvectors, one per column.
void gw_diag(int n, std::span<const double> A, std::span<double> E, std::span<double> Z) {
    const Index nn = static_cast<Index>(n);
    std::vector<cplx> hc(nn * nn), sc(nn * nn, cplx{0.0, 0.0});
    for (Index i = 0; i < nn * nn; ++i) hc[i] = cplx{A[i], 0.0};
    for (Index i = 0; i < nn; ++i) sc[i + nn * i] = 1.0;
    int fallback = 0;
    // A unit overlap cannot fail the factorisation; the status is not read.
    (void)numlib::LIB_EIGEN1C(n, hc, sc, E, 1, 1, 1, fallback, 0, 1e-7);
    for (Index i = 0; i < nn * nn; ++i) Z[i] = sc[i].real();
}

// Here A itself goes to the solver, so a caller that needs it afterwards must keep a copy.
void gw_diag_herm(int n, std::span<cplx> A, std::span<double> E, std::span<cplx> Z) {
    const Index nn = static_cast<Index>(n);
    for (Index i = 0; i < nn * nn; ++i) Z[i] = 0.0;
    for (Index i = 0; i < nn; ++i) Z[i + nn * i] = 1.0;
    int fallback = 0;
    (void)numlib::LIB_EIGEN1C(n, A, Z, E, 1, 1, 1, fallback, 0, 1e-7);
}

// On success b holds the solution and a the inverse; with ierr = 1 both may be left partly
// reduced.
void gw_gauss_jordan(std::span<double> a, int n, int lda, std::span<double> b, int m, int, int& ierr) {
    ierr = 0;
    if (n <= 0) return;
    const Index ld = static_cast<Index>(lda);
    auto A = [&](int i, int j) -> double& { return a[static_cast<Index>(i) + ld * static_cast<Index>(j)]; };
    auto B = [&](int i, int j) -> double& { return b[static_cast<Index>(i) + ld * static_cast<Index>(j)]; };
    // The pivot bookkeeping follows the order of the system.
    std::vector<int> used(static_cast<Index>(n), 0), prow(static_cast<Index>(n), 0), pcol(static_cast<Index>(n), 0);
    const double tiny = static_cast<double>(1.0e-6f);
    for (int i = 0; i < n; ++i) {
        double g = 0.0;
        int ri = 0, ci = 0;
        for (int j = 0; j < n; ++j) {
            if (used[static_cast<Index>(j)] == 1) continue;
            for (int k = 0; k < n; ++k) {
                const int uk = used[static_cast<Index>(k)];
                if (uk == 0) {
                    // With >= a remainder of zeros still yields an unused pivot column, which the
                    // test against tiny then reports.
                    if (std::abs(A(j, k)) >= g) {
                        g = std::abs(A(j, k));
                        ri = j;
                        ci = k;
                    }
                } else if (uk > 1) {
                    ierr = 1;
                    return;
                }
            }
        }
        ++used[static_cast<Index>(ci)];
        if (ri != ci) {
            for (int l = 0; l < n; ++l) std::swap(A(ri, l), A(ci, l));
            for (int l = 0; l < m; ++l) std::swap(B(ri, l), B(ci, l));
        }
        prow[static_cast<Index>(i)] = ri;
        pcol[static_cast<Index>(i)] = ci;
        if (std::abs(A(ci, ci)) < tiny) {
            ierr = 1;
            return;
        }
        const double p = 1.0 / A(ci, ci);
        // Writing 1 before the scaling builds the inverse in place: a = 2 and b = 6 give p = 0.5,
        // a = 0.5 and b = 3.
        A(ci, ci) = 1.0;
        for (int l = 0; l < n; ++l) A(ci, l) *= p;
        for (int l = 0; l < m; ++l) B(ci, l) *= p;
        for (int r = 0; r < n; ++r) {
            if (r == ci) continue;
            const double d = A(r, ci);
            A(r, ci) = 0.0;
            for (int l = 0; l < n; ++l) A(r, l) -= A(ci, l) * d;
            for (int l = 0; l < m; ++l) B(r, l) -= B(ci, l) * d;
        }
    }
    // The row swaps left the columns of the inverse permuted; they must be undone in reverse
    // order. b needs no such step.
    for (int l = n - 1; l >= 0; --l) {
        const int r = prow[static_cast<Index>(l)], c = pcol[static_cast<Index>(l)];
        if (r != c)
            for (int k = 0; k < n; ++k) std::swap(A(k, r), A(k, c));
    }
}

// Equal labels must be adjacent, since the divisor is the length of the run b ... a. Values {0.2,
// 0.4, 0.9} with labels {1, 1, 2} become {0.3, 0.3, 0.9}.
void gw_level_avg(std::span<double> x, std::span<const int> label, int n) {
    const double floor = static_cast<double>(0.01f);
    for (int i = 0; i < n; ++i)
        if (std::abs(x[static_cast<Index>(i)]) < floor) x[static_cast<Index>(i)] = floor;
    int b = 0;
    while (b < n) {
        int a = b;
        for (int i = b; i < n; ++i)
            if (label[static_cast<Index>(i)] == label[static_cast<Index>(b)]) a = i;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            if (label[static_cast<Index>(i)] == label[static_cast<Index>(b)]) sum += x[static_cast<Index>(i)];
        const double mean = sum / (a - b + 1);
        for (int i = b; i <= a; ++i) x[static_cast<Index>(i)] = mean;
        b = a + 1;
    }
}

}  // namespace gutzwiller
