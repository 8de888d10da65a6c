#pragma once
// Partial waves of a spherical potential: the outward radial integrator, the
// first-order solutions, and the normalised solutions, energy derivatives and
// phases built on them.  Potentials are rv(i) = −r V(r) in Ry·bohr on the mesh
// r(0..nrad), dr = dr/dx; modes 0 non-relativistic, 1 scalar-relativistic,
// 2 with the spin-orbit term of the j given as j2 = 2j (the Dirac equation for
// the large component).  A sphere with rv(0) <= 1e-5 is always integrated
// non-relativistically.  Inconsistent input (odd mesh, a solution that never
// leaves the underflow threshold, a node at the sphere radius, a j2 that
// fits neither j = l ± 1/2 in mode 2, an unknown mode) stops the run.

#include <complex>
#include <span>

namespace radial {

struct MeshView {
    int nrad;
    double h;
    std::span<const double> r, dr;
    double s() const { return r[static_cast<std::size_t>(nrad)]; }
};

// κ of the Dirac equation from l and 2j: −(l+1) for j = l+1/2, l for
// j = l−1/2, 0 when j2 fits neither.
int kappa_of(int l, int j2);

struct RadschResult {
    int nodes = 0;
    double dlog = 0.0;  // S φ'(S)/φ(S)
};

// φ = P/r normalised to ∫P² dr = 1 over the sphere and dφ/dr on every mesh point.
RadschResult RADSCH(double e, std::span<const double> rv, int l, int j2, std::span<double> phi,
                    std::span<double> dphi, const MeshView& mesh, int mode);

// First-order change of the normalised φ for the potential change dv (the Y00
// coefficient) and energy change de, orthogonal to φ.  dv = −√(4π), de = 0
// gives the energy derivative φ̇.
void DELRADSCH(double e, std::complex<double> de, std::span<const double> rv, int l, int j2,
               std::span<const std::complex<double>> dv, std::span<std::complex<double>> phi1,
               std::span<std::complex<double>> dphi1, std::span<const double> phi, std::span<const double> dphi,
               const MeshView& mesh, int mode);

// Sphere-boundary quantities of every l = 0..lmax at the energies e(l).
// dlogdots comes from the normalisation's Wronskian relation
// S·φ·φ̇·(D − Ḋ) = 1; dphis and dphidots are the radial slopes φ'(S), φ̇'(S)
// the integration gives, which the matching at S needs when φ(S) is small.
struct EnuValues {
    double phis, phidots, dlogs, phases, dlogdots, pdots;
    double dphis = 0.0, dphidots = 0.0;
};
void RADSCH_ENU(std::span<const double> e, std::span<EnuValues> out, std::span<const double> rv, int lmax,
                const MeshView& mesh, int mode);
// The same for one l at the energy e.
EnuValues enu_values(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode);
// The same from the one solution that also gives φ and φ̇ on the mesh points
// 0..nrad, the columns RADSOL makes.
EnuValues enu_values(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode,
                     std::span<double> phi, std::span<double> phidot);

// φ_l, φ̇_l and their radial derivatives for l = 0..lmax, as columns of
// stride nradmax+1; rows above nrad are left as they were.
void RADSOL(std::span<const double> enu, std::span<double> phi, std::span<double> phidot, std::span<double> dphi,
            std::span<double> dphidot, std::span<const double> rv, int lmax, int nradmax, const MeshView& mesh,
            int mode);
// φ and φ̇ of one l at the energy e on the mesh points 0..nrad, as RADSOL's column.
void partial_wave(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode, std::span<double> phi,
                  std::span<double> phidot);
// The same plus φ̈ and its radial derivative by five-point differences.
void RADSOL_DDOT(std::span<const double> enu, std::span<double> phi, std::span<double> phidot, std::span<double> dphi,
                 std::span<double> dphidot, std::span<double> phiddot, std::span<double> dphiddot,
                 std::span<const double> rv, int lmax, int nradmax, const MeshView& mesh, int mode);

// NODES + 1/2 − atan(D)/π and its energy derivative.
struct Phase {
    double phase, dphase;
};
Phase RAD_PHASE(double e, int l, std::span<const double> rv, const MeshView& mesh, int mode);

}  // namespace radial
