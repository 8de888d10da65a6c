#pragma once
// First-order core radial functions: the change of a bound core level's
// radial function under a first-order change of the spherical potential and
// a first-order level shift.  LRT_DELRADSCH integrates the inhomogeneous
// radial equation outward from the origin and inward from the decaying
// tail, joins the halves at the turning point and removes the part along
// the level; LRT_DCORSOL finds the turning point and the tail's logarithmic
// derivative for it.  Treatments: 0 non-relativistic, 1 scalar-relativistic,
// 2 scalar-relativistic with the spin-orbit term of kappa (from 2j).

#include "radial/radial_solutions.h"

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace lrt_kernel {

using cplx = std::complex<double>;

struct CoreLevel {
    double e = 0.0;  // Ry
    int l = 0;
    int j2 = 1;      // 2j (treatment 2)
    // The zeroth-order function R0 and its companion, 0..N: dR0/dr (treatment
    // 0), m·Q/r (1), the small component G/r (2), as the core search gives them.
    std::span<const double> r0, g0;
    std::string label;  // names the level in a stop ("sort 2, 1s")
};

struct CoreSphere {
    radial::MeshView mesh;
    std::span<const double> w;  // -r V(r), 0..N
    int code = 2;
};

struct CoreResponse {
    std::vector<cplx> dr, ds;  // first-order function and companion, 0..N
    int sign_changes = 0;
    cplx mismatch;
    int ks = 0;  // start of the inward integration
};

// Tail logarithmic derivative D of the decaying solution and its change dD.
CoreResponse LRT_DELRADSCH(const CoreLevel& level, cplx de, const CoreSphere& sphere, std::span<const cplx> dv,
                           cplx d, cplx dd, int turning_point);

// A level without a turning point on the mesh, or whose tail radius lies in
// the classically allowed region, stops the run naming the level.
CoreResponse LRT_DCORSOL(const CoreLevel& level, cplx de, const CoreSphere& sphere, std::span<const cplx> dv);

// DCORSCH: the first-order shift of the level itself, searched separately
// for the real and the imaginary part of the perturbation (the core search's
// bracketing and regula falsi on the shift) so that the first-order function
// joins without a jump at the turning point; `nodes` is the wanted number of
// sign changes of r R0.  A part whose perturbation vanishes has shift 0 and
// function 0 and is not searched.  Returns the shift in `de`.
CoreResponse DCORSCH(const CoreLevel& level, cplx& de, const CoreSphere& sphere, std::span<const cplx> dv, int nodes);

}  // namespace lrt_kernel
