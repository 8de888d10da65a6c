#include "herm_reduce.h"

#include "double_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace numlib::detail {

namespace {

template <typename T>
struct SplitView {
    T* re;
    T* im;
    std::size_t m;
    T& r(std::size_t i, std::size_t j) const { return re[i + j * m]; }
    T& i(std::size_t i, std::size_t j) const { return im[i + j * m]; }
};
using Split = SplitView<double>;
using ConstSplit = SplitView<const double>;

template <typename T>
SplitView<T> split(T* a, int m) {
    const std::size_t mm = static_cast<std::size_t>(m);
    return {a, a + mm * mm, mm};
}

// Fills the lower triangle with the conjugate of the upper one; the diagonal
// of a Hermitian matrix is real.
void hermitian_from_upper(const Split& a) {
    for (std::size_t j = 0; j < a.m; ++j) {
        a.i(j, j) = 0.0;
        for (std::size_t i = j + 1; i < a.m; ++i) {
            a.r(i, j) = a.r(j, i);
            a.i(i, j) = -a.i(j, i);
        }
    }
}

// The reciprocals of the (real) diagonal of L.
std::vector<double> inverse_diagonal(const ConstSplit& l) {
    std::vector<double> inv(l.m);
    for (std::size_t k = 0; k < l.m; ++k) inv[k] = 1.0 / l.r(k, k);
    return inv;
}

// Each column c of b := L^-1 b (L lower triangular, general diagonal).
// With `to_diagonal` only rows 0..c of column c, which need none below them
// (the others keep what they held).
void forward_solve(const ConstSplit& l, const Split& b, bool to_diagonal = false) {
    const std::vector<double> inv = inverse_diagonal(l);
    for (std::size_t c = 0; c < l.m; ++c) {
        const std::size_t m = to_diagonal ? c + 1 : l.m;
        double* br = &b.r(0, c);
        double* bi = &b.i(0, c);
        for (std::size_t k = 0; k < m; ++k) {
            const double yr = br[k] * inv[k];
            const double yi = bi[k] * inv[k];
            br[k] = yr;
            bi[k] = yi;
            const double* lr = &l.r(0, k);
            const double* li = &l.i(0, k);
            const DoublePair yr2 = both(yr), yi2 = both(yi);
            std::size_t i = k + 1;
            for (; i + 2 <= m; i += 2) {
                const DoublePair a = load_pair(lr + i), ai = load_pair(li + i);
                store_pair(br + i, load_pair(br + i) - (a * yr2 - ai * yi2));
                store_pair(bi + i, load_pair(bi + i) - (a * yi2 + ai * yr2));
            }
            for (; i < m; ++i) {
                br[i] -= lr[i] * yr - li[i] * yi;
                bi[i] -= lr[i] * yi + li[i] * yr;
            }
        }
    }
}

void conjugate_transpose(const Split& a) {
    for (std::size_t j = 0; j < a.m; ++j) {
        a.i(j, j) = -a.i(j, j);
        for (std::size_t i = j + 1; i < a.m; ++i) {
            const double r = a.r(i, j), im = a.i(i, j);
            a.r(i, j) = a.r(j, i);
            a.i(i, j) = -a.i(j, i);
            a.r(j, i) = r;
            a.i(j, i) = -im;
        }
    }
}

}  // namespace

