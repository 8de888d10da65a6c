// The interstitial exchange-correlation potential: a constant density gives
// the point value in the G = 0 coefficient only; the spin channels follow
// the local majority; gradient corrections stay finite where the series
// dips below zero.

#include "potential/plane_wave_xc.h"

#include "../../density/tests/sphere_fixture.h"
#include "engine/testing/captured_output.h"
#include "xc/functionals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace potential {
namespace {

using density::cplx;
using density::testing::Cell;
using lattice::operator*;

struct PwCase {
    density::MeshGeometry mesh;
    scfsetup::PlaneWaves pw;
    Cell cell;
    PlaneWaveXcInputs in;
};

PwCase make_case(int nspin, int lsd = 1, int igga = 0) {
    PwCase c;
    c.mesh.n = {6, 6, 6};
    c.mesh.par = 5.0;
    c.mesh.a = c.mesh.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t d = 0; d < 3; ++d) c.mesh.steps[d] = (1.0 / 6) * c.mesh.a[d];
    scfsetup::PlaneWaveInput pin;
    pin.nfftg = c.mesh.n;
    pin.gbas = c.mesh.b;
    pin.par = 5.0;
    pin.strain = pin.strain_inv = c.mesh.a;
    engine::testing::CapturedOutput quiet;
    c.pw = scfsetup::MAKEPLW(pin);
    c.cell = density::testing::make_cell({1.5}, 0, nspin, 1, 40, 0.1, 1, c.pw.NPLW);
    c.in.layout = &c.cell.layout;
    c.in.mesh = &c.mesh;
    c.in.plane_waves = &c.pw;
    c.in.LSD = lsd;
    c.in.IGGA = igga;
    return c;
}

xc::XcValues point(double up, double dn) {
    xc::SpinDensities p;
    p.rho_up = up;
    p.rho_dn = dn;
    return xc::EXCVXC(p, 4, 0);
}

TEST(PlaneWaveXc, ConstantDensitiesGiveThePointValues) {
    struct Case {
        int nspin, lsd, mode;
        double s1, s2;  // spin densities (nspin 1: s1 is the total)
    };
    for (const Case& k : {Case{1, 1, 1, 0.03, 0}, Case{1, 1, 2, 0.03, 0}, Case{2, 1, 1, 0.01, 0.025},
                          Case{2, 0, 1, 0.01, 0.025}}) {
        PwCase c = make_case(k.nspin, k.lsd);
        c.cell.rho.RHO_PW(0, 0, 0) = k.s1;
        if (k.nspin == 2) c.cell.rho.RHO_PW(0, 1, 0) = k.s2;
        c.cell.pot.V_PW(0, 0, 0) = 1.0;  // added to, not replaced
        MULTFTR_POT(c.in, c.cell.rho, c.cell.pot, k.mode);
        const double n = k.nspin == 1 ? k.s1 : k.s1 + k.s2, m = k.nspin == 1 ? 0 : std::fabs(k.s1 - k.s2);
        const xc::XcValues v = k.lsd ? point((n + m) / 2, (n - m) / 2) : point(n / 2, n / 2);
        double f1 = k.mode == 1 ? v.vxc_up : v.exc_up, f2 = k.mode == 1 ? v.vxc_dn : v.exc_dn;
        if (!k.lsd) f1 = f2 = (f1 + f2) / 2;
        // The minority sits in spin 1 here: it gets the smaller channel's value.
        const double spin1 = k.nspin == 2 && k.s1 < k.s2 ? f2 : f1;
        EXPECT_NEAR(c.cell.pot.V_PW(0, 0, 0).real(), 1.0 + spin1, 1e-13);
        if (k.nspin == 2) {
            EXPECT_NEAR(c.cell.pot.V_PW(0, 1, 0).real(), f1, 1e-13);
        }
        for (int g = 1; g <= c.pw.NPLW; ++g) EXPECT_NEAR(std::abs(c.cell.pot.V_PW(g, 0, 0)), 0.0, 1e-13);
    }
}

