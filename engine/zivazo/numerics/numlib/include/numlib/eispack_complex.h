#pragma once
// Eigenvalues and eigenvectors of a general complex matrix held as two real
// arrays (real and imaginary parts), column by column with leading dimension
// nm; rows and columns 1..n are used.  Balancing, unitary Hessenberg
// reduction, complex QR with or without vectors, back-transformation, and
// their small helpers; plus the complex Cholesky factorisation.

#include <complex>
#include <span>

namespace numlib {

// Balancing (radix 16): isolates eigenvalues by permutation and scales rows
// and columns low..igh.  scale: the factors within low..igh, the exchanged
// index (as a real) outside.  Rows or columns with a non-finite norm are
// left unscaled.
void EIG_CBAL(int nm, int n, std::span<double> ar, std::span<double> ai, int& low, int& igh,
              std::span<double> scale);

// Unitary reduction of rows/columns low..igh to upper Hessenberg form.
void EIG_CORTH(int nm, int n, int low, int igh, std::span<double> ar, std::span<double> ai,
               std::span<double> ortr, std::span<double> orti);

// Eigenvalues of the Hessenberg matrix (destroyed).  ierr: 0, or the index of
// the eigenvalue at which the 30 n iterations ran out (those above are right).
void EIG_COMQR(int nm, int n, int low, int igh, std::span<double> hr, std::span<double> hi,
               std::span<double> wr, std::span<double> wi, int& ierr);

// Eigenvalues and eigenvectors of the balanced matrix from the Hessenberg
// form and the data of EIG_CORTH (all destroyed).  No vectors when ierr != 0.
void EIG_COMQR2(int nm, int n, int low, int igh, std::span<double> ortr, std::span<double> orti,
                std::span<double> hr, std::span<double> hi, std::span<double> wr,
                std::span<double> wi, std::span<double> zr, std::span<double> zi, int& ierr);

// Undoes the balancing on m eigenvectors.
void EIG_CBABK2(int nm, int n, int low, int igh, std::span<const double> scale, int m,
                std::span<double> zr, std::span<double> zi);

// The whole solution: matz = 0 eigenvalues only.  fv1..fv3 are work vectors
// of n.  ierr = 10 n when n > nm.
void EIG_CG(int nm, int n, std::span<double> ar, std::span<double> ai, std::span<double> wr,
            std::span<double> wi, int matz, std::span<double> zr, std::span<double> zi,
            std::span<double> fv1, std::span<double> fv2, std::span<double> fv3, int& ierr);

// Complex square root with yr >= 0 and yi of the sign of xi (a negative zero
// counts as positive).
void EIG_CSROOT(double xr, double xi, double& yr, double& yi);

// (ar + i ai) / (br + i bi), scaled against overflow.
void EIG_CDIV(double ar, double ai, double br, double bi, double& cr, double& ci);

// sqrt(a^2 + b^2) without destructive over- or underflow; NaN when either
// argument is NaN, otherwise Inf when either is infinite.
double EIG_PYTHAG(double a, double b);

// O = U^H U from the lower triangle of the Hermitian matrix a (leading
// dimension lda): U's strict upper triangle replaces a's, p(i) = 1 / U(i,i).
// ierr = 1 with p(i) = the failing pivot when it is not positive.
void EIG_CCHOL(int n, std::span<std::complex<double>> a, int lda, std::span<double> p, int& ierr);

}  // namespace numlib
