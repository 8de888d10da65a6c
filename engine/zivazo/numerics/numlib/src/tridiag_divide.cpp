// Eigenpairs of a real symmetric tridiagonal matrix by divide and conquer.
//
// The matrix is torn in two at its middle off-diagonal element b: T =
// diag(T1, T2) + |b| w w^T with w = e_last + sign(b) e_first, T1 and T2
// losing |b| from the diagonal elements next to the tear.  With the halves
// solved (recursively; pieces of kLeafOrder rows or fewer by the implicit QL
// method with vectors, torn further when it does not converge), T = Q (D + rho z z^T) Q^T, Q = diag(Q1, Q2), and the
// eigenvalues of the rank-one modification are the roots of the secular
// equation 1 + rho sum z_i^2 / (D_i - x) = 0, one between each pair of
// neighbouring D_i and one above the largest.
//
// Deflation takes out what needs no root: a component z_i too small to count
// leaves D_i and its column as they are, and two D_i closer than the
// tolerance are rotated so that one of them has z_i = 0.  Each root is kept
// as an offset from its nearer pole, so that the differences D_i - lambda_j
// keep their relative accuracy; z is then recomputed from the roots (so that
// the roots are exact for it) and the eigenvectors D + rho z z^T,
// (z_i / (D_i - lambda_j))_i, are orthogonal to working precision however
// close the roots.  The new columns of Q are one matrix product (dgemm) for
// the rows of each half.

#include "engine/work_poll.h"
#include "numlib/eigen_herm_stages.h"

#include <cblas.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace numlib {

