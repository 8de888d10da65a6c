#pragma once
// Householder reduction of a Hermitian matrix to a real symmetric tridiagonal
// one, a panel of columns at a time (the panel's reflectors reach the rest
// of the matrix in one rank-2k update through zgemm), and the way back for
// the eigenvectors, a block of reflectors at a time (I - V T V^H).
//
// Each reflector H_i = I - tau_i v_i v_i^H, with v_i zero above row i + 1,
// one in row i + 1 and a(r, i) below, turns the column below the diagonal
// into a real multiple of a unit vector, so that T = Q^H A Q with
// Q = H_0 H_1 ... H_{m-2} is real.

#include "complex_blocks.h"

#include <algorithm>
#include <cstddef>

namespace numlib::detail {

// Columns of a panel of the reduction, and reflectors of a block on the way back.
inline constexpr int kPanelWidth = 32;
inline constexpr int kReflectorBlock = 32;
// Columns of the eigenvectors taken through the way back together.  Every
// vector goes with the same neighbours whatever the number asked for, so the
// vectors formed do not depend on how many are.
inline constexpr int kVectorChunk = 64;

// Complex work of tridiagonalise_lower and apply_reflectors for order m.
inline std::size_t householder_work_size(int m) {
    const auto mm = static_cast<std::size_t>(m);
    const std::size_t reduction = mm * 2 * kPanelWidth + 2 * mm;
    const std::size_t way_back =
        mm * kReflectorBlock + 2 * static_cast<std::size_t>(kReflectorBlock) * (kReflectorBlock + kVectorChunk);
    return std::max(reduction, way_back);
}

// The Hermitian matrix in the lower triangle of a (diagonal read as real)
// becomes T: diagonal d (m), off-diagonal e (m - 1, e[i] couples rows i and
// i + 1).  The reflectors stay below the sub-diagonal of a, their factors in
// tau (m - 1).
void tridiagonalise_lower(const CBlock& a, double* d, double* e, cplx* tau, cplx* work);

// z := Q z (z has the order of a as rows), one chunk of kVectorChunk columns
// at a time.
void apply_reflectors(const CBlock& a, const cplx* tau, const CBlock& z, cplx* work);

}  // namespace numlib::detail
