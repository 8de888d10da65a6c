#include "numlib/cfinv.h"

#include "kernels/charconv.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace numlib {

namespace {

constexpr int kRecordBase = 4096;

// A(i, j) counted from 1, column by column with leading dimension lda.
class ColumnMajor {
public:
    ColumnMajor(std::span<cplx> a, int lda) : a_(a), lda_(static_cast<std::size_t>(lda)) {}
    cplx& operator()(int i, int j) const {
        return a_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * lda_];
    }

private:
    std::span<cplx> a_;
    std::size_t lda_;
};

double pivot_measure(cplx z) { return std::max(std::abs(z.real()), std::abs(z.imag())); }

bool fits(int n, std::span<const cplx> a, int lda) {
    return n >= 1 && n <= lda && n <= kCfinvMaxOrder &&
           a.size() >= static_cast<std::size_t>(lda) * static_cast<std::size_t>(n - 1) +
                            static_cast<std::size_t>(n);
}

void swap_rows(const ColumnMajor& a, int n, int r1, int r2) {
    for (int k = 1; k <= n; ++k) std::swap(a(r1, k), a(r2, k));
}

void swap_columns(const ColumnMajor& a, int n, int c1, int c2) {
    for (int i = 1; i <= n; ++i) std::swap(a(i, c1), a(i, c2));
}

// The running determinant product of LIB_CFACT with its range flag.
struct DeterminantTrace {
    cplx product{1.0, 0.0};
    int flag = 0;
    void multiply(cplx pivot) {
        product *= pivot;
        const double m = pivot_measure(product);
        if (m < 1e-19) {
            product = 0.0;
            if (flag == 0) flag = -1;
        } else if (m > 1e19) {
            product = 1.0;
            if (flag == 0) flag = +1;
        }
    }
};

// Both parts of a complex number side by side.
using Parts = double __attribute__((vector_size(16)));

// start + sum_{m=lo..hi} a(row, m) a(m, col) (kMinus: start - sum), the
// terms added (taken away) in order.
// Both parts go side by side through the operations of the complex product
// (t_r x_r - t_i x_i, t_r x_i + t_i x_r) and of the complex sum, so the sum
// has the bits of the complex arithmetic unless a product came out NaN in
// both parts, where the complex product rescues infinities: a NaN then
// reaches the sum, and the complex arithmetic does the sum again.
template <bool kMinus = false>
cplx row_times_column(const ColumnMajor& a, int row, int col, int lo, int hi, cplx start) {
    Parts s{start.real(), start.imag()};
    for (int m = lo; m <= hi; ++m) {
        Parts t, x;
        std::memcpy(&t, &a(row, m), sizeof t);
        std::memcpy(&x, &a(m, col), sizeof x);
        const Parts p = t * __builtin_shufflevector(x, x, 0, 0) +
                        __builtin_shufflevector(t, t, 1, 0) * __builtin_shufflevector(x, -x, 3, 1);
        if constexpr (kMinus)
            s -= p;
        else
            s += p;
    }
    if (s[0] == s[0] && s[1] == s[1]) return {s[0], s[1]};
    cplx c = start;
    for (int m = lo; m <= hi; ++m) {
        if constexpr (kMinus)
            c -= a(row, m) * a(m, col);
        else
            c += a(row, m) * a(m, col);
    }
    return c;
}

// One sum of the row_times_column form: start + (or -) the terms
// a(row, m) a(m, col), m = lo..hi.
struct RowColumnSum {
    int row, col, lo, hi;
    cplx start;
};

// Two sums of the row_times_column form side by side.  Each sum takes its
// terms in its own order with the operations of row_times_column, so each
// has its bits (a sum that comes out NaN is made again by it, with its
// rescue); only the two chains of additions overlap in the processor.
template <bool kMinus = false>
void two_rows_times_columns(const ColumnMajor& a, const RowColumnSum& x, const RowColumnSum& y, cplx& rx, cplx& ry) {
    auto term = [&a](int row, int col, int m) {
        Parts t, v;
        std::memcpy(&t, &a(row, m), sizeof t);
        std::memcpy(&v, &a(m, col), sizeof v);
        return t * __builtin_shufflevector(v, v, 0, 0) + __builtin_shufflevector(t, t, 1, 0) * __builtin_shufflevector(v, -v, 3, 1);
    };
    auto add = [](Parts& s, Parts p) {
        if constexpr (kMinus)
            s -= p;
        else
            s += p;
    };
    Parts sx{x.start.real(), x.start.imag()}, sy{y.start.real(), y.start.imag()};
    const int lo = std::max(x.lo, y.lo), hi = std::min(x.hi, y.hi);
    int mx = x.lo, my = y.lo;
    for (; mx < lo && mx <= x.hi; ++mx) add(sx, term(x.row, x.col, mx));
    for (; my < lo && my <= y.hi; ++my) add(sy, term(y.row, y.col, my));
    for (; mx <= hi; ++mx, ++my) {
        add(sx, term(x.row, x.col, mx));
        add(sy, term(y.row, y.col, my));
    }
    for (; mx <= x.hi; ++mx) add(sx, term(x.row, x.col, mx));
    for (; my <= y.hi; ++my) add(sy, term(y.row, y.col, my));
    rx = sx[0] == sx[0] && sx[1] == sx[1] ? cplx{sx[0], sx[1]} : row_times_column<kMinus>(a, x.row, x.col, x.lo, x.hi, x.start);
    ry = sy[0] == sy[0] && sy[1] == sy[1] ? cplx{sy[0], sy[1]} : row_times_column<kMinus>(a, y.row, y.col, y.lo, y.hi, y.start);
}