TEST(PlaneWaveXc, GradientCorrectionsStayFiniteWhereTheSeriesIsNegative) {
    PwCase c = make_case(2, 1, 2);
    c.in.ILDA = 5;
    for (int s = 0; s < 2; ++s) {
        c.cell.rho.RHO_PW(0, s, 0) = 0.004 * (s + 1);
        for (int g = 1; g <= 6; ++g) c.cell.rho.RHO_PW(g, s, 0) = 0.01;  // far larger than the mean
    }
    MULTFTR_POT(c.in, c.cell.rho, c.cell.pot, 1);
    for (const cplx& v : c.cell.pot.V_PW.data()) ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

// One spin with the PBE correction takes the unpolarised path of the
// functional; two spins with equal halves of the same density take the
// general one.  Both must give the same potential (mode 1) and energy per
// electron (mode 2) on a density with gradients and curvature everywhere,
// for both spin treatments; the densities repeat at points the cubic mesh
// relates, so the tables of repeated points are at work too.
TEST(PlaneWaveXc, OneSpinWithPbeEqualsTwoEqualSpins) {
    for (int lsd : {0, 1})
        for (int mode : {1, 2}) {
            PwCase one = make_case(1, lsd, 2), two = make_case(2, lsd, 2);
            one.in.ILDA = two.in.ILDA = 5;
            for (int g = 0; g <= one.pw.NPLW; ++g) {
                const cplx c = g == 0 ? cplx{0.05, 0.0} : cplx{0.004 / (1.0 + g), 0.001 * std::sin(0.3 * g)};
                one.cell.rho.RHO_PW(g, 0, 0) = c;
                two.cell.rho.RHO_PW(g, 0, 0) = two.cell.rho.RHO_PW(g, 1, 0) = c / 2.0;
            }
            MULTFTR_POT(one.in, one.cell.rho, one.cell.pot, mode);
            MULTFTR_POT(two.in, two.cell.rho, two.cell.pot, mode);
            double worst = 0.0, size = 0.0;
            for (int g = 0; g <= one.pw.NPLW; ++g)
                for (int s = 0; s < 2; ++s) {
                    worst = std::max(worst, std::abs(one.cell.pot.V_PW(g, 0, 0) - two.cell.pot.V_PW(g, s, 0)));
                    size = std::max(size, std::abs(one.cell.pot.V_PW(g, 0, 0)));
                }
            EXPECT_GT(size, 0.1);
            EXPECT_LE(worst, 1e-14 * size) << "lsd " << lsd << " mode " << mode;
        }
}

TEST(PlaneWaveXc, NothingWithoutPlaneWaves) {
    Cell c = density::testing::make_cell({1.5}, 0, 1, 1, 40, 0.1);
    PlaneWaveXcInputs in;
    in.layout = &c.layout;
    MULTFTR_POT(in, c.rho, c.pot, 1);  // no mesh needed, nothing touched
    EXPECT_FALSE(c.pot.V_PW.allocated());
}

}  // namespace
}  // namespace potential

namespace potential {
namespace {

// A uniform transverse magnetisation: the diagonal channels get the average,
// the off-diagonal ones Fd times the direction.
TEST(PlaneWaveXc, TransverseMagnetisationGoesToTheSecondBlock) {
    PwCase c = make_case(2, 1);
    c.cell = density::testing::make_cell({1.5}, 0, 2, 2, 40, 0.1, 1, c.pw.NPLW);
    c.in.layout = &c.cell.layout;
    const double n = 0.03;
    const cplx x12(0.004, 0.003), x21(-0.004, 0.003);  // (m_x + i m_y)/√2 and −(m_x − i m_y)/√2
    c.cell.rho.RHO_PW(0, 0, 0) = c.cell.rho.RHO_PW(0, 1, 0) = n / 2;
    c.cell.rho.RHO_PW(0, 0, 1) = x12;
    c.cell.rho.RHO_PW(0, 1, 1) = x21;
    MULTFTR_POT(c.in, c.cell.rho, c.cell.pot, 1);
    const double M = std::sqrt(std::norm(x12) + std::norm(x21));
    const xc::XcValues v = point((n + M) / 2, (n - M) / 2);
    const double fa = (v.vxc_up + v.vxc_dn) / 2, fd = (v.vxc_up - v.vxc_dn) / 2;
    EXPECT_NEAR(c.cell.pot.V_PW(0, 0, 0).real(), fa, 1e-13);
    EXPECT_NEAR(c.cell.pot.V_PW(0, 1, 0).real(), fa, 1e-13);
    EXPECT_NEAR(std::abs(c.cell.pot.V_PW(0, 0, 1) - fd * x12 / M), 0.0, 1e-13);
    EXPECT_NEAR(std::abs(c.cell.pot.V_PW(0, 1, 1) - fd * x21 / M), 0.0, 1e-13);
}

}  // namespace
}  // namespace potential
