#pragma once
// From a function on the real-space mesh to plane-wave coefficients.

#include "lattice/vec3.h"

#include <array>
#include <complex>
#include <span>

namespace density {

using cplx = std::complex<double>;

// REDFCEL_PT.  g: values on the mesh, point (i1, i2, i3) at i1 + N1 (i2 + N2 i3);
// it is multiplied in place by exp(-2 pi i t.r), r = i1 e1 + i2 e2 + i3 e3
// (e_k = step vectors, lattice units).  s receives the discrete transform
// S(k) = sum g(i) exp(-2 pi i sum_d k_d i_d / N_d); then every plane wave n
// with integer components m_d = G_n . a_d adds S(m mod N) / (N1 N2 N3) to
// out(n), negative components wrapping to the top of the mesh.  A plane wave
// whose components are not integers within 1e-5 stops the run.
void REDFCEL_PT(std::span<cplx> out, std::span<cplx> g, std::span<cplx> s, const std::array<int, 3>& n,
                const lattice::Mat3& steps, const lattice::Mat3& a, std::span<const lattice::Vec3> gplw,
                const lattice::Vec3& t);

}  // namespace density