// Crout factorisation with row interchanges; false when a pivot column is
// exactly zero.  The interchange count goes to ipiv[n-1] on success only.
// Past the first row i = j + 1 (whose L element takes the U element just
// made) the two sums of a row read nothing the other writes, so they go
// side by side.
bool crout_factorise(int n, const ColumnMajor& a, std::span<int> ipiv, DeterminantTrace* det) {
    int count = 0;
    for (int j = 1; j <= n; ++j) {
        int p = j;
        double best = pivot_measure(a(j, j));
        for (int i = j + 1; i <= n; ++i) {
            const double m = pivot_measure(a(i, j));
            if (m > best) {
                best = m;
                p = i;
            }
        }
        if (!(best > 0.0)) return false;
        if (p != j) {
            swap_rows(a, n, j, p);
            ipiv[static_cast<std::size_t>(count)] = j * kRecordBase + p;
            ++count;
        }
        if (det) det->multiply(a(j, j));
        a(j, j) = 1.0 / a(j, j);
        for (int i = j + 1; i <= n; ++i) {
            if (i == j + 1) {
                a(j, i) = row_times_column<true>(a, j, i, 1, j - 1, a(j, i)) * a(j, j);
                a(i, j + 1) = row_times_column<true>(a, i, j + 1, 1, j, a(i, j + 1));
                continue;
            }
            cplx u, l;
            two_rows_times_columns<true>(a, {j, i, 1, j - 1, a(j, i)}, {i, j + 1, 1, j, a(i, j + 1)}, u, l);
            a(j, i) = u * a(j, j);
            a(i, j + 1) = l;
        }
    }
    ipiv[static_cast<std::size_t>(n - 1)] = count;
    return true;
}

// Inverse from the factorised form: L^-1 and U^-1 in place, their product
// U^-1 L^-1 row by row, then the interchanges undone on the columns.  In
// each sweep the element after the one being made is read by it before it
// is written itself, and its own sum reads nothing of the first one's: the
// two sums go side by side and both are stored after.
void invert_factors(int n, const ColumnMajor& a, std::span<const int> ipiv) {
    for (int i = 2; i <= n; ++i) {
        int k = 1;
        for (; k + 1 < i; k += 2) {
            cplx x, y;
            two_rows_times_columns(a, {i, k, k, i - 1, cplx{0.0, 0.0}}, {i, k + 1, k + 1, i - 1, cplx{0.0, 0.0}}, x, y);
            a(i, k) = -a(i, i) * x;
            a(i, k + 1) = -a(i, i) * y;
        }
        if (k < i) a(i, k) = -a(i, i) * row_times_column(a, i, k, k, i - 1, cplx{0.0, 0.0});
    }
    for (int i = 2; i <= n; ++i) {
        int k = 1;
        for (; k + 1 < i; k += 2) {
            cplx x, y;
            two_rows_times_columns(a, {k, i, k + 1, i - 1, a(k, i)}, {k + 1, i, k + 2, i - 1, a(k + 1, i)}, x, y);
            a(k, i) = -x;
            a(k + 1, i) = -y;
        }
        if (k < i) a(k, i) = -row_times_column(a, k, i, k + 1, i - 1, a(k, i));
    }
    auto product_sum = [&a, n](int i, int k) -> RowColumnSum {
        return k <= i ? RowColumnSum{i, k, i + 1, n, a(i, k)} : RowColumnSum{i, k, k + 1, n, a(i, k) * a(k, k)};
    };
    for (int i = 1; i < n; ++i) {
        int k = 1;
        for (; k + 1 <= n; k += 2) {
            cplx x, y;
            two_rows_times_columns(a, product_sum(i, k), product_sum(i, k + 1), x, y);
            a(i, k) = x;
            a(i, k + 1) = y;
        }
        if (k <= n) {
            const RowColumnSum s = product_sum(i, k);
            a(i, k) = row_times_column(a, s.row, s.col, s.lo, s.hi, s.start);
        }
    }
    const int count = ipiv[static_cast<std::size_t>(n - 1)];
    for (int s = count; s >= 1; --s) {
        const int record = ipiv[static_cast<std::size_t>(s - 1)];
        swap_columns(a, n, record / kRecordBase, record % kRecordBase);
    }
}

