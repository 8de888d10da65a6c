#pragma once
// The stages of the Hermitian eigensolver, exposed for their own tests.
// A complex m x m matrix is held as one real array of 2 m^2 doubles: the
// real parts column by column, then the imaginary parts.

#include "engine/memory_book.h"

#include <complex>
#include <cstddef>
#include <span>

namespace numlib {

using cplx = std::complex<double>;

// One block of the generalised problem.  hr, orr: H and O (upper triangles
// read; both destroyed).  Eigenvalues ascending into w(m); with wantv the
// O-orthonormal vectors into z (2 m^2), from the implicit QL rotations
// accumulated into the vectors (orthonormal also for degenerate and clustered
// eigenvalues).  rwork >= 11 m doubles, iwork >= m.  Returns an EigStatus: 2
// when the eigenvalue-only QL needed the fallback with vectors (which
// recovered the block), 4 when the QL with vectors did not converge.
// nvec >= 0 takes only the vectors of the nvec lowest eigenvalues back to the
// original basis (the QL rotations still mix all of them); the other columns
// of z are then not eigenvectors.
int EIG_GENHERM(int m, std::span<double> hr, std::span<double> orr, std::span<double> w,
                std::span<double> z, bool wantv, std::span<double> rwork, std::span<int> iwork,
                int nvec = -1);

// The same for a block in complex storage (column-major, leading dimension
// m), its steps arranged as matrix products, for large orders: h and o
// (upper triangles read; destroyed), w the eigenvalues ascending, z (m x m)
// the O-orthonormal vectors when wantv.  The tridiagonal vectors come from
// EIG_TRIDIVIDE (the implicit QL with vectors when that fails: status 2,
// and 4 when that fails too).  nvec >= 0 forms the vectors of the nvec
// lowest eigenvalues, rounded up to a chunk of the way back; each is the
// same to the last bit as in the full solve.  rwork >= 5 m doubles, iwork
// >= 6 m, dwork and cwork as the two functions below give.
int EIG_GENHERM_BLOCKED(int m, std::span<cplx> h, std::span<cplx> o, std::span<double> w, std::span<cplx> z,
                        bool wantv, std::span<double> rwork, std::span<int> iwork, std::span<double> dwork,
                        std::span<cplx> cwork, int nvec = -1);
std::size_t genherm_blocked_real_work(int m);
std::size_t genherm_blocked_complex_work(int m);

// The fallback for an overlap that is not positive definite (Lowdin
// orthogonalisation); same arrays as EIG_GENHERM, vectors always formed.
// Returns 1 when the overlap had a negative eigenvalue, 4 when an inner solve
// failed, else 0.  Its work arrays count in the book's total, not its peak.
int EIG_LOWDIN(int m, std::span<const double> hr, std::span<const double> orr,
               std::span<double> w, std::span<double> z, std::span<double> rwork,
               std::span<int> iwork, engine::MemoryBook* memory = nullptr);

// Householder reduction of the Hermitian matrix held row by row in ar, ai
// (element (i, k), from 1, at [(i-1) m + (k-1)]; the lower triangle is read):
// diagonal d, sub-diagonal e (e[0] = 0), squares e2, phases tau (2 x m).
// The Householder data stay in ar, ai for EIG_HTRIBK.
void EIG_HTRIDI(int m, std::span<double> ar, std::span<double> ai, std::span<double> d,
                std::span<double> e, std::span<double> e2, std::span<double> tau);

// Eigenvalues of the tridiagonal matrix by the implicit QL method with
// submatrix tags; w ascending, ind the tags; e2 gets zeros where it splits.
// An off-diagonal element counts as negligible against the larger of its
// diagonal neighbours' sum and the matrix norm (likewise in EIG_IMTQL2).
// Returns 0, or the index of the eigenvalue that needed more than 30 steps.
int EIG_IMTQLV(int m, std::span<const double> d, std::span<const double> e, std::span<double> e2,
               std::span<double> w, std::span<int> ind, std::span<double> rv1);

// Eigenvectors of the tridiagonal matrix for the eigenvalues w by inverse
// iteration (z: m x m real, column-major).  Returns 0, or -r for the last
// vector r that did not converge (that vector is zero).  rv needs 5 m doubles.
int EIG_TINVIT(int m, std::span<const double> d, std::span<const double> e,
               std::span<const double> e2, std::span<const double> w, std::span<const int> ind,
               std::span<double> z, std::span<double> rv);

// Implicit QL with vector accumulation: d, e destroyed; d receives the
// ascending eigenvalues and z (preset by the caller) the rotated vectors.
// Returns 0, or the index of the eigenvalue that needed more than 30 steps.
int EIG_IMTQL2(int m, std::span<double> d, std::span<double> e, std::span<double> z);

// Eigenvalues and eigenvectors of the real symmetric tridiagonal matrix with
// diagonal d (m) and off-diagonal e (m - 1, e[i] coupling rows i and i + 1)
// by divide and conquer: d receives the eigenvalues ascending, q (m x m,
// column-major) the orthonormal eigenvectors; e is destroyed.  work >= 2 m^2
// + 8 m doubles, iwork >= 6 m.  Returns 0, or 1 when a piece did not
// converge (the results are then not to be used).
int EIG_TRIDIVIDE(int m, std::span<double> d, std::span<double> e, std::span<double> q, std::span<double> work,
                  std::span<int> iwork);

// Back-transformation of real tridiagonal eigenvectors zr (m x ncol) to those
// of the Hermitian matrix reduced by EIG_HTRIDI; zi receives the imaginary parts.
void EIG_HTRIBK(int m, std::span<const double> ar, std::span<const double> ai,
                std::span<const double> tau, int ncol, std::span<double> zr, std::span<double> zi);

}  // namespace numlib
