#include "householder_blocked.h"

#include "engine/k_point_threads.h"
#include "engine/work_poll.h"

#include "kernels/vector_extensions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace numlib::detail {

namespace {

double* pairs(cplx* p) { return reinterpret_cast<double*>(p); }
const double* pairs(const cplx* p) { return reinterpret_cast<const double*>(p); }

// sqrt(sum |x_k|^2) without overflow or underflow on the way.
double norm2(const cplx* x, int n) {
    double scale = 0.0;
    for (int k = 0; k < n; ++k) scale = std::max({scale, std::abs(x[k].real()), std::abs(x[k].imag())});
    if (scale == 0.0) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const double r = x[k].real() / scale, i = x[k].imag() / scale;
        sum += r * r + i * i;
    }
    return scale * std::sqrt(sum);
}

// The reflector H = I - tau v v^H with v = (1, x') for which
// H^H (alpha, x) = (beta, 0), beta real: x becomes x', alpha is left to the
// caller.  A column that is already real and reduced gives tau = 0.
void make_reflector(cplx alpha, cplx* x, int n, double& beta, cplx& tau) {
    double xnorm = norm2(x, n);
    double ar = alpha.real(), ai = alpha.imag();
    if (xnorm == 0.0 && ai == 0.0) {
        tau = 0.0;
        beta = ar;
        return;
    }
    // Tiny columns are scaled up first, so that 1 / (alpha - beta) stays finite.
    constexpr double safe_min = DBL_MIN / DBL_EPSILON;
    int scalings = 0;
    beta = -std::copysign(std::hypot(std::hypot(ar, ai), xnorm), ar);
    while (std::abs(beta) < safe_min && scalings < 20) {
        ++scalings;
        for (int k = 0; k < n; ++k) x[k] /= safe_min;
        ar /= safe_min;
        ai /= safe_min;
        xnorm = norm2(x, n);
        beta = -std::copysign(std::hypot(std::hypot(ar, ai), xnorm), ar);
    }
    tau = cplx((beta - ar) / beta, -ai / beta);
    const cplx scale = 1.0 / cplx(ar - beta, ai);
    for (int k = 0; k < n; ++k) x[k] *= scale;
    for (int s = 0; s < scalings; ++s) beta *= safe_min;
}

// Columns of the trailing matrix updated together after each panel.
constexpr int kUpdateColumns = 64;

// Four doubles, two complex numbers, in one register.  The kernels below do
// the same operations on every lane whether the processor has 256-bit
// registers or the compiler splits them in two, so the width changes the
// speed, never the bits.
using Quad = double __attribute__((vector_size(32)));