void invert_order_3(const ColumnMajor& a, int& info) {
    cplx k[4][4];
    auto minor = [&](int r1, int r2, int c1, int c2) {
        return a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
    };
    k[1][1] = minor(2, 3, 2, 3);
    k[1][2] = -minor(2, 3, 1, 3);
    k[1][3] = minor(2, 3, 1, 2);
    k[2][1] = -minor(1, 3, 2, 3);
    k[2][2] = minor(1, 3, 1, 3);
    k[2][3] = -minor(1, 3, 1, 2);
    k[3][1] = minor(1, 2, 2, 3);
    k[3][2] = -minor(1, 2, 1, 3);
    k[3][3] = minor(1, 2, 1, 2);

    auto weight = [&](int r) { return std::abs(a(r, 1).real()) + std::abs(a(r, 1).imag()); };
    int r = 2;
    if (weight(3) >= weight(1) && weight(3) >= weight(2)) {
        r = 3;
    } else if (weight(1) >= weight(2)) {
        r = 1;
    }
    // D_r = A(r,1) det A from cofactors alone: a 2x2 minor of the cofactor
    // matrix is det A times the opposite element of A.
    cplx d;
    if (r == 1) {
        d = k[2][2] * k[3][3] - k[2][3] * k[3][2];
    } else if (r == 2) {
        d = k[3][2] * k[1][3] - k[3][3] * k[1][2];
    } else {
        d = k[2][3] * k[1][2] - k[2][2] * k[1][3];
    }
    if (d == cplx{0.0, 0.0}) {
        info = -1;
        return;
    }
    const cplx f = a(r, 1) / d;
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 3; ++c) a(i, c) = k[c][i] * f;
    info = 0;
}

}  // namespace

void LIB_CFINV(int n, std::span<cplx> a_store, int lda, std::span<int> ipiv, int& info) {
    if (!fits(n, a_store, lda) || ipiv.size() < static_cast<std::size_t>(n)) {
        info = 1;
        return;
    }
    const ColumnMajor a(a_store, lda);
    if (n == 1) {
        const cplx z = a(1, 1);
        if (z == cplx{0.0, 0.0}) {
            info = -1;
            return;
        }
        const long double re = z.real();
        const long double im = z.imag();
        const long double norm = re * re + im * im;
        a(1, 1) = cplx(static_cast<double>(re / norm), static_cast<double>(-im / norm));
        info = 0;
        return;
    }
    if (n == 2) {
        const cplx a11 = a(1, 1), a12 = a(1, 2), a21 = a(2, 1), a22 = a(2, 2);
        const cplx det = a11 * a22 - a12 * a21;
        if (det == cplx{0.0, 0.0}) {
            info = -1;
            return;
        }
        const cplx f = 1.0 / det;
        a(1, 1) = a22 * f;
        a(1, 2) = -a12 * f;
        a(2, 1) = -a21 * f;
        a(2, 2) = a11 * f;
        info = 0;
        return;
    }
    if (n == 3) {
        invert_order_3(a, info);
        return;
    }
    if (!crout_factorise(n, a, ipiv, nullptr)) {
        info = -1;
        return;
    }
    invert_factors(n, a, ipiv);
    info = 0;
}

void LIB_CFACT(int n, std::span<cplx> a_store, int lda, std::span<int> ipiv, int& info, cplx& det,
               int& iexp) {
    if (!fits(n, a_store, lda) || ipiv.size() < static_cast<std::size_t>(n))
        throw kernels::KernelStop("ERROR IN SUBROUTINE LIB_CFACT");
    const ColumnMajor a(a_store, lda);
    DeterminantTrace trace;
    if (!crout_factorise(n, a, ipiv, &trace)) {
        det = 0.0;
        info = -1;
        iexp = 0;
        return;
    }
    info = 0;
    iexp = trace.flag;
    const int count = ipiv[static_cast<std::size_t>(n - 1)];
    if (trace.flag != 0) {
        det = 0.0;
    } else {
        det = (count % 2 == 1) ? -trace.product : trace.product;
    }
}

void LIB_CFACTINV(int n, std::span<cplx> a_store, int lda, std::span<const int> ipiv) {
    if (!fits(n, a_store, lda) || ipiv.size() < static_cast<std::size_t>(n))
        throw kernels::KernelStop("ERROR IN SUBROUTINE LIB_CFINV");
    if (n == 1) return;
    invert_factors(n, ColumnMajor(a_store, lda), ipiv);
}

}  // namespace numlib
