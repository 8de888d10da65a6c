#pragma once
// The linear update of a pair's first-order density at the end of a
// response iteration and the measures of its change: the sphere deviations
// (monopole, dipole, density) of the output against the input density, the
// interstitial deviation on the real-space mesh, the mixing of the
// components the Broyden stage leaves out, and the convergence test.

#include "lrt_scf/first_order.h"

#include "density/plane_wave_transform.h"
#include "hubfile/hub_state.h"
#include "scfsetup/plane_waves.h"

#include <array>
#include <span>

namespace lrt_chi {

// Charge, x, y and z components of a change.
using Deviation = std::array<lrt_scf::cplx, 4>;

struct SphereDeviations {
    Deviation monopole{}, dipole{}, density{};
};

// The sphere parts of the three deviation tables of out − in: per atom and
// (l, m) the integral of the componentwise moduli of each component times
// r^l (l = 0 the monopole, l = 1 over R the dipole) and of its squared
// modulus (the density, every l).
SphereDeviations sphere_deviations(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& in,
                                   const lrt_scf::FirstOrderFields& out);

// The sphere components with l above lbroy of `out` become the mix of out
// and in, the spin-summed part with weight alpha, the spin part and the
// second channel with beta; with lbroy negative the local matrices too.
void mix_sphere(const lrt_scf::ResponseGeometry& geo, double alpha, double beta, int lbroy,
                const lrt_scf::FirstOrderFields& in, lrt_scf::FirstOrderFields& out, const zivazo::hub::LocalSet& dd_in,
                zivazo::hub::LocalSet& dd_out);

// The interstitial measure W of a pair: both densities on the real-space
// mesh at q, summed over the points of class 0.  A mesh without such a
// point stops the run.
Deviation interstitial_deviation(const lrt_scf::ResponseGeometry& geo, const density::MeshGeometry& mesh,
                                 const scfsetup::PlaneWaves& pw, std::span<const int> point_class,
                                 const lattice::Vec3& q, const density::PlaneWaveField& fresh,
                                 const density::PlaneWaveField& old);

// fresh becomes the mix of fresh and old (charge weight a, spin weight s).
void mix_interstitial(const lrt_scf::ResponseGeometry& geo, double a, double s, const density::PlaneWaveField& old,
                      density::PlaneWaveField& fresh);

// Whether a pair has converged: the density deviation's charge and
// magnetic parts within eps, never in start modes 1 and 3.
bool pair_converged(double eps, const Deviation& density, int nspin, int norbs, int mode);

}  // namespace lrt_chi
