#pragma once
// The interstitial part of a plane-wave perturbation exp(i(q+G)r) of the
// polarizability pass: its coefficients in the interstitial plane-wave set
// (1 at the perturbation's own plane wave) and the same multiplied by the
// interstitial step function.

#include "scfsetup/plane_waves.h"

#include <complex>
#include <span>

namespace responsesums {

using cplx = std::complex<double>;

// PLZ_PLWSET: dvplw and dvplwt (0..nplw, spin, spin block), spin fastest.
// wint: the step function at the difference vectors (MAKEPLW_WINT over
// G2PLW); p: the perturbation's plane wave (from 0).  The spin-flip block
// stays zero.  Nothing happens when there is no plane-wave set.
void PLZ_PLWSET(const scfsetup::PlaneWaves& pw, std::span<const cplx> wint, int p, int nspin, int norbs,
                std::span<cplx> dvplw, std::span<cplx> dvplwt);

}  // namespace responsesums
