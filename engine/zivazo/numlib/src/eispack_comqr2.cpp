// Complex QR iteration with eigenvectors: the transformations of the
// Hessenberg reduction are accumulated, the triangular form is reached by
// the shifted QR steps, and the eigenvectors come from back substitution.

#include "numlib/eispack_complex.h"

#include "eispack_shift.h"

#include <algorithm>
#include <cmath>

namespace numlib {

using detail::Matrix1;
using detail::Vector1;

namespace {

// z starts as the unit matrix and takes up the Householder reflections that
// EIG_CORTH left in ortr, orti and below the sub-diagonal of h.
void accumulate_reduction(const Matrix1& hr, const Matrix1& hi, const Vector1& ortr,
                          const Vector1& orti, const Matrix1& zr, const Matrix1& zi, int n,
                          int low, int igh) {
    // Clears z completely, so nothing the caller left there matters.
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            zr(i, j) = 0.0;
            zi(i, j) = 0.0;
        }
        zr(j, j) = 1.0;
    }
    // Runs from the last reflection to the first. At step i only rows and columns i to igh of z
    // can differ from the unit matrix, which is why the inner loops start at i.
    for (int i = igh - 1; i >= low + 1; --i) {
        // A zero here means that no reflection was made for this column.
        if (ortr(i) == 0.0 && orti(i) == 0.0) continue;
        if (hr(i, i - 1) == 0.0 && hi(i, i - 1) == 0.0) continue;
        // The negative of h formed in the reduction.
        const double norm = hr(i, i - 1) * ortr(i) + hi(i, i - 1) * orti(i);
        // The tail of the reflection vector is still stored in column i - 1 of h; its leading
        // component is already in ortr(i), orti(i).
        for (int k = i + 1; k <= igh; ++k) {
            ortr(k) = hr(k, i - 1);
            orti(k) = hi(k, i - 1);
        }
        // Applies z = z + u (u^H z) / norm to one column at a time. The plus sign goes with the
        // negative norm.
        for (int j = i; j <= igh; ++j) {
            double sr = 0.0, si = 0.0;
            for (int k = i; k <= igh; ++k) {
                sr += ortr(k) * zr(k, j) + orti(k) * zi(k, j);
                si += ortr(k) * zi(k, j) - orti(k) * zr(k, j);
            }
            sr /= norm;
            si /= norm;
            for (int k = i; k <= igh; ++k) {
                zr(k, j) = zr(k, j) + sr * ortr(k) - si * orti(k);
                zi(k, j) = zi(k, j) + sr * orti(k) + si * ortr(k);
            }
        }
    }
}

// Eigenvectors of the upper triangular result, then back to the original
// basis through the accumulated transformations.
void triangular_vectors(const Matrix1& hr, const Matrix1& hi, const Vector1& wr,
                        const Vector1& wi, const Matrix1& zr, const Matrix1& zi, int n, int low,
                        int igh) {
    double norm = 0.0;
    // Largest |re| + |im| in the upper triangle, the scale for separating equal eigenvalues below.
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) norm = std::max(norm, std::abs(hr(i, j)) + std::abs(hi(i, j)));
    // A zero norm must leave here, since the perturbation would then be zero as well and the
    // division would fail.
    if (n == 1 || norm == 0.0) return;

    // Column en of h is overwritten by eigenvector en. Going downwards keeps the smaller columns,
    // which later vectors still need, in triangular form; the diagonal is read from wr and wi
    // instead.
    for (int en = n; en >= 2; --en) {
        const double xr = wr(en), xi = wi(en);
        hr(en, en) = 1.0;
        hi(en, en) = 0.0;
        for (int i = en - 1; i >= 1; --i) {
            // Sums row i times the components already found. For the triangle with rows (1, 2) and
            // (0, 3) and en = 2, the sum is 2, the denominator is 3 - 1 = 2, and the vector is (1,
            // 1).
            double zzr = 0.0, zzi = 0.0;
            for (int j = i + 1; j <= en; ++j) {
                zzr += hr(i, j) * hr(j, en) - hi(i, j) * hi(j, en);
                zzi += hr(i, j) * hi(j, en) + hi(i, j) * hr(j, en);
            }
            double yr = xr - wr(i);
            double yi = xi - wi(i);
            if (yr == 0.0 && yi == 0.0) {
                // Equal eigenvalues: perturb the denominator by a power of
                // 0.1 just too small to change the norm.
                yr = norm;
                // With norm = 1 this ends at about 1e-16.
                do {
                    yr *= 0.1;
                } while (norm + yr > norm);
            }
            double cr = 0.0, ci = 0.0;
            EIG_CDIV(zzr, zzi, yr, yi, cr, ci);
            hr(i, en) = cr;
            hi(i, en) = ci;
            // Overflow control.
            const double tr = std::abs(hr(i, en)) + std::abs(hi(i, en));
            if (tr == 0.0) continue;
            // True while 1 / tr still registers beside tr, so scaling starts only at about 1e8.
            // Dividing the whole computed part, including the leading 1, keeps the vector's
            // direction.
            if (tr + 1.0 / tr > tr) continue;
            for (int j = i; j <= en; ++j) {
                hr(j, en) /= tr;
                hi(j, en) /= tr;
            }
        }
    }
    // The accumulated transformations do not touch these rows, so the triangular vector's
    // components are taken over directly.
    for (int i = 1; i <= n - 1; ++i) {  // vectors of isolated roots
        if (i >= low && i <= igh) continue;
        for (int j = i + 1; j <= n; ++j) {
            zr(i, j) = hr(i, j);
            zi(i, j) = hi(i, j);
        }
    }
    // Multiplies z by the triangular vectors in place. Column j needs only columns up to j, so
    // working downwards never reads a column that has already been replaced.
    for (int j = n; j >= low; --j) {
        const int m = std::min(j, igh);
        for (int i = low; i <= igh; ++i) {
            double zzr = 0.0, zzi = 0.0;
            for (int k = low; k <= m; ++k) {
                zzr += zr(i, k) * hr(k, j) - zi(i, k) * hi(k, j);
                zzi += zr(i, k) * hi(k, j) + zi(i, k) * hr(k, j);
            }
            zr(i, j) = zzr;
            zi(i, j) = zzi;
        }
    }
}

}  // namespace

