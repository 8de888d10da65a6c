#pragma once
// The response code displaces atoms along complex spherical components
// m = -1, 0, +1, while dynamical and coupling matrices are stored in
// Cartesian components x, y, z.  These two routines change the basis of every
// 3x3 atom-pair block of a complex (3, natom, 3, natom) matrix (first index
// fastest, element (a, i, b, j) at a + 3 (i-1) + 3 natom (b + 3 (j-1))).
//
// The fixed matrix T has rows m = -1, 0, +1 (the conjugated spherical unit
// vectors) and columns x, y, z:
//   m = -1: ( c, i c, 0)     m = 0: (0, 0, 1)     m = +1: (-c, i c, 0)
// DYN_TRANSMAT forms T^T A T (transpose, not adjoint), DYN_SPHTRANS forms
// conj(T) A T^dagger; the second undoes the first because T is unitary.

#include <array>
#include <complex>
#include <span>

namespace phonon_ptb {

using cplx = std::complex<double>;

// The fixed transform, T(m, alpha) at [m + 1][alpha].
const std::array<std::array<cplx, 3>, 3>& spherical_transform();

// One vector from spherical (m = -1, 0, +1) to Cartesian components:
// b(alpha) = sum_m T(m, alpha) a(m), that is x = c (a(-1) - a(+1)),
// y = i c (a(-1) + a(+1)), z = a(0); no conjugation.
std::array<cplx, 3> DYN_SPHCART(const std::array<cplx, 3>& a);

// Spherical to Cartesian: B(alpha, beta) = sum T(m, alpha) A(m, m') T(m', beta).
// `a` and `b` hold 9 natom^2 values each and must not overlap.
void DYN_TRANSMAT(std::span<const cplx> a, std::span<cplx> b, int natom);

// Cartesian to spherical: B(m, m') = sum conj(T(m, alpha)) A(alpha, beta) conj(T(m', beta)).
void DYN_SPHTRANS(std::span<const cplx> a, std::span<cplx> b, int natom);

}  // namespace phonon_ptb
