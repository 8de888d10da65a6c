#pragma once
// Transformations of local matrices between the spherical spinor working
// basis and the harmonics representations ("cubic", "spinor", "relcub"), or
// bases a caller supplies, one block at a time or over a batch.
//
// A block is complex, ndegl x ndegr, stored by columns.  Row and column sides
// transform independently (hopping blocks between shells of different l).
// With the same code k on both sides, +k gives M_k = conj(T_k) M T_k^T and
// -k gives M = T_k^T M_k conj(T_k), so the two undo each other.

#include "harmonics/lblock.h"

#include <span>

namespace harmonics {

// In place.  ndeg = 0 on either side does nothing.  A side with a nonzero
// code must have 2(2l+1) rows (columns), else the run stops with
// "<LIB_TRANSCUB>::2*(2*LL+1).NE.NDEGL" (or the LR/NDEGR form); codes of
// magnitude above 4 stop it with "<LIB_TRANSCUB>:: Transformation not ready".
// Cubic codes need l <= 3 (the cubic tables end there); a larger l stops.
void LIB_TRANSCUB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> tmat);

// As LIB_TRANSCUB for codes up to 4; codes of magnitude above 4 on both
// sides use the caller's matrices (tfwd for positive codes, tbwd for
// negative ones, square, stored by columns with leading dimension ndegl on
// the row side and ndegr on the column side):
//   rows    < 0: M := conj(tbwd) M        columns < 0: M := M tbwd^T
//   rows    > 0: M := tfwd^H M            columns > 0: M := M tfwd
// One side above 4 and the other not stops with
// "<LIB_TRANSMAT>:: Wrong Transformation".
void LIB_TRANSMAT(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> mat,
                  std::span<const cplx> tfwd, std::span<const cplx> tbwd);

// Batch forms: the same transformation on each of n blocks of an array.
//   ...A: A(n, ndegl, ndegr), block index first (fastest)
//   ...B: A(ndegl, ndegr, n), block index last
//   ...D: A(n, lda, ldb), block index first, blocks embedded in lda x ldb
//   ...C: A(lda, ldb, n)
// Only rows 1..ndegl and columns 1..ndegr of each block are touched.
void LIB_TRANSMATA(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, std::span<const cplx> tfwd,
                   std::span<const cplx> tbwd, int n);
void LIB_TRANSMATB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, std::span<const cplx> tfwd,
                   std::span<const cplx> tbwd, int n);
void LIB_TRANSMATD(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a,
                   std::span<const cplx> tfwd, std::span<const cplx> tbwd, int n);
void LIB_TRANSMATC(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a,
                   std::span<const cplx> tfwd, std::span<const cplx> tbwd, int n);
void LIB_TRANSCUBA(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, int n);
void LIB_TRANSCUBB(int ndegl, int itrl, int ndegr, int itrr, std::span<cplx> a, int n);
void LIB_TRANSCUBD(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a, int n);
void LIB_TRANSCUBC(int ndegl, int lda, int itrl, int ndegr, int ldb, int itrr, std::span<cplx> a, int n);

}  // namespace harmonics
