#pragma once
// Rotation of local matrices by one rotation, given as an orbital block R
// (block l of an l-blocked set: LIB_LROTMAT or a column of the Wigner table)
// and a spin matrix U (2 x 2 by columns, index 1 spin up).  W = R (x) U is the
// combined rotation, W(m1 s1, m2 s2) = R(m1, m2) U(s1, s2).
//
// One-moment forms act on block l of spin-resolved l-blocked sets
// M(nlm, 2, nsc) (see lblock.h).  With nsc = 1 each stored spin block is
// rotated by R alone and U does not enter; with nsc = 2 all stored spin
// blocks mix through U.  Only block l of the output, for the spins and kinds
// present, is written.  Output and input must not overlap.
//
//   LIB_LBLKROT1: W^T S conj(W)       LIB_LBLKROT2: W^H S W
//   LIB_LBLKROT3: conj(W) S W^T       LIB_LBLKROT4: W S W^H
//
// LIB_LBLKROT4 rotates a matrix by R (x) U and LIB_LBLKROT2 by the inverse;
// forms 3 and 1 do the same for matrices that transform with the complex
// conjugate rotation.

#include "harmonics/lblock.h"

#include <span>

namespace harmonics {

void LIB_LBLKROT1(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc);
void LIB_LBLKROT2(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc);
void LIB_LBLKROT3(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc);
void LIB_LBLKROT4(std::span<cplx> aout, std::span<const cplx> ain, int l, std::span<const cplx> rotl,
                  std::span<const cplx, 4> usp, int nlm, int nsp, int nsc);

// Two-moment forms on spin-doubled blocks between moment l1 (rows, leading
// dimension 2(2l1+1)) and l2 (columns 2(2l2+1)), row index
// (m1+l1) + (2l1+1)(s1-1) (0-based).  W1 = R1 (x) U1 on the rows,
// W2 = R2 (x) U2 on the columns; the spin factors enter also for nsc = 1.
//   LIB_LLBLKROT1: W1^H S W2   LIB_LLBLKROT2: W1 S W2^H   LIB_LLBLKROT3: W1^T S conj(W2)
void LIB_LLBLKROT1(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                   std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                   int nsc);
void LIB_LLBLKROT2(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                   std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                   int nsc);
void LIB_LLBLKROT3(std::span<cplx> aout, std::span<const cplx> ain, int l1, int l2, std::span<const cplx> rotl1,
                   std::span<const cplx> rotl2, std::span<const cplx, 4> usp1, std::span<const cplx, 4> usp2, int nsp,
                   int nsc);

// vout(m, s) := (W^H v)(m, s) for vectors of (2l+1) x nsp elements
// (index (m+l) + (2l+1)(s-1)); with nsc = 1 U does not enter, with any
// other nsc than 1 or 2 the result is zero.
void LIB_LVECROT(std::span<cplx> vout, std::span<const cplx> vin, int l, std::span<const cplx> rotl,
                 std::span<const cplx, 4> usp, int nsp, int nsc);

// Block l of aout := the adjoint of block l of ain; other blocks untouched.
void LIB_LBLKADJ(int l, std::span<const cplx> ain, std::span<cplx> aout);

}  // namespace harmonics
