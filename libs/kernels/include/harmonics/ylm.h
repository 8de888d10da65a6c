#pragma once
// LIB_YLM: the engine's one evaluator of complex spherical harmonics.
//
// Element l^2 + l + m (0-based) of the result holds r^l Y(l,m) of the vector
// (x, y, z), with the Condon-Shortley phase: Y(l,-m) = (-1)^m conj(Y(l,m)),
// Y(1,1) = -sqrt(3/8pi)(x+iy)/r.  The vector is not normalised, so a unit
// vector gives the ordinary harmonics.  These are the Y(l,m) of the spherical
// basis of every local matrix.  The zero vector gives Y(0,0) and zeros, the
// limit of r^l Y(l,m).

#include <complex>
#include <span>

namespace harmonics {

using cplx = std::complex<double>;

constexpr int ylm_index(int l, int m) { return l * l + l + m; }

// Writes (lmax+1)^2 values; nothing when lmax < 0.
void LIB_YLM(double x, double y, double z, int lmax, std::span<cplx> ylm);

}  // namespace harmonics
