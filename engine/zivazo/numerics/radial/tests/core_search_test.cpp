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

namespace radial {
namespace {

// The tail beyond the sphere against independent figures: the decaying
// solutions of a flat potential (mpmath's Bessel K, 30 digits), and states
// of a Coulomb potential that is flat beyond r0 = 1.2 bohr, where the tail
// the routine adds to the state cut at a sphere of 1.6 bohr must be what the
// same search finds beyond 1.6 bohr in a sphere of 8 bohr.
TEST(CoreSearch, FractionBeyondTheSphereIsTheDecayingTail) {
    struct Flat {
        double e;
        int l;
        double r_s, v_s, u_s, expected;
    };
    for (const Flat& c : {Flat{-4.1, 0, 1.8, 0.16, 0.03, 0.0072150879238517151},
                          Flat{-1.7, 1, 1.8, 0.16, 0.05, 0.016517725658044879},
                          Flat{-1.9, 1, 2.1, 0.29, 0.02, 0.0063167423616751052},
                          Flat{-0.6, 2, 2.4, 0.1, 0.1, 0.042069872661864662},
                          Flat{-0.3, 3, 2.6, 0.0, 0.2, 0.079569937574646567},
                          Flat{-35.6, 0, 1.4, -0.16, 1e-6, 8.3989135531248989e-8}})
        EXPECT_NEAR(core_fraction_beyond(c.e, c.l, c.r_s, c.v_s, c.u_s), c.expected, 1e-8 * c.expected)
            << "l " << c.l << " r " << c.r_s;
    EXPECT_EQ(core_fraction_beyond(0.5, 1, 2.0, 0.5, 0.1), 1.0);  // no decaying tail
    EXPECT_EQ(core_fraction_beyond(-1.0, 1, 2.0, 0.5, 0.0), 0.0);

    engine::testing::CapturedOutput out;
    const double r0 = 1.2, s = 1.6;
    const auto capped = [&](double z, double radius) {
        Atom a{make_radial_mesh(radius, 1600, 0.012), {}};
        a.rv.resize(a.mesh.r.size());
        for (std::size_t i = 0; i < a.rv.size(); ++i) a.rv[i] = 2.0 * z * std::max(1.0, a.mesh.r[i] / r0);
        return a;
    };
    struct State {
        double z;
        int n, l;
    };
    for (const State& st : {State{3, 1, 0}, State{8, 2, 1}, State{16, 3, 2}}) {
        const Atom small = capped(st.z, s), large = capped(st.z, 8.0);
        std::vector<double> phi(small.rv.size()), dphi(phi.size()), big(large.rv.size()), dbig(big.size());
        const double start = -st.z * st.z / (st.n * st.n);
        const CoreResult in = CORSCH(start, st.n - st.l - 1, st.l, -1, small.rv, phi, dphi, small.view(), 0);
        const CoreResult all = CORSCH(start, st.n - st.l - 1, st.l, -1, large.rv, big, dbig, large.view(), 0);
        ASSERT_TRUE(in.ok() && all.ok()) << out.str();
        EXPECT_NEAR(in.e, all.e, 1e-5 * std::fabs(all.e));
        const int n = small.mesh.nrad;
        const double fraction =
            core_fraction_beyond(in.e, st.l, s, -small.rv[static_cast<std::size_t>(n)] / s, s * s * phi[n] * phi[n]);
        // The large sphere's density r²φ² beyond s, by the trapezoidal rule.
        double beyond = 0.0;
        for (int i = 1; i <= large.mesh.nrad; ++i) {
            const double r1 = large.mesh.r[i - 1], r2 = large.mesh.r[i];
            if (r2 <= s) continue;
            const double u1 = r1 * r1 * big[i - 1] * big[i - 1], u2 = r2 * r2 * big[i] * big[i];
            const double lo = std::max(r1, s);
            const double u_lo = u1 + (u2 - u1) * (lo - r1) / (r2 - r1);
            beyond += 0.5 * (u_lo + u2) * (r2 - lo);
        }
        EXPECT_GT(beyond, 1e-3) << "Z " << st.z << " n " << st.n;
        EXPECT_NEAR(fraction, beyond, 2e-3 * beyond) << "Z " << st.z << " n " << st.n << " l " << st.l;
    }
}

}  // namespace
}  // namespace radial
