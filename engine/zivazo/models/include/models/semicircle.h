#pragma once
// Hilbert transform of the semicircular density of states of half-width 2t,
// times t^2: the hybridisation of the Bethe lattice.

#include <complex>

namespace models {

// t^2 G_sc(z) = (z - sqrt(z^2 - 4 t^2))/2 on the branch that decays as t^2/z
// and has Im of the opposite sign to Im z (both half planes).
std::complex<double> LIB_SEMIHILB(double t, std::complex<double> z);

}  // namespace models
