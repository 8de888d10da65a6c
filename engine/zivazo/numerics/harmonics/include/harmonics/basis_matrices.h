#pragma once
// Fixed basis matrices between the complex spherical harmonics of l = 1 and
// the cartesian directions, the spin-1/2 states and the spherical components
// of the Pauli vector, and the basis changes of rotation matrices.
// All tables are complex and stored by columns (first index fastest).

#include "harmonics/lblock.h"

#include <array>
#include <span>

namespace harmonics {

using Mat3 = std::array<cplx, 9>;  // 3 x 3 by columns

// (2,2,3): the Hermitian adjoints of the three matrices of LIB_SQ2MAT2.
std::array<cplx, 12> LIB_SQ2MAT1();
// (2,2,-1:1), SIGC: sigma(-1) = (sx - i sy)/sqrt2, sigma(0) = sz,
// sigma(1) = -(sx + i sy)/sqrt2; index 1 spin up.  Element (a,b,mu) at
// (a-1) + 2(b-1) + 4(mu+1).
std::array<cplx, 12> LIB_SQ2MAT2();
// (3,3,3): L_k on the cartesian p functions, T(a,b,k) = -i eps(a,b,k).
std::array<cplx, 27> LIB_LCART1();
// (3,3,3): i above and -i below the diagonal on the axis pairs (1,2),
// (1,3), (2,3) for k = 1, 2, 3.
std::array<cplx, 27> LIB_LCART2();
// P: column m+2 holds the x, y, z components of Y(1,m).
Mat3 LIB_P2CUB1();
Mat3 LIB_P2CUB1C();  // conj(P)
Mat3 LIB_P2CUB2();   // P^H
Mat3 LIB_P2CUB2C();  // P^T
std::array<cplx, 8> LIB_SPIN2X4();

// The l = 1 block of B (elements 2..10 of an l-blocked set) := P A1 P^H, the
// cartesian form of the l = 1 block A1 of A; nothing when n < 10.
void LIB_ROT3C1(std::span<const cplx> a, std::span<cplx> b, int n);
// The l = 1 block of B := T^H A1 T; nothing when n < 10.
void LIB_ROT3C2(std::span<const cplx> a, std::span<cplx> b, int n, const Mat3& t);

// Block l of W := the Wigner block l of D in the cubic-harmonics basis,
// W(c,c') = sum conj(S(c,m)) D(m,m') S(c',m'), with S the 196-entry table of
// kernels::LIB_SPH2CUB.  l > 3 stops with "L>3 in LIB_CUBWIG"; l < 0 does
// nothing.
void LIB_CUBWIG(std::span<const cplx> d, std::span<cplx> w, int l, std::span<const cplx> s);

}  // namespace harmonics
