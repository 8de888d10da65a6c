#pragma once
// The generalised Hermitian eigenproblem H z = e O z of the engine.

#include "engine/memory_book.h"

#include <complex>
#include <span>

namespace numlib {

using cplx = std::complex<double>;

// Status of one block (EIG_GENHERM) and the result of LIB_EIGEN1C.
enum EigStatus : int {
    kEigOk = 0,
    kEigOverlapNotPositive = 1,  // Cholesky pivot <= 0 (the block then goes through EIG_LOWDIN)
    kEigQlFailed = 2,            // implicit QL (eigenvalues only) did not converge; recovered by the fallback
    kEigInverseIterationFailed = 3,  // inverse iteration (EIG_TINVIT) failed; EIG_GENHERM no longer uses it
    kEigNoConvergence = 4,       // QL with vectors did not converge either: results unusable
};

// Solves the nb = i1 - i2 + 1 diagonal blocks of order n / nb one after
// another.  H and O (n x n, column-major, leading dimension n) are read in
// the upper triangle of each diagonal block; with wantv != 0 both receive the
// O-normalised eigenvectors (block b's vector k in column (b-1) m + k).  e
// gets each block's eigenvalues in ascending order; with two blocks they
// alternate (block 1, block 2, block 1, ...).  fallbk = 1 when the last block
// needed the Lowdin fallback.  check = 1 (with wantv) prints a line for every
// residual, orthogonality or normalisation error >= tol.  Returns kEigOk, or
// kEigNoConvergence when some block could not be solved: its eigenvalues and
// vectors are then not to be used.  A block count that does not divide n
// stops the run with "<lib_eigen1c>: error in dimension".
[[nodiscard]] int LIB_EIGEN1C(int n, std::span<cplx> h, std::span<cplx> o, std::span<double> e,
                              int i1, int i2, int wantv, int& fallbk, int check, double tol,
                              engine::MemoryBook* memory = nullptr, int nvec = -1);

// The megabytes LIB_EIGEN1C books for its work on order n in nb blocks.
double LIB_EIGEN1C_megabytes(int n, int nb);

}  // namespace numlib