bool cholesky_lower(int m, double* o) {
    const Split a = split(o, m);
    hermitian_from_upper(a);
    // Left-looking: column j loses its projections on the finished columns.
    for (std::size_t j = 0; j < a.m; ++j) {
        double* cr = &a.r(0, j);
        double* ci = &a.i(0, j);
        for (std::size_t k = 0; k < j; ++k) {
            const double* kr = &a.r(0, k);
            const double* ki = &a.i(0, k);
            const double lr = kr[j], li = -ki[j];  // conj(L(j, k))
            const DoublePair lr2 = both(lr), li2 = both(li);
            std::size_t i = j;
            for (; i + 2 <= a.m; i += 2) {
                const DoublePair x = load_pair(kr + i), xi = load_pair(ki + i);
                store_pair(cr + i, load_pair(cr + i) - (x * lr2 - xi * li2));
                store_pair(ci + i, load_pair(ci + i) - (x * li2 + xi * lr2));
            }
            for (; i < a.m; ++i) {
                cr[i] -= kr[i] * lr - ki[i] * li;
                ci[i] -= kr[i] * li + ki[i] * lr;
            }
        }
        const double pivot = cr[j];
        if (!(pivot > 0.0)) return false;
        const double diag = std::sqrt(pivot);
        cr[j] = diag;
        ci[j] = 0.0;
        const double inv = 1.0 / diag;
        for (std::size_t i = j + 1; i < a.m; ++i) {
            cr[i] *= inv;
            ci[i] *= inv;
        }
    }
    return true;
}

void reduce_to_standard(int m, const double* l_data, double* h_data) {
    const ConstSplit l = split(l_data, m);
    const Split h = split(h_data, m);
    hermitian_from_upper(h);
    forward_solve(l, h);        // Y = L^-1 H
    conjugate_transpose(h);     // Y^H = H L^-H
    forward_solve(l, h, true);  // C = L^-1 H L^-H, upper triangle
    // Read row by row, the array must give C, so it holds C^T = conj(C):
    // its lower triangle (row by row) is C's upper one, conjugated.
    for (std::size_t j = 0; j < h.m; ++j) {
        for (std::size_t i = 0; i < j; ++i) h.i(i, j) = -h.i(i, j);
        h.i(j, j) = 0.0;
    }
}

void back_substitute(int m, const double* l_data, double* z_data, int ncol) {
    const ConstSplit l = split(l_data, m);
    const Split z = split(z_data, m);
    const std::vector<double> inv = inverse_diagonal(l);
    const auto n = static_cast<std::size_t>(std::max(ncol, 0));
    std::size_t c = 0;
    // Two columns at a time, one in each lane: their sums are independent.
    for (; c + 2 <= n; c += 2) {
        double* xr0 = &z.r(0, c);
        double* xi0 = &z.i(0, c);
        double* xr1 = &z.r(0, c + 1);
        double* xi1 = &z.i(0, c + 1);
        for (std::size_t kk = l.m; kk-- > 0;) {
            const double* lr = &l.r(0, kk);
            const double* li = &l.i(0, kk);
            DoublePair sr{xr0[kk], xr1[kk]}, si{xi0[kk], xi1[kk]};
            for (std::size_t i = kk + 1; i < l.m; ++i) {  // conj(L(i, k)) x(i)
                const DoublePair a = both(lr[i]), ai = both(li[i]);
                const DoublePair xr{xr0[i], xr1[i]}, xi{xi0[i], xi1[i]};
                sr -= a * xr + ai * xi;
                si -= a * xi - ai * xr;
            }
            sr *= both(inv[kk]);
            si *= both(inv[kk]);
            xr0[kk] = sr[0];
            xr1[kk] = sr[1];
            xi0[kk] = si[0];
            xi1[kk] = si[1];
        }
    }
    for (; c < n; ++c) {
        double* xr = &z.r(0, c);
        double* xi = &z.i(0, c);
        for (std::size_t kk = l.m; kk-- > 0;) {
            const double* lr = &l.r(0, kk);
            const double* li = &l.i(0, kk);
            double sr = xr[kk], si = xi[kk];
            for (std::size_t i = kk + 1; i < l.m; ++i) {  // conj(L(i, k)) x(i)
                sr -= lr[i] * xr[i] + li[i] * xi[i];
                si -= lr[i] * xi[i] - li[i] * xr[i];
            }
            xr[kk] = sr * inv[kk];
            xi[kk] = si * inv[kk];
        }
    }
}

}  // namespace numlib::detail
