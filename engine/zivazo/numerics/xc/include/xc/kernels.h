#pragma once
// Exchange-correlation kernels by five-point differences of EXCVXC.

#include "xc/functionals.h"

namespace xc {

// Derivatives of EXCVXC's four outputs.  mode 2: with respect to one spin
// density (ivar 1 up, 2 down); mode 1: with respect to the total density,
// both spins moving together.  Negative densities are raised to 1e-10 on the
// local copy.  Steps never fall below 1e-7.
XcValues EXCVXC_SPH(const SpinDensities& point, int ilda, int igga, int ivar, int mode);

// Derivatives of EXCVXC's outputs with respect to the three complex gradient
// components: of ∇ρ↑ (ivar 1, mode 2), of ∇ρ↓ (ivar 2, mode 2) or of both
// together (mode 1).  Complex steps of 0.001 of the component (5e-4 of the
// sum in mode 1), at least 1e-7 in modulus.
struct XcGradientDerivatives {
    std::array<std::complex<double>, 3> exc_up{}, exc_dn{}, vxc_up{}, vxc_dn{};
};
XcGradientDerivatives EXCVXC_GRD(const SpinDensities& point, int ilda, int igga, int ivar, int mode);

// Second-order gradient coefficients of the gradient corrections: the
// exchange of spin `ispin` (weighted by `factor` in KAPPA) and, unless
// ILDA = 6, the correlation, which acts on both spins alike.
struct XcSecondOrder {
    Hessian kup{}, kdn{};
    double k0up = 0.0, k0dn = 0.0;
};
XcSecondOrder G2VXC(const SpinDensities& point, int ilda, int igga, int ispin, int factor);

}  // namespace xc