// Expects h and the ortr, orti vectors as EIG_CORTH leaves them, and destroys them all. The
// vectors in z are not scaled to unit length. If ierr is not 0, z holds only accumulated
// transformations, and wr, wi at low to ierr are not eigenvalues, because the iteration also uses
// them as work space.
void EIG_COMQR2(int nm, int n, int low, int igh, std::span<double> ortr_in,
                std::span<double> orti_in, std::span<double> hr_in, std::span<double> hi_in,
                std::span<double> wr_in, std::span<double> wi_in, std::span<double> zr_in,
                std::span<double> zi_in, int& ierr) {
    const Matrix1 hr(hr_in, nm), hi(hi_in, nm), zr(zr_in, nm), zi(zi_in, nm);
    const Vector1 wr(wr_in), wi(wi_in), ortr(ortr_in), orti(orti_in);
    ierr = 0;
    accumulate_reduction(hr, hi, ortr, orti, zr, zi, n, low, igh);

    if (igh > low) {  // real sub-diagonal elements
        for (int i = low + 1; i <= igh; ++i) {
            const int ll = std::min(i + 1, igh);
            if (hi(i, i - 1) == 0.0) continue;
            // For an element 3 + 4i, norm is 5 and the phase is 0.6 + 0.8i. Row i is multiplied by
            // the conjugate phase and column i by the phase, a similarity that leaves 5 on the
            // sub-diagonal.
            const double norm = EIG_PYTHAG(hr(i, i - 1), hi(i, i - 1));
            const double yr = hr(i, i - 1) / norm;
            const double yi = hi(i, i - 1) / norm;
            hr(i, i - 1) = norm;
            hi(i, i - 1) = 0.0;
            for (int j = i; j <= n; ++j) {
                const double si = yr * hi(i, j) - yi * hr(i, j);
                hr(i, j) = yr * hr(i, j) + yi * hi(i, j);
                hi(i, j) = si;
            }
            // Column i of a Hessenberg matrix ends at row i + 1, so no row below ll needs the
            // phase.
            for (int j = 1; j <= ll; ++j) {
                const double si = yr * hi(j, i) + yi * hr(j, i);
                hr(j, i) = yr * hr(j, i) - yi * hi(j, i);
                hi(j, i) = si;
            }
            // The same column phase goes into z, which must follow every column operation on h.
            for (int j = low; j <= igh; ++j) {
                const double si = yr * zi(j, i) + yi * zr(j, i);
                zr(j, i) = yr * zr(j, i) - yi * zi(j, i);
                zi(j, i) = si;
            }
        }
    }
    for (int i = 1; i <= n; ++i) {  // roots isolated by the balancing
        if (i >= low && i <= igh) continue;
        wr(i) = hr(i, i);
        wi(i) = hi(i, i);
    }

    // Roots are found from the bottom up, and en is the last row still active. tr and ti add up
    // all shifts taken off the diagonal, and itn is one budget shared by all roots, 120 steps for
    // n = 4.
    int en = igh;
    double tr = 0.0, ti = 0.0;
    int itn = 30 * n;
    while (en >= low) {
        int its = 0;
        const int enm1 = en - 1;
        for (;;) {
            const int l = detail::negligible_subdiagonal(hr, hi, low, en);
            // The element to the left of h(en, en) is negligible, so that diagonal element is a
            // root.
            if (l == en) break;
            if (itn == 0) {
                ierr = en;
                return;
            }
            double sr = 0.0, si = 0.0;
            detail::qr_shift(hr, hi, en, its, sr, si);
            // The shift comes off all active rows from low, not just from l, so that one total, tr
            // + i ti, is right for every root still to be found.
            for (int i = low; i <= en; ++i) {
                hr(i, i) -= sr;
                hi(i, i) -= si;
            }
            tr += sr;
            ti += si;
            ++its;
            --itn;

            const int lp1 = l + 1;
            // Factorisation into Q R by one rotation per sub-diagonal element. The complex part of
            // each rotation is saved in wr(i - 1), wi(i - 1) and the real part in hi(i, i - 1),
            // free because the sub-diagonal is real; the column pass below reads them back.
            for (int i = lp1; i <= en; ++i) {
                const double s = hr(i, i - 1);
                hr(i, i - 1) = 0.0;
                const double norm = EIG_PYTHAG(EIG_PYTHAG(hr(i - 1, i - 1), hi(i - 1, i - 1)), s);
                const double xr = hr(i - 1, i - 1) / norm;
                wr(i - 1) = xr;
                const double xi = hi(i - 1, i - 1) / norm;
                wi(i - 1) = xi;
                hr(i - 1, i - 1) = norm;
                hi(i - 1, i - 1) = 0.0;
                hi(i, i - 1) = s / norm;
                // Runs to n rather than en, because back substitution needs the whole triangular
                // matrix and not just the active block.
                for (int j = i; j <= n; ++j) {
                    const double yr = hr(i - 1, j), yi = hi(i - 1, j);
                    const double zzr = hr(i, j), zzi = hi(i, j);
                    hr(i - 1, j) = xr * yr + xi * yi + hi(i, i - 1) * zzr;
                    hi(i - 1, j) = xr * yi - xi * yr + hi(i, i - 1) * zzi;
                    hr(i, j) = xr * zzr - xi * zzi - hi(i, i - 1) * yr;
                    hi(i, j) = xr * zzi + xi * zzr - hi(i, i - 1) * yi;
                }
            }
            double last_r = 0.0;
            double last_i = hi(en, en);
            // Turns the last diagonal element real as well. The phase in last_r, last_i is kept,
            // as column en must be multiplied by it after the rotations.
            if (last_i != 0.0) {
                const double norm = EIG_PYTHAG(hr(en, en), last_i);
                last_r = hr(en, en) / norm;
                last_i = last_i / norm;
                hr(en, en) = norm;
                hi(en, en) = 0.0;
                for (int j = en + 1; j <= n; ++j) {
                    const double yr = hr(en, j), yi = hi(en, j);
                    hr(en, j) = last_r * yr + last_i * yi;
                    hi(en, j) = last_r * yi - last_i * yr;
                }
            }
            // Forms R Q by applying the saved rotations to the columns, in the order in which they
            // were made.
            for (int j = lp1; j <= en; ++j) {
                const double xr = wr(j - 1), xi = wi(j - 1);
                for (int i = 1; i <= j; ++i) {
                    const double yr = hr(i, j - 1);
                    double yi = 0.0;
                    const double zzr = hr(i, j), zzi = hi(i, j);
                    // In row j the imaginary slot of column j - 1 holds the rotation's real part,
                    // not a matrix element, so it must be neither read as one nor overwritten.
                    if (i != j) {
                        yi = hi(i, j - 1);
                        hi(i, j - 1) = xr * yi + xi * yr + hi(j, j - 1) * zzi;
                    }
                    hr(i, j - 1) = xr * yr - xi * yi + hi(j, j - 1) * zzr;
                    hr(i, j) = xr * zzr + xi * zzi - hi(j, j - 1) * yr;
                    hi(i, j) = xr * zzi - xi * zzr - hi(j, j - 1) * yi;
                }
                // The same rotation on the columns of z, to keep it in step with h.
                for (int i = low; i <= igh; ++i) {
                    const double yr = zr(i, j - 1), yi = zi(i, j - 1);
                    const double zzr = zr(i, j), zzi = zi(i, j);
                    zr(i, j - 1) = xr * yr - xi * yi + hi(j, j - 1) * zzr;
                    zi(i, j - 1) = xr * yi + xi * yr + hi(j, j - 1) * zzi;
                    zr(i, j) = xr * zzr + xi * zzi - hi(j, j - 1) * yr;
                    zi(i, j) = xr * zzi - xi * zzr - hi(j, j - 1) * yi;
                }
            }
            if (last_i != 0.0) {
                for (int i = 1; i <= en; ++i) {
                    const double yr = hr(i, en), yi = hi(i, en);
                    hr(i, en) = last_r * yr - last_i * yi;
                    hi(i, en) = last_r * yi + last_i * yr;
                }
                for (int i = low; i <= igh; ++i) {
                    const double yr = zr(i, en), yi = zi(i, en);
                    zr(i, en) = last_r * yr - last_i * yi;
                    zi(i, en) = last_r * yi + last_i * yr;
                }
            }
        }
        // Gives back the accumulated shift. Only this element is corrected, since the rows above
        // are still being iterated on with the shift removed.
        hr(en, en) += tr;
        wr(en) = hr(en, en);
        hi(en, en) += ti;
        wi(en) = hi(en, en);
        en = enm1;
    }
    // Reached only when every root has converged, so h is triangular and wr, wi are complete.
    triangular_vectors(hr, hi, wr, wi, zr, zi, n, low, igh);
}

}  // namespace numlib
