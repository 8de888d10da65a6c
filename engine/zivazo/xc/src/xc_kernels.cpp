#include "xc/kernels.h"

#include "xc_common.h"

#include "engine/run_stop.h"

#include <algorithm>

namespace xc {

XcValues EXCVXC_SPH(const SpinDensities& point, int ilda, int igga, int ivar, int mode) {
    if (mode < 1 || mode > 2 || ivar < 1 || ivar > 2)
        engine::stop_in("EXCVXC_SPH", {"Derivative mode " + std::to_string(mode) + " / variable " +
                                       std::to_string(ivar) + " is not one of 1 or 2."});
    SpinDensities p = point;
    p.rho_up = detail::raise_negative(p.rho_up);
    p.rho_dn = detail::raise_negative(p.rho_dn);
    double delta = 0.0, du = 0.0, dd = 0.0;
    if (mode == 2) {
        delta = std::max(1e-7, 0.001 * (ivar == 1 ? p.rho_up : p.rho_dn));
        (ivar == 1 ? du : dd) = 1.0;
    } else {
        delta = std::max(1e-7, 5e-4 * (p.rho_up + p.rho_dn));
        du = dd = 1.0;
    }
    XcValues w[5];
    for (int k = -2; k <= 2; ++k) {
        SpinDensities q = p;
        q.rho_up += k * delta * du;
        q.rho_dn += k * delta * dd;
        w[k + 2] = EXCVXC(q, ilda, igga);
    }
    const double denom = 24.0 * delta / mode;
    auto d = [&](double XcValues::*field) {
        return (w[0].*field - w[4].*field + 8.0 * (w[3].*field - w[1].*field)) / denom;
    };
    return {d(&XcValues::exc_up), d(&XcValues::exc_dn), d(&XcValues::vxc_up), d(&XcValues::vxc_dn)};
}

}  // namespace xc
