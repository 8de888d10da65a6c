#pragma once
// DELTAW's hybridisation of one correlated shell at one Matsubara energy:
//   Delta(z) = (z + mu) oinv - eimp + Sigma(inf) - G(z)^-1 - Sigma(z)
// on the atom's l-blocked slices (spin-flip blocks stored times +-sqrt 2),
// through the shared hybridisation function on the shell's spin-orbital
// matrices.  A singular local Green function stops the run with
// "<HYBFUN>:: Error in inversion program".

#include "impurity/shell_frames.h"

#include <complex>

namespace devuzu6 {

struct ShellSlices {
    const impurity::AtomSlice& green;
    const impurity::AtomSlice& sigma;
    const impurity::AtomSlice& sigma_inf;
    const impurity::AtomSlice& oinv;
    const impurity::AtomSlice& eimp;
};

// Writes block l of `delta` (every spin and spin-orbit block of the form);
// the other blocks of `delta` keep their values.
void shell_hybridisation(int l, int nspin, int norbs, std::complex<double> z, double mu, const ShellSlices& in,
                         impurity::AtomSlice& delta);

}  // namespace devuzu6
