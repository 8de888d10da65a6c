// The radial integrator and its derived solutions against exact results:
// hydrogen-like energies through the phase, the energy derivative against
// differences of solutions, the Wronskian of φ and φ̇ at the sphere.

#include "radial/mesh.h"
#include "radial/radial_solutions.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace radial {
namespace {

using cplx = std::complex<double>;

struct Sphere {
    RadialMesh mesh;
    std::vector<double> rv;
    MeshView view() const { return {mesh.nrad, mesh.h, mesh.r, mesh.dr}; }
};

// A screened Coulomb potential: −rV = 2Z exp(−r/a) + 2.
Sphere screened(double z, double s, int nrad = 600) {
    Sphere sp{make_radial_mesh(s, nrad, 15.0 / nrad), {}};
    for (double r : sp.mesh.r) sp.rv.push_back(2.0 * z * std::exp(-r / 1.5) + 2.0);
    return sp;
}

TEST(Radsch, EnergyDerivativeMatchesDifferencesOfSolutions) {
    const Sphere sp = screened(26.0, 2.6, 1200);
    const int n = sp.mesh.nrad;
    for (int mode : {0, 1}) {
        for (int l : {0, 1, 2}) {
            const double e = -0.3, de = 1e-4;
            std::vector<double> phi(n + 1), dphi(n + 1), pp(n + 1), dpp(n + 1), pm(n + 1), dpm(n + 1);
            RADSCH(e, sp.rv, l, -1, phi, dphi, sp.view(), mode);
            RADSCH(e + de, sp.rv, l, -1, pp, dpp, sp.view(), mode);
            RADSCH(e - de, sp.rv, l, -1, pm, dpm, sp.view(), mode);
            std::vector<cplx> dv(n + 1, cplx(-3.5449077018110318, 0.0)), phi1(n + 1), dphi1(n + 1);
            DELRADSCH(e, 0.0, sp.rv, l, -1, dv, phi1, dphi1, phi, dphi, sp.view(), mode);
            // The difference quotient of normalised solutions has no part along
            // φ; both agree to the integration accuracy on the scale of φ.
            double scale = 0.0;
            for (double v : phi) scale = std::max(scale, std::fabs(v));
            for (int i = 20; i <= n; i += 29) {
                const double fd = (pp[i] - pm[i]) / (2 * de);
                EXPECT_NEAR(phi1[i].real(), fd, 1e-5 * scale)
                    << "mode " << mode << " l " << l << " i " << i;
                EXPECT_NEAR(phi1[i].imag(), 0.0, 1e-14);
            }
            const double fdd = (dpp[n] - dpm[n]) / (2 * de);
            // The last interval of the integration takes the mean of the potential.
            EXPECT_NEAR(dphi1[n].real(), fdd, 3e-5 * std::fabs(fdd));
        }
    }
}

TEST(Radsch, WronskianOfPhiAndPhiDotAtTheSphere) {
    // S φ φ̇ (D − Ḋ) = 1 with Ḋ from φ̇ and its own radial derivative.
    const Sphere sp = screened(40.0, 2.8, 2400);
    const int n = sp.mesh.nrad;
    const double s = sp.mesh.radius();
    // (Non-relativistic: with the large component alone normalised, the
    // scalar-relativistic Wronskian differs by terms of order (E − V)/c².)
    for (int l = 0; l <= 3; ++l) {
        std::vector<double> phi(n + 1), dphi(n + 1);
        RADSCH(0.2, sp.rv, l, -1, phi, dphi, sp.view(), 0);
        std::vector<cplx> dv(n + 1, cplx(-3.5449077018110318, 0.0)), phi1(n + 1), dphi1(n + 1);
        DELRADSCH(0.2, 0.0, sp.rv, l, -1, dv, phi1, dphi1, phi, dphi, sp.view(), 0);
        const double D = s * dphi[n] / phi[n], Ddot = s * dphi1[n].real() / phi1[n].real();
        EXPECT_NEAR(s * phi[n] * phi1[n].real() * (D - Ddot), 1.0, 2e-5) << l;
    }
}

TEST(Radsch, PhaseDerivativeIsTheEnergyDerivativeOfThePhase) {
    const Sphere sp = screened(10.0, 3.0, 800);
    for (int l = 0; l <= 2; ++l) {
        const double e = -1.1;
        const Phase p = RAD_PHASE(e, l, sp.rv, sp.view(), 0);
        const Phase pp = RAD_PHASE(e + 1e-5, l, sp.rv, sp.view(), 0), pm = RAD_PHASE(e - 1e-5, l, sp.rv, sp.view(), 0);
        EXPECT_NEAR(p.dphase, (pp.phase - pm.phase) / 2e-5, 2e-5 * p.dphase) << l;
        EXPECT_GT(p.dphase, 0.0);
    }
}

TEST(Radsch, EnuOutputsAreConsistent) {
    const Sphere sp = screened(26.0, 2.6);
    const std::vector<double> e = {-0.4, -0.2, 0.1};
    std::vector<EnuValues> out(3);
    RADSCH_ENU(e, out, sp.rv, 2, sp.view(), 1);
    for (int l = 0; l <= 2; ++l) {
        EXPECT_NEAR(sp.mesh.radius() * out[l].phis * out[l].phidots * (out[l].dlogs - out[l].dlogdots), 1.0, 1e-12);
        const Phase p = RAD_PHASE(e[l], l, sp.rv, sp.view(), 1);
        EXPECT_NEAR(out[l].phases, p.phase, 1e-13);
        EXPECT_GT(out[l].pdots, 0.0);
        // One l alone gives the same values as the whole set.
        const EnuValues one = enu_values(e[l], l, sp.rv, sp.view(), 1);
        EXPECT_EQ(one.phis, out[l].phis);
        EXPECT_EQ(one.phidots, out[l].phidots);
        EXPECT_EQ(one.dlogs, out[l].dlogs);
        EXPECT_EQ(one.phases, out[l].phases);
        EXPECT_EQ(one.dlogdots, out[l].dlogdots);
        EXPECT_EQ(one.pdots, out[l].pdots);
    }
}

TEST(Radsch, FreeElectronIsASphericalBessel) {
    Sphere sp{make_radial_mesh(3.0, 400, 0.03), {}};
    sp.rv.assign(401, 0.0);
    const int n = 400;
    const double e = 1.7, k = std::sqrt(e), x = k * 3.0;
    std::vector<double> phi(n + 1), dphi(n + 1);
    const RadschResult r0 = RADSCH(e, sp.rv, 0, -1, phi, dphi, sp.view(), 1);
    EXPECT_NEAR(r0.dlog, x / std::tan(x) - 1.0, 1e-5);  // D of sin(x)/x
    const RadschResult r1 = RADSCH(e, sp.rv, 1, -1, phi, dphi, sp.view(), 2 /* empty sphere: mode 0 */);
    const double j1 = std::sin(x) / (x * x) - std::cos(x) / x;
    const double dj1 = (2 * std::cos(x) / (x * x) + (1 - 2 / (x * x)) * std::sin(x) / x) ;
    EXPECT_NEAR(r1.dlog, x * dj1 / j1, 1e-5);
}

TEST(Radsch, SpinOrbitModeWithJOneHalfIsScalarRelativisticForS) {
    const Sphere sp = screened(60.0, 2.6);
    const int n = sp.mesh.nrad;
    std::vector<double> a(n + 1), da(n + 1), b(n + 1), db(n + 1);
    const RadschResult r1 = RADSCH(-0.5, sp.rv, 0, -1, a, da, sp.view(), 1);
    const RadschResult r2 = RADSCH(-0.5, sp.rv, 0, 1, b, db, sp.view(), 2);
    EXPECT_EQ(r1.nodes, r2.nodes);
    EXPECT_NEAR(r1.dlog, r2.dlog, 1e-10 * std::fabs(r1.dlog));
}

TEST(Radsch, InconsistentInputStops) {
    engine::testing::CapturedOutput out;
    const Sphere sp = screened(26.0, 2.6);
    const int n = sp.mesh.nrad;
    std::vector<double> phi(n + 1), dphi(n + 1);
    // 2j that is neither l − 1/2 nor l + 1/2 in the spin-orbit mode.
    EXPECT_THROW(RADSCH(-0.5, sp.rv, 0, -1, phi, dphi, sp.view(), 2), engine::RunStop);
    EXPECT_THROW(RADSCH(-0.5, sp.rv, 2, 7, phi, dphi, sp.view(), 2), engine::RunStop);
    EXPECT_THROW(RADSCH(-0.5, sp.rv, 1, -1, phi, dphi, sp.view(), 3), engine::RunStop);
    MeshView odd = sp.view();
    odd.nrad = n - 1;
    EXPECT_THROW(RADSCH(-0.5, sp.rv, 1, -1, phi, dphi, odd, 1), engine::RunStop);
    // A small sphere in which r^(l+1) never rises above the underflow threshold.
    const Sphere small = screened(26.0, 0.5);
    EXPECT_THROW(RADSCH(-0.5, small.rv, 60, -1, phi, dphi, small.view(), 0), engine::RunStop);
    std::vector<double> col(3 * (n + 1));
    const std::vector<double> enu = {0.0, 0.0, 0.0};
    EXPECT_THROW(RADSOL(enu, col, col, col, col, sp.rv, 2, n, sp.view(), 2), engine::RunStop);
}

}  // namespace
}  // namespace radial