namespace {

constexpr int kLeafOrder = 32;
constexpr int kMaxSecularSteps = 400;

using Index = std::ptrdiff_t;

struct Piece {
    double* d;  // diagonal of the whole matrix
    double* e;  // off-diagonal of the whole matrix
    double* q;  // eigenvectors of the whole matrix, column-major
    Index ldq;
    double* work;  // >= 2 m^2 + 8 m doubles
    int* iwork;    // >= 6 m
};

// The leaf: implicit QL from the identity, into the diagonal block of q.
int solve_leaf(const Piece& p, int o, int s) {
    std::vector<double> dl(p.d + o, p.d + o + s), el(static_cast<std::size_t>(s), 0.0);
    for (int i = 1; i < s; ++i) el[static_cast<std::size_t>(i)] = p.e[o + i - 1];
    std::vector<double> zl(static_cast<std::size_t>(s) * static_cast<std::size_t>(s), 0.0);
    for (int i = 0; i < s; ++i) zl[static_cast<std::size_t>(i) * static_cast<std::size_t>(s + 1)] = 1.0;
    if (EIG_IMTQL2(s, dl, el, zl) != 0) return 1;
    std::copy(dl.begin(), dl.end(), p.d + o);
    for (int j = 0; j < s; ++j)
        std::copy_n(zl.data() + static_cast<Index>(j) * s, s, p.q + o + (o + j) * p.ldq);
    return 0;
}

struct SecularValue {
    double g;              // 1 + rho (psi + phi)
    double psi, dpsi;      // the poles at or left of the root's interval, and the derivative
    double phi, dphi;      // the poles right of it
};

// The secular function at x, measured from the origin pole: delta_i = D_i - D_origin.
SecularValue secular_value(int k, const double* delta, const double* z2, double rho, int left, double x) {
    SecularValue v{1.0, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i <= left; ++i) {
        const double t = z2[i] / (delta[i] - x);
        v.psi += t;
        v.dpsi += t / (delta[i] - x);
    }
    for (int i = left + 1; i < k; ++i) {
        const double t = z2[i] / (delta[i] - x);
        v.phi += t;
        v.dphi += t / (delta[i] - x);
    }
    v.g = 1.0 + rho * (v.psi + v.phi);
    return v;
}

// Root j of 1 + rho sum z_i^2 / (D_i - x) (k poles D ascending, every z_i
// counting): lambda_j = D[origin] + x.  False when the iteration does not
// settle.
//
// Each step fits psi and phi with one pole each (the two poles of the root's
// interval: value and derivative at the current point) and takes the root of
// that two-pole model, which is exact for a problem of order two; a step
// leaving the bracket is replaced by bisection.
bool secular_root(int k, const double* d, const double* z2, double rho, int j, double* delta, int& origin,
                  double& x) {
    const double eps = DBL_EPSILON;
    const bool last = j == k - 1;
    double lo = 0.0, hi = 0.0;
    const auto measure_from = [&](int o) {
        origin = o;
        for (int i = 0; i < k; ++i) delta[i] = d[i] - d[o];
    };
    if (!last) {
        measure_from(j);
        const double half_gap = (d[j + 1] - d[j]) / 2.0;
        if (secular_value(k, delta, z2, rho, j, half_gap).g >= 0.0) {
            hi = half_gap;
        } else {
            measure_from(j + 1);
            lo = delta[j] + half_gap;
        }
    } else {
        measure_from(j);
        double z2sum = 0.0;
        for (int i = 0; i < k; ++i) z2sum += z2[i];
        hi = rho * z2sum;
        for (int widen = 0; widen < 60 && secular_value(k, delta, z2, rho, j, hi).g < 0.0; ++widen) hi *= 2.0;
    }
    if (k == 1) {  // one pole: the root is exact
        x = rho * z2[0];
        return true;
    }
    x = 0.5 * (lo + hi);
    for (int step = 0; step < kMaxSecularSteps; ++step) {
        const SecularValue v = secular_value(k, delta, z2, rho, j, x);
        const double bound = 8.0 * eps * (1.0 + rho * (v.phi - v.psi)) + eps * std::abs(x) * rho * (v.dpsi + v.dphi);
        if (std::abs(v.g) <= bound) return true;
        if (v.g < 0.0)
            lo = x;
        else
            hi = x;
        if (hi - lo <= 4.0 * eps * std::max(std::abs(lo), std::abs(hi))) return true;
        // The two-pole model c + rho s_l / (P - y) + rho s_r / (R - y) = 0.
        const double p = delta[j];
        double y = 0.5 * (lo + hi);
        if (last) {
            const double sl = v.dpsi * (p - x) * (p - x);
            const double c = 1.0 + rho * (v.psi - v.dpsi * (p - x));
            if (c > 0.0) y = p + rho * sl / c;
        } else {
            const double r = delta[j + 1];
            const double sl = v.dpsi * (p - x) * (p - x), sr = v.dphi * (r - x) * (r - x);
            const double c = 1.0 + rho * (v.psi - v.dpsi * (p - x) + v.phi - v.dphi * (r - x));
            // c y^2 + b y + c0 = 0, one of p and r being zero.
            const double b = -(c * (p + r) + rho * (sl + sr));
            const double c0 = c * p * r + rho * (sl * r + sr * p);
            const double disc = b * b - 4.0 * c * c0;
            if (disc >= 0.0) {
                const double qq = -0.5 * (b + std::copysign(std::sqrt(disc), b));
                const double y1 = c != 0.0 ? qq / c : lo, y2 = qq != 0.0 ? c0 / qq : lo;
                if (y2 > lo && y2 < hi)
                    y = y2;
                else if (y1 > lo && y1 < hi)
                    y = y1;
            }
        }
        if (!(y > lo && y < hi)) y = 0.5 * (lo + hi);
        if (y == x) return true;
        x = y;
    }
    return false;
}

// Where each column of the merged piece has its non-zero rows.
enum ColumnRows : int { top_rows = 0, both_halves = 1, bottom_rows = 2 };

// Merges the solved halves [o, o + n1) and [o + n1, o + s) torn by rho, sign.
int merge(const Piece& p, int o, int s, int n1, double rho, double sign) {
    engine::poll_long_work();
    const double eps = DBL_EPSILON;
    const int n2 = s - n1;
    double* const qb = p.q + o + o * p.ldq;
    const Index ldq = p.ldq;
    auto col = [&](int c) { return qb + c * ldq; };

    // Vectors of the piece's order at the end of the work array.
    double* const big_a = p.work;
    double* const big_b = p.work + static_cast<Index>(s) * s;
    double* const dd = p.work + 2 * static_cast<Index>(s) * s;
    double* const z = dd + s;
    double* const delta = z + s;
    double* const xs = delta + s;
    double* const zhat = xs + s;
    double* const lam = zhat + s;
    double* const buffer = lam + s;
    int* const order = p.iwork;
    int* const keep = order + s;
    int* const dropped = keep + s;
    int* const rows_of = dropped + s;
    int* const origin = rows_of + s;
    int* const final_order = origin + s;

    std::copy_n(p.d + o, s, dd);
    for (int i = 0; i < n1; ++i) z[i] = col(i)[n1 - 1];
    for (int i = n1; i < s; ++i) z[i] = sign * col(i)[n1];
    double znorm = 0.0;
    for (int i = 0; i < s; ++i) znorm += z[i] * z[i];
    znorm = std::sqrt(znorm);
    const double r = rho * znorm * znorm;
    for (int i = 0; i < s; ++i) z[i] /= znorm;
    for (int i = 0; i < s; ++i) rows_of[i] = i < n1 ? top_rows : bottom_rows;

    // The two halves' eigenvalues come ascending: merge them.
    for (int t = 0, a = 0, b = n1; t < s; ++t) order[t] = b == s || (a < n1 && dd[a] <= dd[b]) ? a++ : b++;

    double dmax = 0.0, zmax = 0.0;
    for (int i = 0; i < s; ++i) {
        dmax = std::max(dmax, std::abs(dd[i]));
        zmax = std::max(zmax, std::abs(z[i]));
    }
    const double tol = 8.0 * eps * std::max(dmax, zmax);

    int nkeep = 0, ndrop = 0, pending = -1;
    for (int t = 0; t < s; ++t) {
        const int j = order[t];
        if (r * std::abs(z[j]) <= tol) {
            dropped[ndrop++] = j;
            continue;
        }
        if (pending < 0) {
            pending = j;
            continue;
        }
        const double tau = std::hypot(z[pending], z[j]);
        const double c = z[j] / tau, sn = -z[pending] / tau;
        if (std::abs((dd[j] - dd[pending]) * c * sn) <= tol) {
            // Rotate the pair so that the pending one has z = 0 and drops out.
            z[j] = tau;
            z[pending] = 0.0;
            double* qp = col(pending);
            double* qj = col(j);
            for (int i = 0; i < s; ++i) {
                const double a = qp[i], b = qj[i];
                qp[i] = c * a + sn * b;
                qj[i] = -sn * a + c * b;
            }
            const double dp = dd[pending] * c * c + dd[j] * sn * sn;
            dd[j] = dd[pending] * sn * sn + dd[j] * c * c;
            dd[pending] = dp;
            if (rows_of[pending] != rows_of[j]) rows_of[pending] = rows_of[j] = both_halves;
            dropped[ndrop++] = pending;
        } else {
            keep[nkeep++] = pending;
        }
        pending = j;
    }
    if (pending >= 0) keep[nkeep++] = pending;

    // The kept poles, ascending.
    const int k = nkeep;
    std::vector<double> dk(static_cast<std::size_t>(k)), zk(static_cast<std::size_t>(k)),
        z2(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        dk[static_cast<std::size_t>(i)] = dd[keep[i]];
        zk[static_cast<std::size_t>(i)] = z[keep[i]];
        z2[static_cast<std::size_t>(i)] = z[keep[i]] * z[keep[i]];
    }
    for (int jj = 0; jj < k; ++jj)
        if (!secular_root(k, dk.data(), z2.data(), r, jj, delta, origin[jj], xs[jj])) return 1;

    // z from the roots: z_i^2 = prod_j (lambda_j - D_i) / (rho prod_j!=i (D_j - D_i)).
    for (int i = 0; i < k; ++i) {
        const double di = dk[static_cast<std::size_t>(i)];
        auto gap_to_root = [&](int jj) { return (dk[static_cast<std::size_t>(origin[jj])] - di) + xs[jj]; };
        double prod = gap_to_root(k - 1) / r;
        for (int jj = 0; jj < i; ++jj) prod *= gap_to_root(jj) / (dk[static_cast<std::size_t>(jj)] - di);
        for (int jj = i; jj < k - 1; ++jj) prod *= gap_to_root(jj) / (dk[static_cast<std::size_t>(jj + 1)] - di);
        zhat[i] = std::copysign(std::sqrt(std::max(prod, 0.0)), zk[static_cast<std::size_t>(i)]);
    }
    for (int jj = 0; jj < k; ++jj) lam[jj] = dk[static_cast<std::size_t>(origin[jj])] + xs[jj];

    // The kept columns by their rows: top only, both halves, bottom only.
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < k; ++i) ++counts[rows_of[keep[i]]];
    const int k1 = counts[top_rows], k2 = counts[both_halves], k3 = counts[bottom_rows];
    int place[3] = {0, k1, k1 + k2};
    std::vector<int> slot(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) slot[static_cast<std::size_t>(i)] = place[rows_of[keep[i]]]++;