// (By reference: a register of this width in a signature would depend on
// the processor's calling convention.)
[[gnu::always_inline]] inline void load_quad(Quad& v, const double* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store_quad(double* p, const Quad& v) { std::memcpy(p, &v, sizeof v); }

// Two neighbouring columns a0, a1 of the lower triangle from row r0 on:
// y(r) += a0(r) v0 + a1(r) v1 and s_k += sum conj(a_k(r)) v(r).  vs is v
// with real and imaginary parts swapped.
[[gnu::always_inline]] inline void column_pair(const double* a0, const double* a1, const double* v, const double* vs,
                                               double* y, int r0, int n, cplx v0, cplx v1, cplx& s0, cplx& s1) {
    const Quad re0 = {v0.real(), v0.real(), v0.real(), v0.real()};
    const Quad im0 = {-v0.imag(), v0.imag(), -v0.imag(), v0.imag()};
    const Quad re1 = {v1.real(), v1.real(), v1.real(), v1.real()};
    const Quad im1 = {-v1.imag(), v1.imag(), -v1.imag(), v1.imag()};
    Quad p0 = {0.0, 0.0, 0.0, 0.0}, q0 = p0, p1 = p0, q1 = p0;
    int r = r0;
    for (; r + 2 <= n; r += 2) {
        Quad x0, x1, vv, vw, yy;
        load_quad(x0, a0 + 2 * r);
        load_quad(x1, a1 + 2 * r);
        load_quad(vv, v + 2 * r);
        load_quad(vw, vs + 2 * r);
        load_quad(yy, y + 2 * r);
        const Quad t0 = __builtin_shufflevector(x0, x0, 1, 0, 3, 2), t1 = __builtin_shufflevector(x1, x1, 1, 0, 3, 2);
        store_quad(y + 2 * r, yy + (x0 * re0 + t0 * im0) + (x1 * re1 + t1 * im1));
        p0 += x0 * vv;
        q0 += x0 * vw;
        p1 += x1 * vv;
        q1 += x1 * vw;
    }
    double sr0 = (p0[0] + p0[1]) + (p0[2] + p0[3]), si0 = (q0[0] - q0[1]) + (q0[2] - q0[3]);
    double sr1 = (p1[0] + p1[1]) + (p1[2] + p1[3]), si1 = (q1[0] - q1[1]) + (q1[2] - q1[3]);
    for (; r < n; ++r) {
        const double x0r = a0[2 * r], x0i = a0[2 * r + 1], x1r = a1[2 * r], x1i = a1[2 * r + 1];
        const double vr = v[2 * r], vi = v[2 * r + 1];
        y[2 * r] += (x0r * v0.real() - x0i * v0.imag()) + (x1r * v1.real() - x1i * v1.imag());
        y[2 * r + 1] += (x0r * v0.imag() + x0i * v0.real()) + (x1r * v1.imag() + x1i * v1.real());
        sr0 += x0r * vr + x0i * vi;
        si0 += x0r * vi - x0i * vr;
        sr1 += x1r * vr + x1i * vi;
        si1 += x1r * vi - x1i * vr;
    }
    s0 += cplx(sr0, si0);
    s1 += cplx(sr1, si1);
}

// The part of y := A v that columns c0 .. c1 - 1 give, for the Hermitian
// matrix of order n in the lower triangle of a (diagonal read as real), two
// columns a sweep (c0 even; c1 even or n): y(c0 .. n-1) is written, the rows
// above are left alone.  vs: v with real and imaginary parts swapped.
[[gnu::always_inline]] inline void hermitian_columns_body(const CBlock& a, const cplx* v, const cplx* vs, cplx* y, int c0,
                                                          int c1) {
    const int n = a.rows;
    double* yp = pairs(y);
    const double* vp = pairs(v);
    const double* ws = pairs(vs);
    std::fill(yp + 2 * c0, yp + 2 * n, 0.0);
    int c = c0;
    for (; c + 2 <= c1; c += 2) {
        const cplx a00 = a(c, c).real(), a10 = a(c + 1, c), a11 = a(c + 1, c + 1).real();
        cplx s0 = a00 * v[c] + std::conj(a10) * v[c + 1];
        cplx s1 = a10 * v[c] + a11 * v[c + 1];
        column_pair(pairs(&a(0, c)), pairs(&a(0, c + 1)), vp, ws, yp, c + 2, n, v[c], v[c + 1], s0, s1);
        y[c] += s0;
        y[c + 1] += s1;
    }
    if (c < c1) y[c] += a(c, c).real() * v[c];
}

__attribute__((target("avx"))) void hermitian_columns_avx(const CBlock& a, const cplx* v, const cplx* vs, cplx* y, int c0,
                                                          int c1) {
    hermitian_columns_body(a, v, vs, y, c0, c1);
}

void hermitian_columns_plain(const CBlock& a, const cplx* v, const cplx* vs, cplx* y, int c0, int c1) {
    hermitian_columns_body(a, v, vs, y, c0, c1);
}

void hermitian_columns(const CBlock& a, const cplx* v, const cplx* vs, cplx* y, int c0, int c1) {
    if (kernels::has_avx())
        hermitian_columns_avx(a, v, vs, y, c0, c1);
    else
        hermitian_columns_plain(a, v, vs, y, c0, c1);
}

// Columns of A whose part of A v one block makes (even).  An order up to
// this is one block, made straight into y.
constexpr int kProductColumns = 128;

// y := A v for the Hermitian matrix of order n in the lower triangle of a.
// vs: n complex of work; parts: room for the blocks' parts.  Above
// kProductColumns each fixed block of columns makes its own part of y, side
// by side where threads are free, and the parts are added in block order.
void hermitian_times_vector(const CBlock& a, const cplx* v, cplx* y, cplx* vs, std::vector<cplx>& parts) {
    const int n = a.rows;
    for (int k = 0; k < n; ++k) vs[k] = {v[k].imag(), v[k].real()};
    if (n <= kProductColumns) {
        hermitian_columns(a, v, vs, y, 0, n);
        return;
    }
    const int blocks = (n + kProductColumns - 1) / kProductColumns;
    const auto un = static_cast<std::size_t>(n);
    parts.resize(static_cast<std::size_t>(blocks) * un);
    engine::parallel_blocks(blocks, [&](int b) {
        const int c0 = b * kProductColumns;
        hermitian_columns(a, v, vs, parts.data() + un * static_cast<std::size_t>(b), c0, std::min(n, c0 + kProductColumns));
    });
    // Row r has parts from the blocks that start at or above it.
    engine::parallel_blocks(blocks, [&](int rb) {
        const int r0 = rb * kProductColumns, r1 = std::min(n, r0 + kProductColumns);
        for (int r = r0; r < r1; ++r) {
            cplx sum = 0.0;
            for (int b = 0; b * kProductColumns <= r; ++b) sum += parts[un * static_cast<std::size_t>(b) + static_cast<std::size_t>(r)];
            y[r] = sum;
        }
    });
}

// sum conj(x_k) y_k.
cplx dot_conj(const cplx* x, const cplx* y, int n) {
    const double* xp = pairs(x);
    const double* yp = pairs(y);
    double sr = 0.0, si = 0.0;
    for (int k = 0; k < n; ++k) {
        sr += xp[2 * k] * yp[2 * k] + xp[2 * k + 1] * yp[2 * k + 1];
        si += xp[2 * k] * yp[2 * k + 1] - xp[2 * k + 1] * yp[2 * k];
    }
    return {sr, si};
}

// y := y - s x.
void subtract_scaled(cplx s, const cplx* x, cplx* y, int n) {
    const double* xp = pairs(x);
    double* yp = pairs(y);
    const double sr = s.real(), si = s.imag();
    for (int k = 0; k < n; ++k) {
        yp[2 * k] -= xp[2 * k] * sr - xp[2 * k + 1] * si;
        yp[2 * k + 1] -= xp[2 * k] * si + xp[2 * k + 1] * sr;
    }
}

// Reduces the columns i0 .. i0 + width - 1.  The matrix right of the panel is
// left as it was; w (rows from i0) receives the vectors with which the
// panel's reflectors change it: A - V W^H - W V^H, V the reflectors.
void reduce_panel(const CBlock& a, int i0, int width, double* d, double* e, cplx* tau, const CBlock& w, cplx* y,
                  std::vector<cplx>& parts) {
    const int m = a.rows;
    for (int j = 0; j < width; ++j) {
        const int i = i0 + j;
        cplx* col = &a(i, i);
        const int rows = m - i;
        // The column as the panel's earlier reflectors left it.
        for (int p = 0; p < j; ++p) {
            subtract_scaled(std::conj(w(i - i0, p)), &a(i, i0 + p), col, rows);
            subtract_scaled(std::conj(a(i, i0 + p)), &w(i - i0, p), col, rows);
        }
        col[0] = col[0].real();
        d[i] = col[0].real();
        if (i == m - 1) break;

        double beta = 0.0;
        make_reflector(col[1], col + 2, rows - 2, beta, tau[i]);
        e[i] = beta;
        col[1] = 1.0;
        const cplx* v = col + 1;
        const int n = rows - 1;
        cplx* wj = &w(i + 1 - i0, j);
        if (tau[i] == 0.0) {
            std::fill(wj, wj + n, cplx{});
            continue;
        }
        // w = tau (A - V W^H - W V^H) v, then w - tau/2 (w^H v) v.
        hermitian_times_vector(a.sub(i + 1, i + 1, n, n), v, y, y + m, parts);
        for (int p = 0; p < j; ++p) {
            const cplx* vp = &a(i + 1, i0 + p);
            const cplx* wp = &w(i + 1 - i0, p);
            subtract_scaled(dot_conj(wp, v, n), vp, y, n);
            subtract_scaled(dot_conj(vp, v, n), wp, y, n);
        }
        const cplx t = tau[i];
        for (int k = 0; k < n; ++k) wj[k] = t * y[k];
        const cplx alpha = -0.5 * t * dot_conj(wj, v, n);
        subtract_scaled(-alpha, v, wj, n);
    }
}

// The lower triangle of C := C - V W^H - W V^H by fixed blocks of columns,
// each from its diagonal down (the diagonal block whole): every block is its
// own, side by side where threads are free, and the same blocks whatever
// their number.
void update_trailing(const CBlock& c, const CBlock& v, const CBlock& w) {
    const int n = c.rows;
    engine::parallel_blocks((n + kUpdateColumns - 1) / kUpdateColumns, [&](int block) {
        const int j0 = block * kUpdateColumns, cols = std::min(kUpdateColumns, n - j0);
        const CBlock cb = c.sub(j0, j0, n - j0, cols);
        subtract_product(Op::plain, v.sub(j0, 0, n - j0, v.cols), Op::adjoint, w.sub(j0, 0, cols, w.cols), cb);
        subtract_product(Op::plain, w.sub(j0, 0, n - j0, w.cols), Op::adjoint, v.sub(j0, 0, cols, v.cols), cb);
    });
}

}  // namespace

