// Renormalisation of the valence density: the neutral and doped targets,
// the atomic-sphere shell, the plane-wave interstitial through the step
// function, both blocks scaled, and the zero-charge stop.

#include "density/valence_renorm.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace density {
namespace {

constexpr double PI = 3.141592653589793;

struct RenormCase {
    testing::Cell cell;
    scfsetup::SphereSet spheres;
    RenormInputs in;
};

// One atom, a uniform density ρ0 in the sphere (per spin).
RenormCase make_case(int nspin, int norbs, int method, double rho0) {
    RenormCase c{testing::make_cell({2.0}, 1, nspin, norbs, 400, 0.025, 1, method == 2 ? 0 : -1), {}, {}};
    for (int s = 0; s < nspin; ++s)
        for (int i = 0; i <= 400; ++i) {
            c.cell.rho.RHO_MT(i, 0, 0, s, 0) = std::sqrt(4 * PI) * rho0;
            c.cell.rho.RHO_MT(i, 2, 0, s, 0) = 0.5;
            if (norbs == 2) c.cell.rho.RHO_MT(i, 0, 0, s, 1) = 0.25;
        }
    c.spheres = {5.0, 125.0, {{0, 0, 0}}, {2.0}};
    c.in.layout = &c.cell.layout;
    c.in.comps = &c.cell.comps;
    c.in.meshes = &c.cell.meshes;
    c.in.ZNUC = {10.0};
    c.in.ZCOR = {2.0};
    c.in.SMT = {2.0};
    c.in.SASA = {2.5};
    c.in.FILL = c.in.ZVTOT = 8.0;
    c.in.ZSEMPAN = 0.0;
    c.in.METHOD = method;
    c.in.spheres = &c.spheres;
    c.in.GPLW = {{0, 0, 0}};
    return c;
}

TEST(ValenceRenorm, TargetsAndFoundCharges) {
    const double vol = 4 * PI / 3 * 8.0, shell = 4 * PI / 3 * (2.5 * 2.5 * 2.5 - 8.0);
    struct Case {
        const char* what;
        int nspin, method;
        double fill, rho0, found;
    };
    // Densities within a few per cent of their charge (a factor outside
    // 0.9..1.1 stops the run, see below).
    for (const Case& k : {Case{"neutral, spheres only", 1, 4, 8.0, 0.22, 0.22 * vol},
                          Case{"neutral, two spins", 2, 4, 8.0, 0.11, 2 * 0.11 * vol},
                          Case{"doped", 1, 4, 8.5, 0.24, 0.24 * vol},
                          Case{"atomic-sphere shell", 1, 1, 8.0, 0.12, 0.12 * (vol + shell)},
                          Case{"interstitial plane wave", 1, 2, 8.0, 0.22, 0.22 * vol + 0.01 * (125.0 - vol)}}) {
        RenormCase c = make_case(k.nspin, 1, k.method, k.rho0);
        c.in.FILL = k.fill;
        c.in.ZSEMPAN = 0.25;
        if (k.method == 2) c.cell.rho.RHO_PW(0, 0, 0) = 0.01;
        engine::testing::CapturedOutput out;
        const double target = k.fill == 8.0 ? 8.0 : 8.75;
        const double f = RENROV(c.in, c.cell.rho);
        EXPECT_NEAR(f, target / k.found, 1e-6 * f) << k.what;  // Simpson on the mesh
        EXPECT_NEAR(c.cell.rho.RHO_MT(100, 2, 0, 0, 0).real(), 0.5 * f, 1e-12) << k.what;
        EXPECT_EQ(out.lines()[0].substr(0, 51), " Valence charge in whole  elementary cell  must be ");
    }
}

TEST(ValenceRenorm, BothBlocksScaledOnlyBlockOneCounted) {
    RenormCase c = make_case(2, 2, 4, 0.12);
    engine::testing::CapturedOutput out;
    const double f = RENROV(c.in, c.cell.rho);
    EXPECT_NEAR(f, 8.0 / (2 * 0.12 * 4 * PI / 3 * 8.0), 1e-6);
    EXPECT_NEAR(c.cell.rho.RHO_MT(10, 0, 0, 1, 1).real(), 0.25 * f, 1e-12);
}

// The step function's integrals kept between calls give the factor of
// integrals made at the call, also after the spheres or the waves changed.
TEST(ValenceRenorm, KeptStepPhasesFollowTheSpheresAndTheWaves) {
    StepPhases kept;
    auto factor = [](RenormCase& c, StepPhases* phases) {
        c.cell.rho.RHO_PW(0, 0, 0) = 0.001;
        c.in.phases = phases;
        engine::testing::CapturedOutput out;
        return RENROV(c.in, c.cell.rho);
    };
    const struct {
        const char* what;
        double smt;
        lattice::Vec3 g;
    } steps[] = {{"first", 2.0, {0, 0, 0}}, {"again", 2.0, {0, 0, 0}}, {"other radius", 1.5, {0, 0, 0}},
                 {"other wave", 1.5, {0.5, 0, 0}}, {"back", 2.0, {0, 0, 0}}};
    for (const auto& k : steps) {
        RenormCase with = make_case(1, 1, 2, 0.2387), without = make_case(1, 1, 2, 0.2387);
        for (RenormCase* c : {&with, &without}) {
            c->spheres.smt = {k.smt};
            c->in.GPLW = {k.g};
        }
        EXPECT_EQ(factor(with, &kept), factor(without, nullptr)) << k.what;
    }
}

// A density 15 % or more away from its charge lacks electrons (a panel
// whose bands were not summed, say): the run stops naming each panel's
// charge, and the density is left unscaled.
TEST(ValenceRenorm, AFactorFarFromOneStopsNamingThePanels) {
    for (const double rho0 : {0.16, 0.30}) {
        RenormCase c = make_case(1, 1, 4, rho0);
        c.in.panel_charges = {5.36, 0.0};
        const engine::testing::Stopped st = engine::testing::run_until_stop([&] { RENROV(c.in, c.cell.rho); });
        ASSERT_TRUE(st.stopped) << rho0;
        const std::string text = st.printed;
        EXPECT_NE(text.find("Terminated in <RENROV>:"), std::string::npos) << text;
        EXPECT_NE(text.find("Panel 1 (valence): the bands hold"), std::string::npos) << text;
        EXPECT_NE(text.find("Panel 2 (semicore): the bands hold"), std::string::npos) << text;
        EXPECT_EQ(c.cell.rho.RHO_MT(100, 2, 0, 0, 0).real(), 0.5) << rho0;
    }
    // 0.9 and 1.1 themselves pass.
    RenormCase c = make_case(1, 1, 4, 8.0 / (4 * PI / 3 * 8.0) / 1.099);
    engine::testing::CapturedOutput out;
    EXPECT_NEAR(RENROV(c.in, c.cell.rho), 1.099, 1e-5);
}

TEST(ValenceRenorm, ZeroChargeStops) {
    RenormCase c = make_case(1, 1, 4, 0.0);
    for (auto& v : c.cell.rho.RHO_MT.data()) v = 0.0;
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { RENROV(c.in, c.cell.rho); });
    EXPECT_EQ(st.message, "<RENROV>: INTERNAL ERROR, VALENCE CHARGE IS ZERO");
    // With the level held at chem no charge is what a level below the bands
    // gives: the stop names the pair and the file holding it.
    c.in.fermi_kept = true;
    c.in.chem = -1.0;
    c.in.kept_in = "HUBFILE";
    const engine::testing::Stopped kept = engine::testing::run_until_stop([&] { RENROV(c.in, c.cell.rho); });
    ASSERT_TRUE(kept.stopped);
    EXPECT_EQ(kept.printed.find("INTERNAL ERROR"), std::string::npos) << kept.printed;
    EXPECT_NE(kept.printed.find("HUBFILE kfrm = keep holds the Fermi level at chem = -1.000000 Ry, where the bands hold "
                                "0.000000 electrons:\ngive chem near the Fermi level of this density, or kfrm = find."),
              std::string::npos)
        << kept.printed;
}

}  // namespace
}  // namespace density