    // U (k x k, rows in slot order): the eigenvectors of D + rho z z^T.
    double* const u = big_a;
    for (int jj = 0; jj < k; ++jj) {
        double* uj = u + static_cast<Index>(jj) * k;
        double norm = 0.0;
        for (int i = 0; i < k; ++i) {
            const double v = zhat[i] / ((dk[static_cast<std::size_t>(i)] - dk[static_cast<std::size_t>(origin[jj])]) - xs[jj]);
            uj[slot[static_cast<std::size_t>(i)]] = v;
            norm += v * v;
        }
        norm = std::sqrt(norm);
        for (int i = 0; i < k; ++i) uj[i] /= norm;
    }

    // Compact copies of the kept columns' non-zero rows, and of the dropped columns.
    double* const top = big_b;                                  // n1 x (k1 + k2)
    double* const bottom = top + static_cast<Index>(n1) * (k1 + k2);  // n2 x (k2 + k3)
    double* const gone = bottom + static_cast<Index>(n2) * (k2 + k3);  // s x ndrop
    for (int i = 0; i < k; ++i) {
        const int sl = slot[static_cast<std::size_t>(i)];
        const double* c = col(keep[i]);
        if (sl < k1 + k2) std::copy_n(c, n1, top + static_cast<Index>(sl) * n1);
        if (sl >= k1) std::copy_n(c + n1, n2, bottom + static_cast<Index>(sl - k1) * n2);
    }
    for (int t = 0; t < ndrop; ++t) std::copy_n(col(dropped[t]), s, gone + static_cast<Index>(t) * s);