void tridiagonalise_lower(const CBlock& a, double* d, double* e, cplx* tau, cplx* work) {
    const int m = a.rows;
    if (m < 1) return;
    const CBlock w{work, m, 2 * kPanelWidth, m};
    cplx* y = work + static_cast<std::ptrdiff_t>(m) * 2 * kPanelWidth;
    std::vector<cplx> parts;  // the column blocks' parts of each A v
    for (int i0 = 0; i0 < m;) {
        engine::long_work_stage("tridiagonal reduction, column", i0 + 1, m);
        const int left = m - i0;
        // The last columns go as one panel: nothing is left to update.
        const int width = left <= 2 * kPanelWidth ? left : kPanelWidth;
        reduce_panel(a, i0, width, d, e, tau, w, y, parts);
        const int rest = left - width;
        if (rest > 0) {
            const int i1 = i0 + width;
            update_trailing(a.sub(i1, i1, rest, rest), a.sub(i1, i0, rest, width), w.sub(width, 0, rest, width));
        }
        i0 += width;
    }
}

void apply_reflectors(const CBlock& a, const cplx* tau, const CBlock& z, cplx* work) {
    const int m = a.rows;
    const int reflectors = m - 1;
    if (reflectors < 1 || z.cols < 1) return;
    const int last_start = (reflectors - 1) / kReflectorBlock * kReflectorBlock;
    for (int i0 = last_start; i0 >= 0; i0 -= kReflectorBlock) {
        engine::long_work_stage("back-transformation, reflector", last_start - i0 + 1, reflectors);
        const int width = std::min(kReflectorBlock, reflectors - i0);
        const int rows = m - i0 - 1;  // rows i0 + 1 .. m - 1
        // The block's reflectors with their zeros and ones written out.
        const CBlock v{work, rows, width, rows};
        for (int p = 0; p < width; ++p) {
            std::fill_n(&v(0, p), p, cplx{});
            v(p, p) = 1.0;
            std::copy_n(&a(i0 + p + 2, i0 + p), rows - p - 1, &v(p + 1, p));
        }
        // H_i0 ... H_i0+width-1 = I - V T V^H, T upper triangular:
        // T(0:p, p) = -tau_p T(0:p, 0:p) (V^H v_p), T(p, p) = tau_p.
        const CBlock t{&v(0, 0) + static_cast<std::ptrdiff_t>(rows) * width, width, width, width};
        const CBlock gram{&t(0, 0) + static_cast<std::ptrdiff_t>(width) * width, width, width, width};
        product(Op::adjoint, v, Op::plain, v, gram);
        for (int p = 0; p < width; ++p) {
            for (int q = 0; q < p; ++q) {  // row by row from the top: T(k, p) for k > q is still V^H v_p
                cplx s = 0.0;
                for (int k = q; k < p; ++k) s += t(q, k) * gram(k, p);
                t(q, p) = -tau[i0 + p] * s;
            }
            t(p, p) = tau[i0 + p];
            for (int q = p + 1; q < width; ++q) t(q, p) = 0.0;
        }
        // Each chunk of vectors is its own (the first in the work array's
        // room, the others in their own), side by side where threads are free.
        const auto chunk_of_vectors = [&](int c0, cplx* room) {
            const int cols = std::min(kVectorChunk, z.cols - c0);
            const CBlock vz{room, width, kVectorChunk, width};
            const CBlock tvz{room + static_cast<std::ptrdiff_t>(width) * kVectorChunk, width, kVectorChunk, width};
            const CBlock zc = z.sub(i0 + 1, c0, rows, cols);
            product(Op::adjoint, v, Op::plain, zc, vz.sub(0, 0, width, cols));
            product(Op::plain, t, Op::plain, vz.sub(0, 0, width, cols), tvz.sub(0, 0, width, cols));
            subtract_product(Op::plain, v, Op::plain, tvz.sub(0, 0, width, cols), zc);
        };
        cplx* const room = &gram(0, 0) + static_cast<std::ptrdiff_t>(width) * width;
        engine::parallel_blocks((z.cols + kVectorChunk - 1) / kVectorChunk, [&](int chunk) {
            if (chunk == 0) {
                chunk_of_vectors(0, room);
                return;
            }
            std::vector<cplx> own(2 * static_cast<std::size_t>(width) * kVectorChunk);
            chunk_of_vectors(chunk * kVectorChunk, own.data());
        });
    }
}

}  // namespace numlib::detail
