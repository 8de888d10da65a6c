#pragma once
// LIB_LBLKTRA and LIB_LBLKTRB: the block of one orbital moment l of a set of
// local matrices with spin, carried to another frame and back.  A set is a
// complex array (ldim, 2, nblk) in column order; slot (s, c) holds the
// l-blocked matrix of the spin pair of the slot:
//   (s, 1): (s, s), as it is;
//   nsp = 2: (1, 2) holds (2, 1) times +sqrt 2, (2, 2) holds (1, 2) times -sqrt 2;
//   nsp != 2: (s, 2) holds (nsp + 1 - s, s) as it is.
// With W = conj(T_l) (x) X, LIB_LBLKTRA forms W M W^+ and LIB_LBLKTRB forms
// W^+ M W; with nblk = 1 only the spin-diagonal slots take part.  Only the
// block of l of the slots s <= nsp, c <= nblk of `out` is written; `out`
// and `in` must be different arrays.  T is an l-blocked matrix (its block
// of l is read), X a 2x2 matrix in column order.

#include <complex>
#include <span>

namespace devuzu6 {

using cplx = std::complex<double>;

void LIB_LBLKTRA(std::span<cplx> out, std::span<const cplx> in, int l, std::span<const cplx> t,
                 std::span<const cplx, 4> x, int ldim, int nsp, int nblk);
void LIB_LBLKTRB(std::span<cplx> out, std::span<const cplx> in, int l, std::span<const cplx> t,
                 std::span<const cplx, 4> x, int ldim, int nsp, int nblk);

}  // namespace devuzu6
