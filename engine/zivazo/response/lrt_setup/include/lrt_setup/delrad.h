#pragma once
// First-order radial solutions of one sphere for the response set-up: per
// orbital moment l, the change of the normalised regular solution under a
// change dV of the spherical potential (the l = 0 harmonic coefficient, so
// that dV / sqrt(4 pi) is the potential change) and a shift dE of the
// channel energy, with the energy derivatives and boundary values the
// envelope matching and the radial matrix elements use.  The solutions
// themselves are radial::RADSCH and radial::DELRADSCH.

#include "radial/radial_solutions.h"

#include <complex>
#include <span>
#include <vector>

namespace lrt_setup {

using cplx = std::complex<double>;

// One sphere's radial problem: mesh, potential rv = -r V(r) and the radial
// equation's mode (0 non-relativistic, 1 scalar-relativistic, 2 with the
// spin-orbit term of j2 = 2j); j2 = -1 outside mode 2.
class KeptRadialSolutions;
struct SphereRadial {
    radial::MeshView mesh;
    std::span<const double> rv;
    int mode = 0;
    int j2 = -1;
    // When given, the solutions are taken from and kept in it (the same
    // bits as solving again).
    KeptRadialSolutions* kept = nullptr;
};

// The energy step of the five-point energy derivatives (Ry).
inline constexpr double kEnergyStep = 0.025;

// LRT_DELRAD1, per l: P(S), dot P(S), Q(S) = P'(S), dot Q(S), the integral
// pd of r^2 dot P^2; dP(S), d(dP)/dE at S, dQ(S); the boundary combination
// Y and Z2 = 2 int r^2 dot P d(dP)/dE dr.
struct Delrad1 {
    double pb = 0.0, db = 0.0, qb = 0.0, eb = 0.0, pd = 0.0;
    cplx dpb, dpeb, dqb, y, z2;
};
std::vector<Delrad1> LRT_DELRAD1(std::span<const double> enu, std::span<const cplx> de, const SphereRadial& sphere,
                                 std::span<const cplx> dv, int lmax);

// The partial wave phi and its energy derivative phidot at e on the mesh
// points 0..nrad, as radial::partial_wave gives them; from the sphere's kept
// solutions when it has them.
void sphere_partial_wave(double e, int l, const SphereRadial& sphere, std::span<double> phi, std::span<double> phidot);

// LRT_DELRAD2, per l: dP, dQ and their energy derivatives on the mesh
// points 0..nrad, and the boundary terms T and its energy derivative TE.
struct Delrad2 {
    std::vector<cplx> dp, dq, dpe, dqe;
    cplx t, te;
};
std::vector<Delrad2> LRT_DELRAD2(std::span<const double> enu, std::span<const cplx> de, const SphereRadial& sphere,
                                 std::span<const cplx> dv, int lmax);

}  // namespace lrt_setup
