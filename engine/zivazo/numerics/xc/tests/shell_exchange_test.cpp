// The exchange interaction of a shell against the same integral with the
// exchange kernel written out analytically.

#include "xc/functionals.h"
#include "xc/shell_exchange.h"

#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace xc {
namespace {

struct Site {
    radial::RadialMesh mesh = radial::make_radial_mesh(2.5, 400, 0.03);
    std::vector<double> rv, enu = {-0.3, -0.2, -0.1};
    std::vector<std::complex<double>> up, dn;
    Site(double polarisation) {
        const double sqrt4pi = std::sqrt(4.0 * 3.141592653589793);
        for (double r : mesh.r) {
            rv.push_back(2.0 * 26.0 * std::exp(-r) + 1.0);
            const double n = 20.0 * std::exp(-2.0 * r) + 0.02;
            // Y00 components of the spin densities: ρσ = component/√(4π).
            up.push_back(sqrt4pi * n * (1.0 + polarisation) / 2.0);
            dn.push_back(sqrt4pi * n * (1.0 - polarisation) / 2.0);
        }
    }
    ShellExchangeInput input(int l, int nspin, int ilda) const {
        ShellExchangeInput in;
        in.l = l;
        in.lmaxt = 2;
        in.nspin = nspin;
        in.ilda = ilda;
        in.mode = 1;
        in.mesh = {mesh.nrad, mesh.h, mesh.r, mesh.dr};
        in.rv = {rv, rv};
        in.enu = {enu, enu};
        in.rho = {up, dn};
        return in;
    }
};

TEST(ShellExchange, ExchangeOnlyKernelIsTheDerivativeOfTheSpinScaledPotential) {
    // Two channels with equal densities: ρσ = Re ρ_Y00,σ / √(4π); the
    // exchange potential of spin σ is vx(2ρσ) ∝ ρσ^(1/3), so
    // K = ½ (∂v↑/∂ρ↑ + ∂v↓/∂ρ↓) = vx(2ρσ)/(3ρσ) for equal spins.
    const Site site(0.0);
    const ShellExchange u = XC_UMATRIX(site.input(2, 2, LDA_GASPAR));
    std::vector<double> phi(3 * 401), pd(phi.size()), dphi(phi.size()), dpd(phi.size());
    const radial::MeshView view{site.mesh.nrad, site.mesh.h, site.mesh.r, site.mesh.dr};
    radial::RADSOL(site.enu, phi, pd, dphi, dpd, site.rv, 2, 400, view, 1);
    std::vector<double> f(401), fi(401);
    const double sqrt4pi = std::sqrt(4.0 * 3.141592653589793);
    for (int i = 1; i <= 400; ++i) {
        const double rho_s = site.up[i].real() / sqrt4pi;
        const double k = XC_LDAX(2.0 * rho_s).vx / (3.0 * rho_s);
        const double p = phi[2 * 401 + i], r = site.mesh.r[i];
        f[i] = p * p * p * p * k * r * r * site.mesh.dr[i];
    }
    radial::LIB_SIMPSON(site.mesh.h, f, fi);
    EXPECT_NEAR(u.at(0, 0, 0, 0), fi.back(), 1e-7 * std::fabs(fi.back()));
    EXPECT_EQ(u.at(1, 1, 1, 0), 0.0);
    EXPECT_DOUBLE_EQ(u.uav, u.at(-2, -2, -2, -2) / 5.0);
    EXPECT_LT(u.uav, 0.0);  // the exchange splitting grows with the magnetisation
}

TEST(ShellExchange, OneChannelSharesTheDensityAndTwoEqualChannelsAgree) {
    const Site site(0.0);
    ShellExchangeInput one = site.input(0, 1, LDA_VOSKO);
    // One channel carries the whole density in its component.
    std::vector<std::complex<double>> total(site.up.size());
    for (std::size_t i = 0; i < total.size(); ++i) total[i] = site.up[i] + site.dn[i];
    one.rho = {total, total};
    const ShellExchange a = XC_UMATRIX(one);
    const ShellExchange b = XC_UMATRIX(site.input(0, 2, LDA_VOSKO));
    ASSERT_EQ(a.u.size(), 1u);
    EXPECT_NEAR(a.u[0], b.u[0], 1e-12 * std::fabs(b.u[0]));
    EXPECT_DOUBLE_EQ(a.uav, a.u[0]);
}

}  // namespace
}  // namespace xc
