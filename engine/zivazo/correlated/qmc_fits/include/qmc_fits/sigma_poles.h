#pragma once
// The self-energy pole expansion that belongs to a Green function given by
// real poles: G(w) = sum_k w_k/(w - p_k) = 1/(w - e0 - Sigma(w)), with
// Sigma(w) = Sigma_r + sum_l V_l/(w - z_l).  Sigma equals p_k - e0 at the
// poles of G and has its poles at the zeros of G; with a quasiparticle
// weight zq > 1e-4 the zero nearest zero frequency is replaced by the
// Fermi-liquid conditions Sigma(0) = s0, Sigma'(0) = 1 - 1/zq and
// Sigma(oo) = sinf.

#include <complex>
#include <span>
#include <string_view>
#include <vector>

namespace qmc_fits {

using cplx = std::complex<double>;

// Poles with weight above 1e-4 are used; fewer than two give ns = 0.  v and z
// (at least ns entries) return residues and poles ascending in |Re z|; a
// residue with negative real part is returned as 0.  The table goes to the
// engine output.  A zero search or linear solve that fails stops the run
// with a line naming `what` (the orbital of the caller).
// A hybridisation Delta(w) = sum_b weight_b/(w - position_b) of bath
// levels that the Green function already holds: the expansion of w - e0 -
// 1/G is then Sigma + Delta, and Delta's poles are taken off it.
struct HybridisationPoles {
    std::vector<double> position, weight;
};

// With `less` the expansion returned and printed is that of Sigma alone:
// each bath weight comes off the residue of the pole nearest its position,
// the part a residue cannot give off the next nearest, so that the 1/w
// tail of the expansion loses exactly the bath's weight.
void LIB_SIGPOLES(int n, std::span<const double> p, std::span<const double> w, double e0, double s0, double sinf,
                  double zq, int& ns, std::span<cplx> v, std::span<cplx> z, std::string_view what = "orbital 1",
                  const HybridisationPoles* less = nullptr);

}  // namespace qmc_fits
