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

// The pointers in the member in lead to the cell and spheres beside it, so those two must live as
// long as it is used.
struct RenormCase {
    testing::Cell cell;
    scfsetup::SphereSet spheres;
    RenormInputs in;
};

// One atom, a uniform density ρ0 in the sphere (per spin).
RenormCase make_case(int nspin, int norbs, int method, double rho0) {
    // The last argument asks for plane wave 0 only under method 2, the one method whose tests set
    // RHO_PW.
    RenormCase c{testing::make_cell({2.0}, 1, nspin, norbs, 400, 0.025, 1, method == 2 ? 0 : -1), {}, {}};
    for (int s = 0; s < nspin; ++s)
        for (int i = 0; i <= 400; ++i) {
            // Component 0 is the coefficient of Y00 = 1/sqrt(4π), so a density of 0.2 is stored as
            // about 0.709.
            c.cell.rho.RHO_MT(i, 0, 0, s, 0) = std::sqrt(4 * PI) * rho0;
            // A non-spherical component integrates to zero over the sphere: it adds no charge, but
            // shows whether the factor reaches more than component 0.
            c.cell.rho.RHO_MT(i, 2, 0, s, 0) = 0.5;
            if (norbs == 2) c.cell.rho.RHO_MT(i, 0, 0, s, 1) = 0.25;
        }
    c.spheres = {5.0, 125.0, {{0, 0, 0}}, {2.0}};
    c.in.layout = &c.cell.layout;
    c.in.comps = &c.cell.comps;
    c.in.meshes = &c.cell.meshes;
    // 10 - 2 leaves 8 valence electrons, equal to FILL and ZVTOT, so the cell is neutral unless a
    // test changes FILL.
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
    // With radii 2 and 2.5, vol is about 33.51 and shell about 31.94.
    const double vol = 4 * PI / 3 * 8.0, shell = 4 * PI / 3 * (2.5 * 2.5 * 2.5 - 8.0);
    struct Case {
        const char* what;
        int nspin, method;
        double fill, found;
    };
    const double rho0 = 0.2;
    // The last number is the charge before scaling. With the plane wave it is 0.2 * 33.51 + 0.01 *
    // (125 - 33.51), about 7.62, which gives a factor near 1.05.
    for (const Case& k : {Case{"neutral, spheres only", 1, 4, 8.0, rho0 * vol},
                          Case{"neutral, two spins", 2, 4, 8.0, 2 * rho0 * vol},
                          Case{"doped", 1, 4, 8.5, rho0 * vol},
                          Case{"atomic-sphere shell", 1, 1, 8.0, rho0 * (vol + shell)},
                          Case{"interstitial plane wave", 1, 2, 8.0, rho0 * vol + 0.01 * (125.0 - vol)}}) {
        RenormCase c = make_case(k.nspin, 1, k.method, rho0);
        c.in.FILL = k.fill;
        c.in.ZSEMPAN = 0.25;
        if (k.method == 2) c.cell.rho.RHO_PW(0, 0, 0) = 0.01;
        engine::testing::CapturedOutput out;
        // ZSEMPAN enters only when the cell is doped: with FILL 8 the target stays 8 in spite of
        // the 0.25, with FILL 8.5 it is 8.75.
        const double target = k.fill == 8.0 ? 8.0 : 8.75;
        const double f = RENROV(c.in, c.cell.rho);
        EXPECT_NEAR(f, target / k.found, 1e-6 * f) << k.what;  // Simpson on the mesh
        EXPECT_NEAR(c.cell.rho.RHO_MT(100, 2, 0, 0, 0).real(), 0.5 * f, 1e-12) << k.what;
        EXPECT_EQ(out.lines()[0].substr(0, 51), " Valence charge in whole  elementary cell  must be ");
    }
}

TEST(ValenceRenorm, BothBlocksScaledOnlyBlockOneCounted) {
    RenormCase c = make_case(2, 2, 4, 0.2);
    engine::testing::CapturedOutput out;
    const double f = RENROV(c.in, c.cell.rho);
    // Two spins of block one hold 13.40, so f is about 0.597. The 0.25 of block two is absent from
    // this sum, yet is scaled below.
    EXPECT_NEAR(f, 8.0 / (2 * 0.2 * 4 * PI / 3 * 8.0), 1e-6);
    EXPECT_NEAR(c.cell.rho.RHO_MT(10, 0, 0, 1, 1).real(), 0.25 * f, 1e-12);
}

// The step function's integrals kept between calls give the factor of
// integrals made at the call, also after the spheres or the waves changed.
TEST(ValenceRenorm, KeptStepPhasesFollowTheSpheresAndTheWaves) {
    StepPhases kept;
    auto factor = [](RenormCase& c, StepPhases* phases) {
        c.cell.rho.RHO_PW(0, 0, 0) = 0.01;
        c.in.phases = phases;
        engine::testing::CapturedOutput out;
        return RENROV(c.in, c.cell.rho);
    };
    // The second step repeats the inputs, the next two change one each, and the last returns to
    // the first set, so integrals kept too long would give another factor.
    const struct {
        const char* what;
        double smt;
        lattice::Vec3 g;
    } steps[] = {{"first", 2.0, {0, 0, 0}}, {"again", 2.0, {0, 0, 0}}, {"other radius", 1.5, {0, 0, 0}},
                 {"other wave", 1.5, {0.5, 0, 0}}, {"back", 2.0, {0, 0, 0}}};
    for (const auto& k : steps) {
        RenormCase with = make_case(1, 1, 2, 0.2), without = make_case(1, 1, 2, 0.2);
        for (RenormCase* c : {&with, &without}) {
            c->spheres.smt = {k.smt};
            c->in.GPLW = {k.g};
        }
        // Compared without tolerance: reuse must not change the last bit.
        EXPECT_EQ(factor(with, &kept), factor(without, nullptr)) << k.what;
    }
}

TEST(ValenceRenorm, ZeroChargeStops) {
    RenormCase c = make_case(1, 1, 4, 0.0);
    // make_case sets component 2 to 0.5 even for zero density, so everything is cleared here. The
    // target is divided by the charge found, so zero charge has no factor and must stop the run.
    for (auto& v : c.cell.rho.RHO_MT.data()) v = 0.0;
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { RENROV(c.in, c.cell.rho); });
    EXPECT_EQ(st.message, "<RENROV>: INTERNAL ERROR, VALENCE CHARGE IS ZERO");
}

}  // namespace
}  // namespace density
