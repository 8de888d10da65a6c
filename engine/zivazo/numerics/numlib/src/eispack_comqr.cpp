// Complex QR iteration for the eigenvalues of an upper Hessenberg matrix, and
// the iteration it shares with the eigenvector variant.

#include "numlib/eispack_complex.h"

#include "double_pairs.h"
#include "eispack_qr.h"
#include "pythag.h"

#include <algorithm>
#include <cmath>

namespace numlib {

using detail::Matrix1;
using detail::QrVectors;
using detail::Vector1;
using detail::both;
using detail::DoublePair;
using detail::load_pair;
using detail::load_quad;
using detail::Quad;
using detail::store_quad;
using detail::store_pair;

namespace {

// The index l of the first negligible sub-diagonal element at or below row
// en (low when none): a sub-diagonal element that no longer changes the sum
// of the moduli of its two diagonal neighbours.
int negligible_subdiagonal(const Matrix1& hr, const Matrix1& hi, int low, int en) {
    // Scanned upward from en, so the lowest split is found first. With neighbours summing to 2, an
    // element of 1e-17 is lost in the addition and counts as zero. Only hr is tested because the
    // sub-diagonal is kept real.
    for (int l = en; l > low; --l) {
        const double tst1 = std::abs(hr(l - 1, l - 1)) + std::abs(hi(l - 1, l - 1)) +
                            std::abs(hr(l, l)) + std::abs(hi(l, l));
        const double tst2 = tst1 + std::abs(hr(l, l - 1));
        if (tst2 == tst1) return l;
    }
    return low;
}

// The shift of iteration `its` on the trailing block ending at en: the
// eigenvalue of the trailing 2x2 block nearer h(en, en), or an exceptional
// real shift at the 10th and 20th iteration.
void qr_shift(const Matrix1& hr, const Matrix1& hi, int en, int its, double& sr, double& si) {
    const int enm1 = en - 1;
    if (its == 10 || its == 20) {
        // hr(en-1, en-2) does not exist when en is 2.
        const double below = (en - 2 >= 1) ? std::abs(hr(enm1, en - 2)) : 0.0;
        sr = std::abs(hr(en, enm1)) + below;
        si = 0.0;
        return;
    }
    sr = hr(en, en);
    si = hi(en, en);
    // The product of the two off-diagonal elements; the lower one is real, so two multiplications
    // are enough.
    double xr = hr(enm1, en) * hr(en, enm1);
    double xi = hi(enm1, en) * hr(en, enm1);
    // The 2x2 block is triangular and h(en, en) is itself the eigenvalue wanted.
    if (xr == 0.0 && xi == 0.0) return;
    const double yr = (hr(enm1, enm1) - sr) / 2.0;
    const double yi = (hi(enm1, enm1) - si) / 2.0;
    double zzr = 0.0, zzi = 0.0;
    EIG_CSROOT(yr * yr - yi * yi + xr, 2.0 * yr * yi + xi, zzr, zzi);
    // Chooses the sign of the root that adds to y instead of cancelling it. The larger divisor
    // gives the smaller correction, hence the nearer eigenvalue. For rows (4, 2) and (2, 1), x =
    // 4, y = 1.5 and the root is 2.5, so the correction is 4 / 4 = 1 and the shift is 0; the other
    // eigenvalue is 5.
    if (yr * zzr + yi * zzi < 0.0) {
        zzr = -zzr;
        zzi = -zzi;
    }
    EIG_CDIV(xr, xi, yr + zzr, yi + zzi, xr, xi);
    sr -= xr;
    si -= xi;
}

// The rotation of columns j-1 (a) and j (b) on four rows from row r on.
[[gnu::always_inline]] inline void rotate_four(double* ar, double* ai, double* br, double* bi, const Quad& vxr,
                                               const Quad& vxi, const Quad& vc) {
    // Everything is loaded before the first store, because both new columns need the old values of
    // both.
    Quad yr, yi, zzr, zzi;
    load_quad(yr, ar);
    load_quad(yi, ai);
    load_quad(zzr, br);
    load_quad(zzi, bi);
    store_quad(ar, vxr * yr - vxi * yi + vc * zzr);
    store_quad(ai, vxr * yi + vxi * yr + vc * zzi);
    store_quad(br, vxr * zzr + vxi * zzi - vc * yr);
    store_quad(bi, vxr * zzi - vxi * zzr - vc * yi);
}

// One shifted QR step on rows and columns l..en: reduce to triangle by
// rows, then apply the inverse operations to the columns.  kQuads: the
// column rotations four rows a register where four rows remain, else two.
template <bool kQuads>
[[gnu::always_inline]] inline void qr_step_body(const Matrix1& hr, const Matrix1& hi, const Vector1& wr, const Vector1& wi, int n,
             int low, int igh, int l, int en, const QrVectors* z) {
    // The eigenvectors need the whole triangle, so with z the rotations cover all columns up to n
    // and all rows from 1. For eigenvalues alone the block l..en is enough.
    const int last_column = z ? n : en;
    const int first_row = z ? 1 : l;
    const int lp1 = l + 1;
    for (int i = lp1; i <= en; ++i) {
        // The rotation that removes hr(i, i-1) is kept for the column pass: its complex cosine in
        // wr(i-1) and wi(i-1), its real sine in hi(i, i-1), a place that is free because the
        // sub-diagonal is real. wr and wi are therefore scratch for roots not yet found.
        const double s = hr(i, i - 1);
        hr(i, i - 1) = 0.0;
        // A diagonal of 3 over a sub-diagonal of 4 gives norm 5, cosine 0.6 and sine 0.8.
        const double norm = detail::pythag(detail::pythag(hr(i - 1, i - 1), hi(i - 1, i - 1)), s);
        const double xr = hr(i - 1, i - 1) / norm;
        wr(i - 1) = xr;
        const double xi = hi(i - 1, i - 1) / norm;
        wi(i - 1) = xi;
        hr(i - 1, i - 1) = norm;
        hi(i - 1, i - 1) = 0.0;
        hi(i, i - 1) = s / norm;
        // Rows i-1 and i of a column lie side by side: one pair holds both,
        // row i's differences written as sums with negated products.
        const double c = hi(i, i - 1);
        // Lane 0 is row i-1 and lane 1 is row i. The signs in the constants give the first the sum
        // with conj(x) and the second the product with x minus the sine term; swapping the lanes
        // below brings each row the other's element.
        const DoublePair vxr = both(xr), vxi{xi, -xi}, vxi2{-xi, xi}, vc{c, -c};
        for (int j = i; j <= last_column; ++j) {
            double* pr = &hr(i - 1, j);
            double* pi = &hi(i - 1, j);
            const DoublePair r = load_pair(pr), q = load_pair(pi);
            const DoublePair rs = __builtin_shufflevector(r, r, 1, 0), qs = __builtin_shufflevector(q, q, 1, 0);
            store_pair(pr, vxr * r + vxi * q + vc * rs);
            store_pair(pi, vxr * q + vxi2 * r + vc * qs);
        }
    }
    double last_r = 0.0;
    double last_i = hi(en, en);
    // The rotations make each diagonal element real except the last. Row en is turned by a unit
    // factor to make that one real too; otherwise the column pass would need an imaginary part on
    // the sub-diagonal, which it does not compute. Column en gets the inverse factor at the end.
    if (last_i != 0.0) {
        const double norm = detail::pythag(hr(en, en), last_i);
        last_r = hr(en, en) / norm;
        last_i = last_i / norm;
        hr(en, en) = norm;
        hi(en, en) = 0.0;
        for (int j = en + 1; j <= last_column; ++j) {
            const double yr = hr(en, j), yi = hi(en, j);
            hr(en, j) = last_r * yr + last_i * yi;
            hi(en, j) = last_r * yi - last_i * yr;
        }
    }
    // Has to follow the complete row pass: column j-1 must already carry the rotations from the
    // left before it is combined with column j.
    for (int j = lp1; j <= en; ++j) {
        const double xr = wr(j - 1), xi = wi(j - 1);
        // Two rows a pair, each lane the operations of one row.
        const double c = hi(j, j - 1);
        const DoublePair vxr = both(xr), vxi = both(xi), vc = both(c);
        const Quad qxr = {xr, xr, xr, xr}, qxi = {xi, xi, xi, xi}, qc = {c, c, c, c};
        // The register loops stop short of row j, which needs separate treatment in the loop after
        // them.
        int i = first_row;
        if constexpr (kQuads)
            for (; i + 3 < j; i += 4) rotate_four(&hr(i, j - 1), &hi(i, j - 1), &hr(i, j), &hi(i, j), qxr, qxi, qc);
        for (; i + 1 < j; i += 2) {
            double* ar = &hr(i, j - 1);
            double* ai = &hi(i, j - 1);
            double* br = &hr(i, j);
            double* bi = &hi(i, j);
            const DoublePair yr = load_pair(ar), yi = load_pair(ai), zzr = load_pair(br), zzi = load_pair(bi);
            store_pair(ai, vxr * yi + vxi * yr + vc * zzi);
            store_pair(ar, vxr * yr - vxi * yi + vc * zzr);
            store_pair(br, vxr * zzr + vxi * zzi - vc * yr);
            store_pair(bi, vxr * zzi - vxi * zzr - vc * yi);
        }
        for (; i <= j; ++i) {
            const double yr = hr(i, j - 1);
            double yi = 0.0;
            const double zzr = hr(i, j), zzi = hi(i, j);
            // In row j, hi(j, j-1) holds the sine and not a matrix element. It is used as the
            // factor, its matrix value is taken as zero, and it is not overwritten.
            if (i != j) {
                yi = hi(i, j - 1);
                hi(i, j - 1) = xr * yi + xi * yr + hi(j, j - 1) * zzi;
            }
            hr(i, j - 1) = xr * yr - xi * yi + hi(j, j - 1) * zzr;
            hr(i, j) = xr * zzr + xi * zzi - hi(j, j - 1) * yr;
            hi(i, j) = xr * zzi - xi * zzr - hi(j, j - 1) * yi;
        }
        if (!z) continue;
        // The same column rotations are gathered in z, over rows low..igh only.
        int r = low;
        if constexpr (kQuads)
            for (; r + 3 <= igh; r += 4)
                rotate_four(&z->zr(r, j - 1), &z->zi(r, j - 1), &z->zr(r, j), &z->zi(r, j), qxr, qxi, qc);
        for (; r + 1 <= igh; r += 2) {
            double* ar = &z->zr(r, j - 1);
            double* ai = &z->zi(r, j - 1);
            double* br = &z->zr(r, j);
            double* bi = &z->zi(r, j);
            const DoublePair yr = load_pair(ar), yi = load_pair(ai), zzr = load_pair(br), zzi = load_pair(bi);
            store_pair(ar, vxr * yr - vxi * yi + vc * zzr);
            store_pair(ai, vxr * yi + vxi * yr + vc * zzi);
            store_pair(br, vxr * zzr + vxi * zzi - vc * yr);
            store_pair(bi, vxr * zzi - vxi * zzr - vc * yi);
        }
        for (int i = r; i <= igh; ++i) {
            const double yr = z->zr(i, j - 1), yi = z->zi(i, j - 1);
            const double zzr = z->zr(i, j), zzi = z->zi(i, j);
            z->zr(i, j - 1) = xr * yr - xi * yi + hi(j, j - 1) * zzr;
            z->zi(i, j - 1) = xr * yi + xi * yr + hi(j, j - 1) * zzi;
            z->zr(i, j) = xr * zzr + xi * zzi - hi(j, j - 1) * yr;
            z->zi(i, j) = xr * zzi - xi * zzr - hi(j, j - 1) * yi;
        }
    }
    // Completes the similarity begun on row en; when last_i was zero, no factor was applied there
    // and none is due here.
    if (last_i == 0.0) return;
    for (int i = first_row; i <= en; ++i) {
        const double yr = hr(i, en), yi = hi(i, en);
        hr(i, en) = last_r * yr - last_i * yi;
        hi(i, en) = last_r * yi + last_i * yr;
    }
    if (!z) return;
    for (int i = low; i <= igh; ++i) {
        const double yr = z->zr(i, en), yi = z->zi(i, en);
        z->zr(i, en) = last_r * yr - last_i * yi;
        z->zi(i, en) = last_r * yi + last_i * yr;
    }
}

// To be reached only on a processor with AVX; qr_step relies on its caller's wide for that.
__attribute__((target("avx"))) void qr_step_avx(const Matrix1& hr, const Matrix1& hi, const Vector1& wr,
                                                const Vector1& wi, int n, int low, int igh, int l, int en,
                                                const QrVectors* z) {
    qr_step_body<true>(hr, hi, wr, wi, n, low, igh, l, en, z);
}

void qr_step_plain(const Matrix1& hr, const Matrix1& hi, const Vector1& wr, const Vector1& wi, int n, int low,
                   int igh, int l, int en, const QrVectors* z) {
    qr_step_body<false>(hr, hi, wr, wi, n, low, igh, l, en, z);
}

void qr_step(const Matrix1& hr, const Matrix1& hi, const Vector1& wr, const Vector1& wi, int n, int low, int igh,
             int l, int en, const QrVectors* z, bool wide) {
    if (wide)
        qr_step_avx(hr, hi, wr, wi, n, low, igh, l, en, z);
    else
        qr_step_plain(hr, hi, wr, wi, n, low, igh, l, en, z);
}

}  // namespace

namespace detail {

void start_iteration(const Matrix1& hr, const Matrix1& hi, const Vector1& wr,
                     const Vector1& wi, int n, int low, int igh, const QrVectors* z) {
    const int last_column = z ? n : igh;
    for (int i = low + 1; i <= igh; ++i) {
        // An element that is already real needs no factor, and skipping it also avoids dividing by
        // a zero norm.
        if (hi(i, i - 1) == 0.0) continue;
        // Column i of a Hessenberg matrix ends at row i+1. Scaling it can make the next
        // sub-diagonal element complex, which the following pass of the loop then corrects, so i
        // must ascend.
        const int ll = std::min(i + 1, igh);
        const int first_row = z ? 1 : low;
        const double norm = detail::pythag(hr(i, i - 1), hi(i, i - 1));
        // For an element 3 + 4i the norm is 5 and y is 0.6 + 0.8i. Row i is multiplied by conj(y)
        // and column i by y, which leaves the eigenvalues as they were.
        const double yr = hr(i, i - 1) / norm;
        const double yi = hi(i, i - 1) / norm;
        hr(i, i - 1) = norm;
        hi(i, i - 1) = 0.0;
        for (int j = i; j <= last_column; ++j) {
            const double si = yr * hi(i, j) - yi * hr(i, j);
            hr(i, j) = yr * hr(i, j) + yi * hi(i, j);
            hi(i, j) = si;
        }
        for (int j = first_row; j <= ll; ++j) {
            const double si = yr * hi(j, i) + yi * hr(j, i);
            hr(j, i) = yr * hr(j, i) - yi * hi(j, i);
            hi(j, i) = si;
        }
        if (!z) continue;
        for (int j = low; j <= igh; ++j) {
            const double si = yr * z->zi(j, i) + yi * z->zr(j, i);
            z->zr(j, i) = yr * z->zr(j, i) - yi * z->zi(j, i);
            z->zi(j, i) = si;
        }
    }
    for (int i = 1; i <= n; ++i) {  // roots isolated by the balancing
        if (i >= low && i <= igh) continue;
        wr(i) = hr(i, i);
        wi(i) = hi(i, i);
    }
}

// Expects the real sub-diagonal made by start_iteration. Returns 0 when all roots are found, else
// the index en of the root that failed; the roots in en+1..igh are then set, while wr and wi at
// low..en may hold rotation data.
int qr_iterate(const Matrix1& hr, const Matrix1& hi, const Vector1& wr, const Vector1& wi,
               int n, int low, int igh, const QrVectors* z, bool wide) {
    int en = igh;
    double tr = 0.0, ti = 0.0;
    // The budget is shared by all roots, 30 * n steps in total, whereas its restarts for each root
    // and times the exceptional shifts.
    int itn = 30 * n;
    while (en >= low) {
        int its = 0;
        for (;;) {
            const int l = negligible_subdiagonal(hr, hi, low, en);
            // The last row has split off, which is also the outcome when en has come down to low.
            if (l == en) break;
            if (itn == 0) return en;
            double sr = 0.0, si = 0.0;
            qr_shift(hr, hi, en, its, sr, si);
            // The shift is taken from every diagonal element still unsolved, not just from the
            // block l..en, because the single sum tr, ti is later added back to each of them.
            for (int i = low; i <= en; ++i) {
                hr(i, i) -= sr;
                hi(i, i) -= si;
            }
            tr += sr;
            ti += si;
            ++its;
            --itn;
            qr_step(hr, hi, wr, wi, n, low, igh, l, en, z, wide);
        }
        // A root: the diagonal element plus the accumulated shifts (kept in
        // the triangle too, for the eigenvectors).
        hr(en, en) += tr;
        wr(en) = hr(en, en);
        hi(en, en) += ti;
        wi(en) = hi(en, en);
        --en;
    }
    return 0;
}

}  // namespace detail

void EIG_COMQR(int nm, int n, int low, int igh, std::span<double> hr_in, std::span<double> hi_in,
               std::span<double> wr_in, std::span<double> wi_in, int& ierr) {
    const Matrix1 hr(hr_in, nm), hi(hi_in, nm);
    const Vector1 wr(wr_in), wi(wi_in);
    // Has to run first: it makes the sub-diagonal real and stores the roots outside low..igh,
    // which the iteration does not visit. The null z limits the work to the eigenvalues, so hr and
    // hi do not end as a full triangular form.
    detail::start_iteration(hr, hi, wr, wi, n, low, igh, nullptr);
    ierr = detail::qr_iterate(hr, hi, wr, wi, n, low, igh, nullptr);
}

}  // namespace numlib
