#pragma once
// What the older engine's atomic solvers share when they close a solution:
// the Matsubara sums of their last report lines, the one-pole self-energy
// moved onto its constant with the impurity Green function and occupation
// that follow, and the SU(N) solvers' report lines.

#include "impsolvers/kernel_arrays.h"

#include <complex>
#include <span>

namespace devuzu6::solver_report {

using cplx = std::complex<double>;

// num / den as num conj(den) / |den|^2, without scaling.
inline cplx quotient(cplx num, cplx den) { return num * std::conj(den) / std::norm(den); }

// -2T sum_m w_m Re[...] over the mesh: the hybridisation terms of the
// impurity and of the atom, Re[delta G], and their susceptibilities, Re[G^2].
struct HybridisationSums {
    double dimp = 0.0, chii = 0.0, datm = 0.0, chia = 0.0;
    double gap_imp() const { return chii != 0.0 ? 1.0 / chii : 0.0; }
    double gap_atm() const { return chia != 0.0 ? 1.0 / chia : 0.0; }
};
HybridisationSums hybridisation_sums(const impsolvers::KernelMesh& mesh, std::span<const cplx> delta,
                                     std::span<const cplx> gimp, std::span<const cplx> gatm);

// Moves sigma by sig_inf - sigma(last), so that its last point is sig_inf,
// and sets gimp = 1 / (z - eloc - sigma - delta) on the mesh.  Returns the
// occupation ndeg (1/2 + 2T sum_m w_m Re gimp).
double close_on_constant(const impsolvers::KernelMesh& mesh, int ndeg, double eloc, double sig_inf,
                         std::span<const cplx> delta, std::span<cplx> sigma, std::span<cplx> gimp);

// The SU(N) solvers' lines: the head, the occupations, the level with the
// self-energy at both ends of the mesh, and the two lines of the sums.
void print_sun_head(double temp, double upar, double tpar, int ndeg, int nmsb);
void print_sun_occupations(double zhub, double zsum, double ztot, double zocc);
void print_sun_level(double eloc, std::span<const cplx> sigma);
void print_sun_sums(const HybridisationSums& sums);

}  // namespace devuzu6::solver_report
