/*
 * Factors a column-major matrix in place by Gaussian elimination with partial pivoting, and
 * derives a condition estimate, a determinant and an inverse from the factors. DGEFA or DGECO has
 * to run first, because DGEDI reads the factors and the pivot list they leave behind. LIB_RINV
 * chains DGECO and DGEDI and stops in between if a pivot is zero. Row and column numbers are
 * 1-based throughout, including those in ipvt and info.
 */
#include "hirsch_fye/linpack.h"

#include <cblas.h>

#include <cmath>
#include <cstring>

namespace hirsch_fye {
namespace {

// Element (i, j), both 1-based, of a column-major matrix.
inline double& at(double* a, int lda, int i, int j) { return a[static_cast<long>(j - 1) * lda + (i - 1)]; }

// Magnitude of a with the sign of b, where b = 0 counts as positive.
double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The elimination shared by DGEFA and DGECO.
int eliminate(double* a, int lda, int n, int* ipvt) {
    int info = 0;
    for (int k = 1; k <= n - 1; ++k) {
        // idamax counts from 0 within the subcolumn, so adding k yields the 1-based row.
        const int l = static_cast<int>(cblas_idamax(n - k + 1, &at(a, lda, k, k), 1)) + k;
        ipvt[k - 1] = l;
        if (at(a, lda, l, k) == 0.0) {
            // A zero pivot skips the step but not the rest, so info ends up naming the last such
            // column.
            info = k;
            continue;
        }
        if (l != k) std::swap(at(a, lda, l, k), at(a, lda, k, k));
        // Multipliers are stored negated, which lets the later steps add. For rows (1, 2) and (4,
        // 3) the pivot is 4, the multiplier -0.25, and the last pivot 2 - 0.25 * 3 = 1.25.
        double t = -1.0 / at(a, lda, k, k);
        cblas_dscal(n - k, t, &at(a, lda, k + 1, k), 1);
        for (int j = k + 1; j <= n; ++j) {
            t = at(a, lda, l, j);
            if (l != k) {
                at(a, lda, l, j) = at(a, lda, k, j);
                at(a, lda, k, j) = t;
            }
            cblas_daxpy(n - k, t, &at(a, lda, k + 1, k), 1, &at(a, lda, k + 1, j), 1);
        }
    }
    // Written unconditionally, so n must be at least 1.
    ipvt[n - 1] = n;
    if (at(a, lda, n, n) == 0.0) info = n;
    return info;
}

}  // namespace

void DGEFA(double* a, int lda, int n, int* ipvt, int& info) { info = eliminate(a, lda, n, ipvt); }

void DGECO(double* a, int lda, int n, int* ipvt, double& rcond, double* z) {
    double anorm = 0.0;
    // The largest column sum has to be taken before the elimination overwrites a.
    for (int j = 1; j <= n; ++j) anorm = std::fmax(anorm, cblas_dasum(n, &at(a, lda, 1, j), 1));
    eliminate(a, lda, n, ipvt);

    // Solve trans(U) w = e, the signs of e chosen for the greatest growth.
    double ek = 1.0;
    for (int j = 0; j < n; ++j) z[j] = 0.0;
    for (int k = 1; k <= n; ++k) {
        if (z[k - 1] != 0.0) ek = sign_of(ek, -z[k - 1]);
        // Scaling down whenever the quotient would exceed 1 in magnitude keeps the solve from
        // overflowing on tiny pivots.
        if (std::fabs(ek - z[k - 1]) > std::fabs(at(a, lda, k, k))) {
            const double s = std::fabs(at(a, lda, k, k)) / std::fabs(ek - z[k - 1]);
            cblas_dscal(n, s, z, 1);
            ek *= s;
        }
        double wk = ek - z[k - 1];
        double wkm = -ek - z[k - 1];
        double s = std::fabs(wk);
        double sm = std::fabs(wkm);
        if (at(a, lda, k, k) != 0.0) {
            wk /= at(a, lda, k, k);
            wkm /= at(a, lda, k, k);
        } else {
            // A zero pivot cannot be divided by; 1 stands in so that the estimate can go on.
            wk = 1.0;
            wkm = 1.0;
        }
        const int kp1 = k + 1;
        if (kp1 <= n) {
            for (int j = kp1; j <= n; ++j) {
                sm += std::fabs(z[j - 1] + wkm * at(a, lda, k, j));
                z[j - 1] += wk * at(a, lda, k, j);
                s += std::fabs(z[j - 1]);
            }
            // z already contains the update for wk. If the other sign gives more growth, adding
            // the difference t switches to it without starting over.
            if (s < sm) {
                const double t = wkm - wk;
                wk = wkm;
                for (int j = kp1; j <= n; ++j) z[j - 1] += t * at(a, lda, k, j);
            }
        }
        z[k - 1] = wk;
    }
    double s = 1.0 / cblas_dasum(n, z, 1);
    cblas_dscal(n, s, z, 1);

    // Solve trans(L) y = w.
    for (int kb = 1; kb <= n; ++kb) {
        const int k = n + 1 - kb;
        if (k < n) z[k - 1] += cblas_ddot(n - k, &at(a, lda, k + 1, k), 1, &z[k], 1);
        if (std::fabs(z[k - 1]) > 1.0) {
            s = 1.0 / std::fabs(z[k - 1]);
            cblas_dscal(n, s, z, 1);
        }
        const int l = ipvt[k - 1];
        std::swap(z[l - 1], z[k - 1]);
    }
    s = 1.0 / cblas_dasum(n, z, 1);
    cblas_dscal(n, s, z, 1);
    // From here on ynorm records each rescaling of z, so that it ends as the norm of y relative to
    // that of z.
    double ynorm = 1.0;

    // Solve L v = y.
    for (int k = 1; k <= n; ++k) {
        const int l = ipvt[k - 1];
        const double t = z[l - 1];
        z[l - 1] = z[k - 1];
        z[k - 1] = t;
        if (k < n) cblas_daxpy(n - k, t, &at(a, lda, k + 1, k), 1, &z[k], 1);
        if (std::fabs(z[k - 1]) > 1.0) {
            s = 1.0 / std::fabs(z[k - 1]);
            cblas_dscal(n, s, z, 1);
            ynorm *= s;
        }
    }
    s = 1.0 / cblas_dasum(n, z, 1);
    cblas_dscal(n, s, z, 1);
    ynorm *= s;

    // Solve U z = v.
    for (int kb = 1; kb <= n; ++kb) {
        const int k = n + 1 - kb;
        if (std::fabs(z[k - 1]) > std::fabs(at(a, lda, k, k))) {
            s = std::fabs(at(a, lda, k, k)) / std::fabs(z[k - 1]);
            cblas_dscal(n, s, z, 1);
            ynorm *= s;
        }
        if (at(a, lda, k, k) != 0.0) z[k - 1] /= at(a, lda, k, k);
        if (at(a, lda, k, k) == 0.0) z[k - 1] = 1.0;
        const double t = -z[k - 1];
        // Removes the solved component from the rows above, which is why the loop runs from the
        // last column back.
        cblas_daxpy(k - 1, t, &at(a, lda, 1, k), 1, z, 1);
    }
    s = 1.0 / cblas_dasum(n, z, 1);
    cblas_dscal(n, s, z, 1);
    ynorm *= s;
    rcond = anorm != 0.0 ? ynorm / anorm : 0.0;
}

void DGEDI(double* a, int lda, int n, const int* ipvt, double* det, double* work, int job) {
    // The tens digit of job asks for the determinant and the units digit for the inverse: 11 gives
    // both, 1 the inverse alone.
    if (job / 10 != 0) {
        det[0] = 1.0;
        det[1] = 0.0;
        for (int i = 1; i <= n; ++i) {
            // Each row interchange flips the sign of the determinant.
            if (ipvt[i - 1] != i) det[0] = -det[0];
            det[0] *= at(a, lda, i, i);
            // Without this exit the scaling loop below would never end on zero.
            if (det[0] == 0.0) break;
            // The value is det[0] * 10^det[1] with 1 <= |det[0]| < 10; 250 is held as 2.5 and 2.
            while (std::fabs(det[0]) < 1.0) {
                det[0] *= 10.0;
                det[1] -= 1.0;
            }
            while (std::fabs(det[0]) >= 10.0) {
                det[0] /= 10.0;
                det[1] += 1.0;
            }
        }
    }
    if (job % 10 == 0) return;
    // Inverse of U.
    for (int k = 1; k <= n; ++k) {
        // Divides by the diagonal, so the caller must have ruled out zero pivots.
        at(a, lda, k, k) = 1.0 / at(a, lda, k, k);
        const double t = -at(a, lda, k, k);
        cblas_dscal(k - 1, t, &at(a, lda, 1, k), 1);
        for (int j = k + 1; j <= n; ++j) {
            const double tj = at(a, lda, k, j);
            at(a, lda, k, j) = 0.0;
            cblas_daxpy(k, tj, &at(a, lda, 1, k), 1, &at(a, lda, 1, j), 1);
        }
    }
    // Inverse of U times inverse of L.
    for (int kb = 1; kb <= n - 1; ++kb) {
        const int k = n - kb;
        for (int i = k + 1; i <= n; ++i) {
            // The multipliers move to work because column k is about to receive the inverse.
            work[i - 1] = at(a, lda, i, k);
            at(a, lda, i, k) = 0.0;
        }
        for (int j = k + 1; j <= n; ++j) cblas_daxpy(n, work[j - 1], &at(a, lda, 1, j), 1, &at(a, lda, 1, k), 1);
        const int l = ipvt[k - 1];
        // Row interchanges of the matrix become column interchanges of its inverse, applied in
        // reverse order.
        if (l != k) cblas_dswap(n, &at(a, lda, 1, k), 1, &at(a, lda, 1, l), 1);
    }
}

int LIB_RINV(const double* a, double* ainv, int* ipvt, double* work, int n) {
    // Passing the same pointer twice inverts in place.
    if (ainv != a) std::memcpy(ainv, a, sizeof(double) * static_cast<size_t>(n) * static_cast<size_t>(n));
    double rcond = 0.0;
    DGECO(ainv, n, n, ipvt, rcond, work);
    // The zero-pivot index of the elimination, read from the factors.
    int info = 0;
    for (int k = 1; k <= n; ++k)
        if (ainv[static_cast<long>(k - 1) * n + (k - 1)] == 0.0) info = k;
    // On this return ainv holds the factors, not an inverse.
    if (info != 0) return info;
    // Left unset, because job 1 does not touch the determinant.
    double det[2];
    DGEDI(ainv, n, n, ipvt, det, work, 1);
    return 0;
}

}  // namespace hirsch_fye
