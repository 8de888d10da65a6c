#pragma once
// The shifted complex QR iteration shared by EIG_COMQR (eigenvalues only) and
// EIG_COMQR2 (with eigenvectors).  The two differ only in how far each
// transformation reaches: without vectors it is confined to the active block,
// with vectors it runs over the whole triangle (rows to n, columns from 1) and
// is accumulated into the transformation matrix z.

#include "eispack_index.h"
#include "kernels/vector_extensions.h"

#include <span>

namespace numlib::detail {

// The accumulated transformations of EIG_COMQR2.
struct QrVectors {
    const Matrix1& zr;
    const Matrix1& zi;
};

// Makes the sub-diagonal of the Hessenberg block low..igh real by diagonal
// unitary scaling, and takes the roots isolated by the balancing from the
// diagonal into wr, wi.
void start_iteration(const Matrix1& hr, const Matrix1& hi, const Vector1& wr,
                     const Vector1& wi, int n, int low, int igh, const QrVectors* z);

// The iteration itself, with a budget of 30 n steps for all eigenvalues.
// Returns 0, or the row en at which the budget ran out (the eigenvalues
// en+1..n are then correct).  On success the block is upper triangular with
// the eigenvalues on its diagonal and in wr, wi.  `wide` (only where the
// processor has 256-bit instructions): the column rotations take four rows
// a register, else two; each lane does one row's operations, so either way
// the same bits.
int qr_iterate(const Matrix1& hr, const Matrix1& hi, const Vector1& wr, const Vector1& wi,
               int n, int low, int igh, const QrVectors* z, bool wide = kernels::has_avx());

// EIG_CORTH with the register width of its reflections chosen (as for
// qr_iterate; the same bits either way).
void corth(int nm, int n, int low, int igh, std::span<double> ar, std::span<double> ai, std::span<double> ortr,
           std::span<double> orti, bool wide);

// EIG_COMQR2 with the register width of its loops chosen (`wide` as for
// qr_iterate; the same bits either way).
void comqr2(int nm, int n, int low, int igh, std::span<double> ortr, std::span<double> orti, std::span<double> hr,
            std::span<double> hi, std::span<double> wr, std::span<double> wi, std::span<double> zr,
            std::span<double> zi, int& ierr, bool wide);

}  // namespace numlib::detail
