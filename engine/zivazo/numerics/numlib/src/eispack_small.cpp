// Small pieces of the complex general eigenroutines: modulus, square root,
// division, back-transformation of balancing, the driver and the complex
// Cholesky factorisation.

#include "numlib/eispack_complex.h"

#include "eispack_index.h"
#include "pythag.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace numlib {

using detail::Matrix1;
using detail::Vector1;

double EIG_PYTHAG(double a, double b) { return detail::pythag(a, b); }

// Principal square root: the real part is non-negative and the imaginary part takes the sign of
// xi. The larger component comes from a sum without cancellation, the other from dividing xi by
// it. For -3 + 4i the modulus is 5, so s = 2 becomes ri and rr = 0.5 * 4 / 2 = 1.
void EIG_CSROOT(double xr, double xi, double& yr, double& yi) {
    double s = std::sqrt(0.5 * (EIG_PYTHAG(xr, xi) + std::abs(xr)));
    double rr = 0.0, ri = 0.0;
    if (xr >= 0.0) rr = s;
    if (xi < 0.0) s = -s;
    if (xr <= 0.0) ri = s;
    if (xr < 0.0) rr = 0.5 * (xi / ri);
    if (xr > 0.0) ri = 0.5 * (xi / rr);
    yr = rr;
    yi = ri;
}

// Scaling by |br| + |bi| before squaring keeps the denominator between 0.5 and 1, so squaring a
// large or tiny divisor does not overflow or vanish. The divisor must not be zero.
void EIG_CDIV(double ar, double ai, double br, double bi, double& cr, double& ci) {
    double s = std::abs(br) + std::abs(bi);
    const double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
    s = brs * brs + bis * bis;
    cr = (ars * brs + ais * bis) / s;
    ci = (ais * brs - ars * bis) / s;
}

void EIG_CBABK2(int nm, int n, int low, int igh, std::span<const double> scale_in, int m,
                std::span<double> zr_in, std::span<double> zi_in) {
    if (m == 0) return;
    const Matrix1 zr(zr_in, nm), zi(zi_in, nm);
    auto scale = [&](int i) { return scale_in[static_cast<std::size_t>(i - 1)]; };
    if (igh != low) {
        for (int i = low; i <= igh; ++i) {
            const double s = scale(i);
            for (int j = 1; j <= m; ++j) {
                zr(i, j) *= s;
                zi(i, j) *= s;
            }
        }
    }
    for (int ii = 1; ii <= n; ++ii) {
        int i = ii;
        if (i >= low && i <= igh) continue;
        // Rows before low are swapped back from low - 1 down to 1, those after igh upwards: with
        // low = 3, ii = 1, 2 gives i = 2, 1. Swaps sharing a row do not commute, so the order
        // matters.
        if (i < low) i = low - ii;
        const int k = static_cast<int>(scale(i));
        if (k == i) continue;
        for (int j = 1; j <= m; ++j) {
            std::swap(zr(i, j), zr(k, j));
            std::swap(zi(i, j), zi(k, j));
        }
    }
}

void EIG_CG(int nm, int n, std::span<double> ar, std::span<double> ai, std::span<double> wr,
            std::span<double> wi, int matz, std::span<double> zr, std::span<double> zi,
            std::span<double> fv1, std::span<double> fv2, std::span<double> fv3, int& ierr) {
    if (n > nm) {
        ierr = 10 * n;
        return;
    }
    int low = 0, igh = 0;
    EIG_CBAL(nm, n, ar, ai, low, igh, fv1);
    EIG_CORTH(nm, n, low, igh, ar, ai, fv2, fv3);
    if (matz == 0) {
        EIG_COMQR(nm, n, low, igh, ar, ai, wr, wi, ierr);
        return;
    }
    EIG_COMQR2(nm, n, low, igh, fv2, fv3, ar, ai, wr, wi, zr, zi, ierr);
    // fv1 still carries the scale factors and swap indices; after a failed iteration there are no
    // vectors to transform back.
    if (ierr == 0) EIG_CBABK2(nm, n, low, igh, fv1, n, zr, zi);
}

// Factors a Hermitian matrix as U^H U, reading the diagonal and lower triangle and writing U
// strictly above the diagonal. The reciprocals of U's diagonal go to p, so the input triangle
// survives.
void EIG_CCHOL(int n, std::span<std::complex<double>> a_in, int lda, std::span<double> p,
               int& ierr) {
    const std::size_t ld = static_cast<std::size_t>(lda);
    auto A = [&](int i, int j) -> std::complex<double>& {
        return a_in[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld];
    };
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            std::complex<double> g = std::conj(A(j, i));
            for (int k = 1; k < i; ++k) g -= std::conj(A(k, i)) * A(k, j);
            if (j == i) {
                const double d = g.real();
                // Negated so that a NaN pivot fails too; p then holds that pivot itself, not a
                // reciprocal.
                if (!(d > 0.0)) {
                    p[static_cast<std::size_t>(i - 1)] = d;
                    ierr = 1;
                    return;
                }
                p[static_cast<std::size_t>(i - 1)] = 1.0 / std::sqrt(d);
            } else {
                A(i, j) = p[static_cast<std::size_t>(i - 1)] * g;
            }
        }
    }
    ierr = 0;
}

}  // namespace numlib
