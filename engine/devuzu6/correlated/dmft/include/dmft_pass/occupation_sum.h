#pragma once
// The electron count of one state of the lattice Green function from its
// resolvent weights on the logarithmic Matsubara mesh.  A plain mesh sum of
// the resolvent, 1/2 + 2T sum_n Re 1/(i w_n - e), converges only as 1/w
// (about 1e-4 with 1024 linear frequencies at T = 0.01 Ry); the count
// therefore subtracts the same sum for the state's reference band (its
// static-slot energy) and adds that band's exact occupation, so that the
// mesh only carries the difference, which falls off as 1/w^2 or faster.

#include <complex>
#include <span>

namespace devuzu6 {

// 2T sum_n c_n Re w(n) - 2T Re w0 + occ0 over the Matsubara indices
// n = 0..w.size()-1: c the summation weights of the mesh, w the state's
// resolvent weights, w0 the reference band's resolvent weights already
// summed with c, occ0 the reference band's occupation weight.  c must hold
// at least w.size() entries.
double matsubara_state_count(double temp, std::span<const double> c, std::span<const std::complex<double>> w,
                             std::complex<double> w0, double occ0);

// 1/(e^{e/T} + 1), e measured from the chemical potential; the step
// function at T = 0 (1/2 at e = 0).
double fermi_occupation(double e, double temp);

}  // namespace devuzu6
