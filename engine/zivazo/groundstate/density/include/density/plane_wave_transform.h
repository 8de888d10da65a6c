#pragma once
// From a function on the real-space mesh to plane-wave coefficients.

#include "lattice/vec3.h"
#include "scfsetup/plane_waves.h"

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

// The mesh and lattice the transforms work on: divisions, step vectors
// s_d = a_d / N_d and translations a_d (units of PAR), reciprocal vectors b_d
// (units of 2π/PAR), a_i·b_j = δ_ij.
struct MeshGeometry {
    std::array<int, 3> n{0, 0, 0};
    lattice::Mat3 steps{}, a{}, b{};
    double par = 1.0;
    int points() const { return n[0] * n[1] * n[2]; }
};

// REDFCEL: the values on the mesh (point (j1, j2, j3) at j1 + N1 (j2 + N2 j3))
// of Σ D(G) pwin(G) e^(2πi (q + G)·r): D = 1 for ia = ib = 0, the factor of
// ∂/∂x_k for one of them nonzero (k = 1..3), of ∂²/∂x_ia∂x_ib for both.
// Plane waves are placed by sweeping the Miller box; where the planes
// ±N_d/2 share a mesh plane, the positive one is kept.  A plane wave that
// falls between mesh points stops the run ("<REDFCEL>:: WRONG POINT !").
void REDFCEL(const MeshGeometry& mesh, const scfsetup::PlaneWaves& pw, std::span<const cplx> pwin,
             std::span<cplx> meshout, int ia, int ib, const lattice::Vec3& q);

}  // namespace density