    // The new columns 0 .. k-1 of the piece, then the dropped ones.
    if (k > 0) {
        if (n1 > 0 && k1 + k2 > 0)
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n1, k, k1 + k2, 1.0, top, n1, u, k, 0.0, qb, static_cast<int>(ldq));
        else
            for (int jj = 0; jj < k; ++jj) std::fill_n(col(jj), n1, 0.0);
        if (n2 > 0 && k2 + k3 > 0)
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n2, k, k2 + k3, 1.0, bottom, n2, u + k1, k, 0.0,
                        qb + n1, static_cast<int>(ldq));
        else
            for (int jj = 0; jj < k; ++jj) std::fill_n(col(jj) + n1, n2, 0.0);
    }
    for (int t = 0; t < ndrop; ++t) std::copy_n(gone + static_cast<Index>(t) * s, s, col(k + t));

    // Eigenvalues ascending, the columns with them.
    double* const values = delta;  // free again
    for (int jj = 0; jj < k; ++jj) values[jj] = lam[jj];
    for (int t = 0; t < ndrop; ++t) values[k + t] = dd[dropped[t]];
    std::iota(final_order, final_order + s, 0);
    std::stable_sort(final_order, final_order + s, [&](int a, int b) { return values[a] < values[b]; });
    // Column c of the result is column final_order[c] now: follow the cycles.
    std::vector<char> done(static_cast<std::size_t>(s), 0);
    for (int c = 0; c < s; ++c) {
        p.d[o + c] = values[final_order[c]];
        if (done[static_cast<std::size_t>(c)] || final_order[c] == c) continue;
        std::copy_n(col(c), s, buffer);
        int at = c;
        while (final_order[at] != c) {
            std::copy_n(col(final_order[at]), s, col(at));
            done[static_cast<std::size_t>(at)] = 1;
            at = final_order[at];
        }
        std::copy_n(buffer, s, col(at));
        done[static_cast<std::size_t>(at)] = 1;
    }
    return 0;
}

int solve_piece(const Piece& p, int o, int s) {
    // A leaf whose QL iteration does not settle (long runs of equal
    // eigenvalues coupled at the rounding level stall it) is torn further;
    // a piece of one row always settles.
    if (s <= kLeafOrder && solve_leaf(p, o, s) == 0) return 0;
    const int n1 = s / 2;
    const double b = p.e[o + n1 - 1];
    const double rho = std::abs(b);
    p.d[o + n1 - 1] -= rho;
    p.d[o + n1] -= rho;
    if (solve_piece(p, o, n1) != 0 || solve_piece(p, o + n1, s - n1) != 0) return 1;
    return merge(p, o, s, n1, rho, b < 0.0 ? -1.0 : 1.0);
}

}  // namespace

int EIG_TRIDIVIDE(int m, std::span<double> d, std::span<double> e, std::span<double> q, std::span<double> work,
                  std::span<int> iwork) {
    if (m < 1) return 0;
    const auto mm = static_cast<std::size_t>(m);
    std::fill_n(q.begin(), mm * mm, 0.0);
    // Scaled to norm one: the products of the secular stage neither overflow nor underflow.
    double scale = 0.0;
    for (std::size_t i = 0; i < mm; ++i) scale = std::max(scale, std::abs(d[i]));
    for (std::size_t i = 0; i + 1 < mm; ++i) scale = std::max(scale, std::abs(e[i]));
    if (scale == 0.0) {
        for (std::size_t i = 0; i < mm; ++i) q[i + i * mm] = 1.0;
        return 0;
    }
    for (std::size_t i = 0; i < mm; ++i) d[i] /= scale;
    for (std::size_t i = 0; i + 1 < mm; ++i) e[i] /= scale;
    const Piece piece{d.data(), e.data(), q.data(), static_cast<Index>(m), work.data(), iwork.data()};
    const int status = solve_piece(piece, 0, m);
    for (std::size_t i = 0; i < mm; ++i) d[i] *= scale;
    return status;
}

}  // namespace numlib
