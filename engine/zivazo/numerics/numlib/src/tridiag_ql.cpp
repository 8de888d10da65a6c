// Eigenvalues of a real symmetric tridiagonal matrix by the implicit QL
// method: with submatrix tags for inverse iteration (IMTQLV), and with the
// rotations accumulated into eigenvectors (IMTQL2).  Arrays are used 1-based
// through the small accessors, as the method is usually written.
//
// An off-diagonal element is negligible when adding it changes the larger of
// the sum of its two diagonal neighbours and the norm of the whole matrix.
// The neighbours alone are not enough: the Householder reduction of a matrix
// with repeated eigenvalues leaves off-diagonal elements at the rounding
// level of the matrix norm, and where an eigenvalue is zero its diagonal
// neighbours are at that level too.  Measured against them, such an element
// never becomes negligible; each sweep only stirs rounding noise among the
// zero eigenvalues and the iteration stalls.  Dropping an element below
// eps ||T|| perturbs the eigenvalues by no more than the reduction already did.

#include "numlib/eigen_herm_stages.h"

#include "double_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace numlib {

namespace {

constexpr int kMaxIterations = 30;

double modulus(double a, double b) { return std::sqrt(a * a + b * b); }

// max_i |d(i)| + |e(i)| + |e(i+1)| (a bound of the spectral norm); d and e
// 0-based, e[i] couples rows i-1 and i.
double row_sum_norm(std::span<const double> d, std::span<const double> e, int n) {
    double norm = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        double row = std::abs(d[i]) + std::abs(e[i]);
        if (i + 1 < static_cast<std::size_t>(n)) row += std::abs(e[i + 1]);
        norm = std::max(norm, row);
    }
    return norm;
}

bool negligible(double d_m, double d_m1, double e_m, double norm) {
    const double tst1 = std::max(std::abs(d_m) + std::abs(d_m1), norm);
    return tst1 + std::abs(e_m) == tst1;
}

template <typename T>
auto one_based(std::span<T> s) {
    return [s](int i) -> T& { return s[static_cast<std::size_t>(i - 1)]; };
}

// One implicit QL sweep on rows l..m, shifted from p = d(l): the plane
// rotations run from row m-1 up to l, and `rotate(i, s, c)` is told of each
// one after it has acted on d and e (IMTQL2 applies it to its eigenvectors).
// An off-diagonal element that underflows to zero ends the sweep there; the
// caller's next convergence test then splits the matrix at it.
template <typename Diagonal, typename OffDiagonal, typename Rotate>
void implicit_ql_sweep(Diagonal& d, OffDiagonal& e, int l, int m, double p, Rotate&& rotate) {
    double g = (d(l + 1) - p) / (2.0 * e(l));
    double r = modulus(g, 1.0);
    g = d(m) - p + e(l) / (g + std::copysign(r, g));
    double s = 1.0, c = 1.0;
    p = 0.0;
    for (int i = m - 1; i >= l; --i) {
        const double f = s * e(i);
        const double b = c * e(i);
        r = modulus(f, g);
        e(i + 1) = r;
        if (r == 0.0) {
            d(i + 1) -= p;
            e(m) = 0.0;
            return;
        }
        s = f / r;
        c = g / r;
        g = d(i + 1) - p;
        r = (d(i) - g) * s + 2.0 * c * b;
        p = s * r;
        d(i + 1) = g + p;
        g = c * r - b;
        rotate(i, s, c);
    }
    d(l) -= p;
    e(l) = g;
    e(m) = 0.0;
}

}  // namespace

int EIG_IMTQLV(int n, std::span<const double> d_in, std::span<const double> e_in,
               std::span<double> e2_in, std::span<double> w_in, std::span<int> ind_in,
               std::span<double> rv1_in) {
    auto D = one_based(d_in);
    auto E = one_based(e_in);
    auto E2 = one_based(e2_in);
    auto W = one_based(w_in);
    auto IND = one_based(ind_in);
    auto RV1 = one_based(rv1_in);
    if (n < 1) return 0;

    int k = 0;
    int tag = 0;
    for (int i = 1; i <= n; ++i) {
        W(i) = D(i);
        if (i != 1) RV1(i - 1) = E(i);
    }
    E2(1) = 0.0;
    RV1(n) = 0.0;
    const double norm = row_sum_norm(d_in, e_in, n);

    for (int l = 1; l <= n; ++l) {
        int j = 0;
        double p = 0.0;
        int m = l;
        for (;;) {
            bool e2_split = false;
            for (m = l; m < n; ++m) {
                if (negligible(W(m), W(m + 1), RV1(m), norm)) break;
                if (E2(m + 1) == 0.0) {  // guards against an underflowed element of e2
                    e2_split = true;
                    break;
                }
            }
            if (e2_split) {
                k = m;
                ++tag;
            } else if (m > k) {
                if (m != n) E2(m + 1) = 0.0;
                k = m;
                ++tag;
            }
            p = W(l);
            if (m == l) break;
            if (j == kMaxIterations) return l;
            ++j;
            implicit_ql_sweep(W, RV1, l, m, p, [](int, double, double) {});
        }
        // Insert the new eigenvalue into the ascending list found so far.
        int i = l;
        for (; i >= 2; --i) {
            if (p >= W(i - 1)) break;
            W(i) = W(i - 1);
            IND(i) = IND(i - 1);
        }
        W(i) = p;
        IND(i) = tag;
    }
    return 0;
}

int EIG_IMTQL2(int n, std::span<double> d_in, std::span<double> e_in, std::span<double> z) {
    auto D = one_based(d_in);
    auto E = one_based(e_in);
    const std::size_t nn = static_cast<std::size_t>(n);
    auto column = [&](int j) { return z.data() + static_cast<std::size_t>(j - 1) * nn; };
    if (n <= 1) return 0;

    const double norm = row_sum_norm(d_in, e_in, n);
    for (int i = 2; i <= n; ++i) E(i - 1) = E(i);
    E(n) = 0.0;

    for (int l = 1; l <= n; ++l) {
        int j = 0;
        for (;;) {
            int m = l;
            for (; m < n; ++m) {
                if (negligible(D(m), D(m + 1), E(m), norm)) break;
            }
            double p = D(l);
            if (m == l) break;
            if (j == kMaxIterations) return l;
            ++j;
            implicit_ql_sweep(D, E, l, m, p, [&](int i, double s, double c) {
                double* zi = column(i);
                double* zi1 = column(i + 1);
                const detail::DoublePair sv = detail::both(s), cv = detail::both(c);
                std::size_t k = 0;
                for (; k + 2 <= nn; k += 2) {
                    const detail::DoublePair a = detail::load_pair(zi + k), f = detail::load_pair(zi1 + k);
                    detail::store_pair(zi1 + k, sv * a + cv * f);
                    detail::store_pair(zi + k, cv * a - sv * f);
                }
                for (; k < nn; ++k) {
                    const double fk = zi1[k];
                    zi1[k] = s * zi[k] + c * fk;
                    zi[k] = c * zi[k] - s * fk;
                }
            });
        }
    }
    // Selection sort of the eigenpairs, ascending.
    for (int ii = 2; ii <= n; ++ii) {
        const int i = ii - 1;
        int k = i;
        double p = D(i);
        for (int j = ii; j <= n; ++j) {
            if (D(j) < p) {
                k = j;
                p = D(j);
            }
        }
        if (k == i) continue;
        D(k) = D(i);
        D(i) = p;
        double* zi = column(i);
        double* zk = column(k);
        for (std::size_t r = 0; r < nn; ++r) std::swap(zi[r], zk[r]);
    }
    return 0;
}

}  // namespace numlib
