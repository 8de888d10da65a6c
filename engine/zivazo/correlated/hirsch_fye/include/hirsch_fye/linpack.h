#pragma once
// Dense real LU factorisation, determinant and inverse in the published
// LINPACK form (column-major, 1-based pivot rows), standing on BLAS level 1.
// Nothing here prints, allocates or stops the run.

namespace hirsch_fye {

// A (lda x n) becomes its LU factors; ipvt(k) is the row exchanged with row k
// at step k (1-based); info 0, or the index (1-based) of the last zero pivot.
void DGEFA(double* a, int lda, int n, int* ipvt, int& info);

// The elimination of DGEFA plus the estimate of the reciprocal 1-norm
// condition number (0 when the matrix norm is 0).  z holds n reals of work.
void DGECO(double* a, int lda, int n, int* ipvt, double& rcond, double* z);

// Determinant (tens digit of job) as det[0] * 10^det[1] with
// 1 <= |det[0]| < 10 or det[0] = 0, and/or inverse (units digit) from the
// factors; the inverse overwrites a.  work holds n reals.
void DGEDI(double* a, int lda, int n, const int* ipvt, double* det, double* work, int job);

// ainv := a^-1 for an n x n matrix (leading dimension n): copy, DGECO, the
// inverse step of DGEDI.  a and ainv may be the same array.  Returns the
// index (1-based) of the last exactly zero pivot of the elimination, 0 when
// there is none.  With a zero pivot the inverse step is not run (it would
// divide by zero): ainv then holds the factors and the caller must stop.
int LIB_RINV(const double* a, double* ainv, int* ipvt, double* work, int n);

}  // namespace hirsch_fye
