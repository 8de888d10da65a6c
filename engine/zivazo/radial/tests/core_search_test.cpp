// Bound states of point nuclei: the Schrödinger levels −Z²/n² Ry and the
// Dirac levels of the point nucleus (c = 274.072 in Ry units), from start
// energies well away from the answer.

#include "radial/core_search.h"
#include "radial/mesh.h"

#include "../src/radial_ode.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace radial {
namespace {

struct Atom {
    RadialMesh mesh;
    std::vector<double> rv;
    MeshView view() const { return {mesh.nrad, mesh.h, mesh.r, mesh.dr}; }
};

Atom point_nucleus(double z, double s) {
    Atom a{make_radial_mesh(s, 1200, 0.016), {}};
    a.rv.assign(a.mesh.r.size(), 2.0 * z);
    return a;
}

// E = (c²/2)[(1 + (2Z/c / (n − |κ| + √(κ² − (2Z/c)²)))²)^(−1/2) − 1] Ry.
double dirac_level(double z, int n, int kappa) {
    const double c = 274.072, za = 2.0 * z / c;
    const double g = std::sqrt(kappa * kappa - za * za);
    const double x = za / (n - std::abs(kappa) + g);
    return c * c / 2.0 * (1.0 / std::sqrt(1.0 + x * x) - 1.0);
}

TEST(CoreSearch, SchrodingerLevelsOfHydrogenLikeIons) {
    engine::testing::CapturedOutput out;
    struct Level {
        double z;
        int n, l;
    };
    for (const Level& lv : {Level{1, 1, 0}, Level{1, 2, 1}, Level{3, 2, 0}, Level{26, 3, 2}, Level{26, 4, 0},
                            Level{79, 4, 3}}) {
        const Atom a = point_nucleus(lv.z, 60.0 * lv.n * lv.n / lv.z);
        std::vector<double> phi(a.rv.size()), dphi(a.rv.size());
        const double exact = -lv.z * lv.z / (lv.n * lv.n);
        // A start 40% off: the jump is far from linear in the energy (the 2p
        // of hydrogen pins one end of a plain regula falsi for good).
        const CoreResult r = CORSCH(0.6 * exact, lv.n - lv.l - 1, lv.l, -1, a.rv, phi, dphi, a.view(), 0);
        EXPECT_TRUE(r.ok()) << out.str();
        EXPECT_NEAR(r.e, exact, 2e-7 * std::fabs(exact)) << "Z " << lv.z << " n " << lv.n << " l " << lv.l;
        for (std::size_t i = r.nout + 1; i < phi.size(); ++i) EXPECT_EQ(phi[i], 0.0);
    }
}

TEST(CoreSearch, DiracLevelsOfThePointNucleus) {
    engine::testing::CapturedOutput out;
    struct Level {
        double z;
        int n, l, j2;
    };
    for (const Level& lv : {Level{80, 1, 0, 1}, Level{80, 2, 1, 1}, Level{80, 2, 1, 3}, Level{80, 3, 2, 5},
                            Level{92, 2, 0, 1}, Level{30, 4, 3, 5}, Level{30, 4, 3, 7}}) {
        const Atom a = point_nucleus(lv.z, 60.0 * lv.n * lv.n / lv.z);
        std::vector<double> phi(a.rv.size()), g(a.rv.size());
        const int kappa = kappa_of(lv.l, lv.j2);
        const double exact = dirac_level(lv.z, lv.n, kappa);
        const CoreResult r = CORSCH(-lv.z * lv.z / (lv.n * lv.n), lv.n - lv.l - 1, lv.l, lv.j2, a.rv, phi, g,
                                    a.view(), 2);
        EXPECT_TRUE(r.ok()) << out.str();
        EXPECT_NEAR(r.e, exact, 2e-8 * std::fabs(exact)) << "Z " << lv.z << " n " << lv.n << " 2j " << lv.j2;
    }
    EXPECT_EQ(out.lines_containing("MISMATCH"), 0);
}

TEST(CoreSearch, EmptySphereTreatsEveryModeAlike) {
    // A square well without nuclear charge: modes 1 and 2 fall back to mode 0.
    Atom a{make_radial_mesh(4.0, 400, 0.02), {}};
    for (double r : a.mesh.r) a.rv.push_back(r < 2.0 ? 3.0 * r : 0.0);
    std::vector<double> p0(401), d0(401), p1(401), d1(401);
    engine::testing::CapturedOutput out;
    const CoreResult r0 = CORSCH(-1.0, 0, 0, -1, a.rv, p0, d0, a.view(), 0);
    const CoreResult r1 = CORSCH(-1.0, 0, 0, -1, a.rv, p1, d1, a.view(), 2);
    EXPECT_EQ(r0.e, r1.e);
    EXPECT_EQ(p0, p1);
}

TEST(CoreSearch, AStateThatIsNotBoundReportsIt) {
    // A repulsive potential has no bound state: the search never reports success.
    Atom a{make_radial_mesh(3.0, 300, 0.03), {}};
    for (double r : a.mesh.r) a.rv.push_back(-0.5 * r);
    std::vector<double> phi(301), dphi(301);
    engine::testing::CapturedOutput out;
    const CoreResult r = CORSCH(-2.0, 0, 0, -1, a.rv, phi, dphi, a.view(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(std::isfinite(r.e));
}

}  // namespace
}  // namespace radial

namespace radial {
namespace {

TEST(CoreSearch, StepperDrivesAnOutsideEvaluationToTheLevel) {
    // The caller evaluates the matching itself; the stepper only proposes energies.
    const Atom a = point_nucleus(3.0, 60.0);
    std::vector<double> p(a.rv.size()), q(a.rv.size());
    CoreSearchStepper stepper;
    double e = -3.0, f = 0.0;
    int n = 0, stop = 0, kcap = 0;
    stepper.CORSCH_STEP(e, n, f, 1, 0.0, 0, stop, kcap);
    EXPECT_EQ(e, -3.0);
    int itp = 0;
    for (int i = 1; i <= a.mesh.nrad; ++i)
        if (-9.0 * 0.6 >= -a.rv[i] / a.mesh.r[i]) itp = i;
    int iter = 1;
    for (; iter <= 101 && stop == 0; ++iter) {
        if (iter > 1) stepper.CORSCH_STEP(e, n, f, iter, 0.0, 0, stop, kcap);
        const double rout = a.mesh.r[a.mesh.nrad];
        const double x = rout * std::sqrt(std::max(-e, 1e-12));
        const MatchResult m = CORSCH_RAD(e, a.rv, 0, 0, -1.0 - x, itp, p, q, a.mesh.nrad, a.view(), 0);
        n = m.nodes;
        f = m.jump;
    }
    EXPECT_EQ(stop, -1);
    EXPECT_NEAR(e, -9.0, 1e-7);
    EXPECT_LT(e, 0.0);  // never at or above the ceiling
}

// The search keeps the energy-free parts of the equations' coefficients for
// all the energies it tries: parts made at another energy give the
// coefficients of the equations to the bit, at mesh points and between
// them, in every mode.
TEST(CoreSearch, KeptCoefficientPartsGiveTheCoefficientsToTheBit) {
    const RadialMesh mesh = make_radial_mesh(2.3, 400, 0.02);
    for (int mode : {0, 1, 2})
        for (int l : {0, 2})
            for (double e : {-250.0, -3.7, 0.4}) {
                const detail::Equation eq{mode, l, -l - 1, e, mesh.h};
                for (int i = 1; i <= mesh.nrad; i += 7) {
                    const double r = mesh.r[static_cast<std::size_t>(i)], dr = mesh.dr[static_cast<std::size_t>(i)];
                    const double rv = 58.0 * std::exp(-r) + 0.3 * r, drv = -58.0 * std::exp(-r) * r + 0.3 * r;
                    for (const double x : {r, 0.5 * (r + mesh.r[static_cast<std::size_t>(i - 1)])}) {
                        const detail::Coefficients want = eq.at(x, dr, rv, drv);
                        const detail::Equation other{mode, l, -l - 1, 7.5, mesh.h};
                        const detail::Coefficients got = detail::at(eq, detail::fixed_part(other, x, dr, rv, drv));
                        ASSERT_EQ(got.a, want.a) << mode << ' ' << l << ' ' << e << ' ' << i;
                        ASSERT_EQ(got.b, want.b) << mode << ' ' << l << ' ' << e << ' ' << i;
                        ASSERT_EQ(got.c, want.c) << mode << ' ' << l << ' ' << e << ' ' << i;
                        ASSERT_EQ(got.m, want.m) << mode << ' ' << l << ' ' << e << ' ' << i;
                    }
                }
            }
}

}  // namespace
}  // namespace radial
