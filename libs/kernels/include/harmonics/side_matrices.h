#pragma once
// The matrices by which one side of a spin-doubled block changes its basis:
// for a transformation code k, rows transform as M := A M and columns as
// M := M A^H, with A = conj(T_k) for +k and A = T_k^T for -k.

#include "harmonics/lblock.h"

#include <vector>

namespace harmonics::detail {

// A for code k (|k| = 1, 3 or 4) and moment l; n x n by columns, n = 4l+2.
std::vector<cplx> side_matrix(int l, int code);

// The cubic table S(c, m) of moment l <= 3 (c = 1..2l+1, m = -l..l), the
// coefficient of Y(l,m) in cubic harmonic c.
cplx cubic_coefficient(int c, int m, int l);

// C := A B for n x n matrices by columns.
std::vector<cplx> multiply(const std::vector<cplx>& a, const std::vector<cplx>& b, int n);

}  // namespace harmonics::detail
