/*
 * Differentiates the exchange-correlation functional for response calculations. EXCVXC_SPH and
 * EXCVXC_GRD both take their start point from derivative_point and apply a five-point difference
 * to EXCVXC, the first over spin densities and the second over gradient components. G2VXC uses no
 * differences: it collects the second-order coefficients that the gradient-correction kernels
 * return.
 */
#include "xc/kernels.h"

#include "xc_common.h"

#include "engine/run_stop.h"

#include <algorithm>

namespace xc {
namespace {

// The point a kernel derivative starts from: the mode and variable checked
// (1 or 2 each) and the densities raised as the functional raises them.
SpinDensities derivative_point(const SpinDensities& point, int ivar, int mode, std::string_view routine) {
    // Mode 1 moves both spins and does not use ivar, yet ivar must still be 1 or 2.
    if (mode < 1 || mode > 2 || ivar < 1 || ivar > 2)
        engine::stop_in(routine, {"Derivative mode " + std::to_string(mode) + " / variable " + std::to_string(ivar) +
                                  " is not one of 1 or 2."});
    SpinDensities p = point;
    p.rho_up = detail::raise_negative(p.rho_up);
    p.rho_dn = detail::raise_negative(p.rho_dn);
    return p;
}

}  // namespace

XcValues EXCVXC_SPH(const SpinDensities& point, int ilda, int igga, int ivar, int mode) {
    const SpinDensities p = derivative_point(point, ivar, mode, "EXCVXC_SPH");
    double delta = 0.0, du = 0.0, dd = 0.0;
    if (mode == 2) {
        // The step is 0.1% of the density, so 0.04 gives 4e-5; below 1e-4 the fixed 1e-7 takes
        // over and keeps the divisor from vanishing.
        delta = std::max(1e-7, 0.001 * (ivar == 1 ? p.rho_up : p.rho_dn));
        (ivar == 1 ? du : dd) = 1.0;
    } else {
        delta = std::max(1e-7, 5e-4 * (p.rho_up + p.rho_dn));
        du = dd = 1.0;
    }
    // The five-point difference leaves the middle point out.
    XcValues w[5];
    for (int k : {-2, -1, 1, 2}) {
        SpinDensities q = p;
        q.rho_up += k * delta * du;
        q.rho_dn += k * delta * dd;
        w[k + 2] = EXCVXC(q, ilda, igga);
    }
    // The stencil sums to 12 steps times the slope. In mode 1 both spins move by delta, so the
    // total moves by twice that and the divisor is 24·delta; in mode 2 it is 12·delta.
    const double denom = 24.0 * delta / mode;
    auto d = [&](double XcValues::*field) {
        return (w[0].*field - w[4].*field + 8.0 * (w[3].*field - w[1].*field)) / denom;
    };
    return {d(&XcValues::exc_up), d(&XcValues::exc_dn), d(&XcValues::vxc_up), d(&XcValues::vxc_dn)};
}

XcGradientDerivatives EXCVXC_GRD(const SpinDensities& point, int ilda, int igga, int ivar, int mode) {
    const SpinDensities p = derivative_point(point, ivar, mode, "EXCVXC_GRD");
    const bool up = mode == 1 || ivar == 1, dn = mode == 1 || ivar == 2;
    XcGradientDerivatives out;
    for (int mu = 0; mu < 3; ++mu) {
        std::complex<double> delta = mode == 2 ? 0.001 * (ivar == 1 ? p.grad_up[mu] : p.grad_dn[mu])
                                               : 5e-4 * (p.grad_up[mu] + p.grad_dn[mu]);
        // A zero component would otherwise give a zero step and a division by zero. The step is
        // complex and follows the component's phase, so the quotient is complex as well.
        if (std::abs(delta) < 1e-7) delta = 1e-7;
        XcValues w[5];
        for (int k : {-2, -1, 1, 2}) {
            SpinDensities q = p;
            if (up) q.grad_up[mu] += double(k) * delta;
            if (dn) q.grad_dn[mu] += double(k) * delta;
            w[k + 2] = EXCVXC(q, ilda, igga);
        }
        const std::complex<double> denom = 24.0 * delta / double(mode);
        auto d = [&](double XcValues::*field) {
            return (w[0].*field - w[4].*field + 8.0 * (w[3].*field - w[1].*field)) / denom;
        };
        out.exc_up[mu] = d(&XcValues::exc_up);
        out.exc_dn[mu] = d(&XcValues::exc_dn);
        out.vxc_up[mu] = d(&XcValues::vxc_up);
        out.vxc_dn[mu] = d(&XcValues::vxc_dn);
    }
    return out;
}

XcSecondOrder G2VXC(const SpinDensities& point, int ilda, int igga, int ispin, int factor) {
    if (ilda < 0 || ilda > 6) engine::TERMINATE("<G2VXC>:WRONG ILDA");
    if (igga < 0 || igga > 2) engine::TERMINATE("<G2VXC>:WRONG IGGA");
    XcSecondOrder out;
    if (ilda == LDA_NONE || igga == GGA_NONE) return out;
    const bool spin_up = ispin == 1;
    // Exchange of one spin is that of an unpolarised gas with twice its density, so the gradient,
    // Hessian and Laplacian are doubled too.
    const double rho = 2.0 * (spin_up ? point.rho_up : point.rho_dn);
    Gradient g = spin_up ? point.grad_up : point.grad_dn;
    Hessian h = spin_up ? point.hess_up : point.hess_dn;
    for (auto& x : g) x *= 2.0;
    for (auto& x : h) x *= 2.0;
    const double lap = 2.0 * (spin_up ? point.lap_up : point.lap_dn);
    const LocalExchange x = XC_LDAX(rho);
    const GradientExchange gx = igga == GGA_PW91 ? XC_GGAX91(rho, g, h, lap) : XC_GGAX96(rho, g, h, lap, x.ex, x.vx);
    Hessian& k = spin_up ? out.kup : out.kdn;
    // factor scales only the exchange part of kappa; k0 and the correlation terms are added
    // unscaled.
    for (int i = 0; i < 9; ++i) k[i] = double(factor) * gx.second.kappa[i];
    (spin_up ? out.k0up : out.k0dn) = gx.second.k0;
    // This functional is exchange only, so the other spin's coefficients stay zero.
    if (ilda == LDA_GASPAR) return out;

    LocalCorrelation c;
    if (ilda <= LDA_MORUZZI) c = XC_LDAC13(point.rho_up, point.rho_dn, ilda);
    else if (ilda == LDA_VOSKO) c = XC_LDAC4(point.rho_up, point.rho_dn);
    else c = XC_LDAC5(point.rho_up, point.rho_dn);
    const GradientCorrelation gc = igga == GGA_PW91 ? XC_GGAC91(point, c) : XC_GGAC96(point, c);
    // Correlation couples the spins, so the same coefficients go to both, on top of the exchange
    // already stored for ispin.
    for (int i = 0; i < 9; ++i) {
        out.kup[i] += gc.second.kappa[i];
        out.kdn[i] += gc.second.kappa[i];
    }
    out.k0up += gc.second.k0;
    out.k0dn += gc.second.k0;
    return out;
}

}  // namespace xc
