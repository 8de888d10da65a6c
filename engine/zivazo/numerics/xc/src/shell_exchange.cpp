/*
 * Builds the on-site interaction matrix of one l shell from the exchange-correlation kernel. The
 * radial solution of each spin, raised to the fourth power, is integrated against the spin kernel
 * K that EXCVXC_SPH yields by finite differences. The mean over the spins fills the entries with
 * four equal m.
 */
#include "xc/shell_exchange.h"

#include "xc/kernels.h"

#include "engine/run_stop.h"
#include "radial/quadrature.h"

#include <cmath>
#include <string>

namespace xc {

ShellExchange XC_UMATRIX(const ShellExchangeInput& in) {
    const int n = in.mesh.nrad, L = in.l;
    if (L < 0 || L > in.lmaxt || in.nspin < 1 || in.nspin > 2)
        engine::stop_in("XC_UMATRIX", {"Shell l = " + std::to_string(L) + " with lmaxt = " + std::to_string(in.lmaxt) +
                                       " and " + std::to_string(in.nspin) + " spin channels is not a shell of the sort."});
    const std::size_t np = static_cast<std::size_t>(n) + 1;
    const std::size_t cols = static_cast<std::size_t>(in.lmaxt) + 1;

    // φ_L per spin from the normalised solutions at the linearisation energies.
    std::array<std::vector<double>, 2> phi_l;
    for (int s = 0; s < in.nspin; ++s) {
        std::vector<double> phi(np * cols), phidot(phi.size()), dphi(phi.size()), dphidot(phi.size());
        radial::RADSOL(in.enu[s], phi, phidot, dphi, dphidot, in.rv[s], in.lmaxt, n, in.mesh, in.mode);
        // Each l occupies np consecutive values, so column L starts at np·L.
        phi_l[s].assign(phi.begin() + static_cast<std::ptrdiff_t>(np * L),
                        phi.begin() + static_cast<std::ptrdiff_t>(np * (L + 1)));
    }

    // K = ∂(v↑ − v↓)/∂m at fixed total density.
    const double sqrt4pi = std::sqrt(4.0 * 3.141592653589793);
    std::vector<double> kernel(np);
    for (std::size_t i = 0; i < np; ++i) {
        SpinDensities p;
        // With one spin channel both lines read rho[0] and each takes half of it; with two, the
        // factor cancels the 2.
        p.rho_up = in.nspin * in.rho[0][i].real() / (2.0 * sqrt4pi);
        p.rho_dn = in.nspin * in.rho[in.nspin - 1][i].real() / (2.0 * sqrt4pi);
        const XcValues d1 = EXCVXC_SPH(p, in.ilda, 0, 1, 2);
        const XcValues d2 = EXCVXC_SPH(p, in.ilda, 0, 2, 2);
        // Moving m at fixed total raises ρ↑ and lowers ρ↓ by half as much, hence 0.5 and the
        // difference.
        kernel[i] = 0.5 * ((d1.vxc_up - d1.vxc_dn) - (d2.vxc_up - d2.vxc_dn));
    }

    double g = 0.0;
    // One spin channel gives {0, 0}: it is counted twice, so the halves below still add up to a
    // full integral.
    for (int s : {0, in.nspin - 1}) {
        std::vector<double> f(np), fi(np);
        for (std::size_t i = 1; i < np; ++i) {
            const double p2 = phi_l[s][i] * phi_l[s][i];
            f[i] = p2 * p2 * kernel[i] * in.mesh.r[i] * in.mesh.r[i] * in.mesh.dr[i];
        }
        radial::LIB_SIMPSON(in.mesh.h, f, fi);
        g += fi.back() / 2.0;
    }

    ShellExchange out;
    out.l = L;
    const int d = 2 * L + 1;
    out.u.assign(static_cast<std::size_t>(d * d * d * d), 0.0);
    for (int m = -L; m <= L; ++m) {
        const std::size_t k = static_cast<std::size_t>(m + L);
        out.u[k + d * (k + d * (k + d * k))] = g;
    }
    // The d entries of g averaged over d² pairs of m: for L = 2 this is g/5.
    out.uav = g / d;
    return out;
}

}  // namespace xc
