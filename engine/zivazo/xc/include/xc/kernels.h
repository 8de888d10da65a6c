#pragma once
// Exchange-correlation kernels by five-point differences of EXCVXC.

#include "xc/functionals.h"

namespace xc {

// Derivatives of EXCVXC's four outputs.  mode 2: with respect to one spin
// density (ivar 1 up, 2 down); mode 1: with respect to the total density,
// both spins moving together.  Negative densities are raised to 1e-10 on the
// local copy.  Steps never fall below 1e-7.
XcValues EXCVXC_SPH(const SpinDensities& point, int ilda, int igga, int ivar, int mode);

}  // namespace xc
