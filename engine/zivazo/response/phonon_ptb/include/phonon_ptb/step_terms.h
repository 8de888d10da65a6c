#pragma once
// The moving-sphere terms of the dynamical matrix: space is split into
// spheres and interstitial, so when an atom moves, the sphere volume over
// which the interstitial (plane-wave) products are integrated moves with it.
// The derivative of such a volume integral with respect to a sphere's
// position is taken twice: from the plane waves through the Fourier
// transform of the sphere, and from the sphere expansions as an integral over
// the sphere's surface.  The two agree where the two representations of a
// function agree at the sphere boundary.
//
// Pair arrays as in dynamical_matrix.h (four slots); plane-wave series are
// (0:NPLW, spin, component) with the first index fastest, first-order series
// carry the factor exp(i q.r) of the perturbation.

#include "phonon_ptb/sphere_gradients.h"

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace harmonics {
struct GauntTable;
}
namespace scfsetup {
struct PlaneWaves;
struct SphereSet;
}  // namespace scfsetup

namespace phonon_ptb {

using cplx = std::complex<double>;

class DifferenceSums;
class GroundRows;

// The interstitial first-order density and potential of one perturbation,
// (0:NPLW, spin, component) each.
struct InterstitialPerturbation {
    std::vector<cplx> DRPLW, DVPLW;
};

struct StepTermInputs {
    int FRCPUL = 0;  // 0 none, 1 full, 2 fast
    int natom = 0, NSPIN = 1, NORBS = 1;
    double ALAT = 1.0;
    std::array<double, 3> q{};          // units of 2 pi / ALAT
    std::span<const int> TASK;          // (mu, atom) at (mu + 1) + 3 (atom - 1); > 0 computed
    std::span<const int> ISORT;         // each atom's sort, from 1
    std::span<const SphereSort> sorts;  // SMT, NRAD and the core density are read
    std::span<const SphereGround> atoms;
    const scfsetup::PlaneWaves* plw = nullptr;     // GPLW, KVEC, the difference set
    const scfsetup::SphereSet* spheres = nullptr;  // the sphere transforms
    std::span<const cplx> RHOPLW0, VPLW0;          // the ground state's plane-wave density and potential
    const harmonics::GauntTable* gnt = nullptr;    // covering the largest LMAXV
    double VZERO = 0.0;                            // the ground state's constant interstitial level
    std::span<const cplx> DVZERO;                  // its first-order change, (mu, atom) as TASK
    // Reads the perturbation of atom `inuc` along `mu` (the scratch files).
    std::function<void(int mu, int inuc, SpherePerturbation& sph, InterstitialPerturbation& pw)> load;
    engine::MemoryBook* book = nullptr;  // the work arrays of the plane-wave sums are held on it
};

// The sphere integral of the function whose coefficients y sit on the
// difference set (shifted by q), sum_K Theta_b(K + q) y(K); `atom` from 0.
cplx sphere_sum(const StepTermInputs& in, int atom, const std::array<double, 3>& q, std::span<const cplx> y);

// The surface integral over the sphere of atom b (from 1), at its radius,
// of conj(a) c times the spherical component k of the outward normal,
// summed over the pairs of a ground-state channel (J, mJ) that the atom
// holds (stored position p) and a first-order channel (K, mK) with
// |J - K| = 1 and mJ = mK + k:
//   f(k, J, mJ, K, mK) = (-1)^k R^2 sqrt(4 pi / 3) GNT(0, (K, mK), (J, mJ)) i^(K - J).
// `term` gets the weight, the stored position p and the channel (K, mK) as
// lm, and returns its product at the radius; the three components come
// back spherical (-1, 0, +1).
std::array<cplx, 3> surface_sum(const StepTermInputs& in, int b,
                                const std::function<cplx(cplx f, int J, int p, int lm)>& term);

// The plane-wave form for one perturbation (mu, inuc), added to the term
// array W (mu, a, beta, b, slot) in the slots given, over the spins and the
// first `norbs` components of the series: with FRCPUL full,
//   density slot    Pi[V0, grad drho] and Pi[grad rho0, dV] over every
//                   sphere, Pi[grad rho0, V0] moved with the displaced one;
//   potential slot  Pi[grad V0, drho], Pi[rho0, grad dV] over every sphere,
//                   Pi[rho0, grad V0] moved with the displaced one
//                   (none when the slot is 0);
// with FRCPUL fast the gradient of the sphere's transform, all in the
// density slot.  First-order gradients carry q.
struct ProductSeries {
    std::span<const cplx> rho0, v0, drho, dv;  // 0..NPLW
};
using SeriesOf = std::function<ProductSeries(int spin, int component)>;
//
// With `ground_apart` the full mode's two sums of the ground state's series
// alone (Pi[grad rho0, V0], Pi[rho0, grad V0]) are left out: they are the
// same for every displacement, and ground_plane_wave_terms makes each of
// their products once and adds it to every displacement the task computes.
// Called after the displacements' own sums, it adds to each element of W in
// the order of the per-displacement calls.
//
// With `rows` (the ground state's rows of these series, step_rows.h) the
// full mode's sums over every sphere are dot products with them, and with
// `sums` ground_plane_wave_terms makes its sums on the difference box:
// the same terms as the pair sums, added in another order.
void plane_wave_terms(const StepTermInputs& in, int mu, int inuc, int norbs, const SeriesOf& series, int density_slot,
                      int potential_slot, std::span<cplx> W, bool ground_apart = false,
                      const GroundRows* rows = nullptr);
void ground_plane_wave_terms(const StepTermInputs& in, int norbs, const SeriesOf& series, int density_slot,
                             int potential_slot, std::span<cplx> W, const DifferenceSums* sums = nullptr);

// DYN_INTGRAD: the step-function and sphere-surface terms,
//   slots 1, 2  the plane-wave form of the derivative of the sphere-volume
//               integrals of conj(V0) drho + conj(rho0) dV with respect to
//               the position of every sphere, and of conj(rho0) V0 twice
//               over the displaced sphere's position; full mode puts the
//               gradient on the density (slot 1) or the potential (slot 2),
//               fast mode on the sphere (slot 1, slot 2 zero);
//   slot 3      the core density against dV on the sphere surfaces;
//   slot 4      conj(rho0) dV + conj(V0) drho on the sphere surfaces.
// FRCPUL none gives zeros without loading anything.  The product vectors
// take the size of the difference set, however large it is.
void DYN_INTGRAD(const StepTermInputs& in, std::vector<cplx>& DM);

// DYN_VZERO: the constant-level terms, VZERO times the first-order density
// and DVZERO times the ground-state density (spins summed, component 1):
//   slot 1  the plane-wave form, VZERO d/dtau_b of the sphere integral of
//           drho (with its exp(i q.r)), DVZERO times the sphere integral of
//           exp(i q.r) grad rho0, and on the displaced atom's own block
//           VZERO times the second derivative of the sphere integral of rho0;
//   slot 4  the sphere form, the l = 1 channels of drho and rho0 at the
//           radius, the DVZERO term only where the atom holds them;
//   slots 2, 3 zero.
// Each plane wave's sphere transform is taken at its own vector.  FRCPUL
// none gives zeros without loading anything; full and fast are alike.
void DYN_VZERO(const StepTermInputs& in, std::vector<cplx>& DM);

}  // namespace phonon_ptb
