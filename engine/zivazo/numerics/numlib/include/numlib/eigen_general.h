#pragma once
// The generalised eigenproblem H x = lambda O x for a complex H that need not
// be Hermitian and a Hermitian positive definite overlap O.

#include "engine/memory_book.h"

#include <complex>
#include <span>

namespace numlib {

using cplx = std::complex<double>;

// Solves the iblk2 - iblk1 + 1 diagonal blocks of hmat / omat (n x n,
// column-major, leading dimension n) one after another.  eig: each block's
// eigenvalues by ascending real part; two blocks alternate.  With ivec != 0,
// omat's blocks receive the right eigenvectors x_j (x_j^H O x_j = 1) and
// hmat's blocks the left ones transposed, hmat(i, j) = r_j(i), with
// R = (O X)^-1, so that (z O - H)^-1 = sum_j x_j r_j / (z - lambda_j).
// ierr: 0, or the code of the last block that failed: the QR code (the
// root at which its iteration budget ran out), or the block order for a
// block of H or O holding a NaN or an infinity; such a block returns NaN
// eigenvalues (and, with ivec, NaN vectors) at once.
// icheck = 1 (with ivec) prints the residuals >= tol of the eigenvectors
// and of the dual vectors; icheck = CHECK_EIGENVECTORS those of the
// eigenvectors only (the older engine's check).  Stops the run on a
// block count that does not divide n, on an overlap that is not positive
// definite and on a failed inversion of O X.
inline constexpr int CHECK_EIGENVECTORS = 2;
void CMPEIG1A(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2,
              int iblk1, int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory = nullptr);

// CMPEIG1A with the reduction U^-H H U^-1 and the back transformation
// X = U^-1 Z as BLAS triangular solves with the Cholesky factor U (U^-1 is
// not formed) and the product O X as one BLAS product, instead of sums
// element by element:
// the same eigenpairs and the same stops and messages, equal to CMPEIG1A's
// to rounding but not bit for bit.  For callers with large overlap blocks
// (a basis with its overlap) whose results need not repeat CMPEIG1A's bits.
void cmpeig1a_level3(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2, int iblk1,
                     int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory = nullptr);

namespace detail {

// CMPEIG1A with the shortcut for unit overlap blocks on or off: a block
// whose overlap is the unit matrix skips its factor, the reduction and the
// products with the factor, and hands back the same bits as the full path
// (the tests compare the two).
void cmpeig1a_blocks(int n, std::span<cplx> hmat, std::span<cplx> omat, std::span<cplx> eig, int iblk2,
                     int iblk1, int ivec, int& ierr, int icheck, double tol, engine::MemoryBook* memory,
                     bool unit_shortcut);

}  // namespace detail

}  // namespace numlib
