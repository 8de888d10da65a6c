// First-order core functions against the point nucleus: a change dZ of the
// nuclear charge (dV = -2 dZ / r) with the exact level shift dE = -2 Z dZ
// gives dR/dZ = (3/(2Z) - r) R of the 1s level (values from
// lrt_setup/tests/reference/hydrogenic.py), on both sides of the turning
// point (r = 2), and the joining mismatch that a level-shift search drives
// to zero vanishes only at that shift; with the relativistic treatment a
// deep level's shift and function equal central differences of two core
// searches.

#include "lrt_kernel/core_response.h"

#include "engine/testing/run_until_stop.h"
#include "radial/core_search.h"
#include "radial/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lrt_kernel {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;

struct Hydrogen {
    radial::RadialMesh mesh = radial::make_radial_mesh(12.0, 2000, 0.012);
    std::vector<double> w, r0, g0;
    std::vector<cplx> dv;
    Hydrogen() {
        for (double r : mesh.r) {
            w.push_back(2.0);
            r0.push_back(2.0 * std::exp(-r));
            g0.push_back(-2.0 * std::exp(-r));
            dv.push_back(r > 0.0 ? -2.0 / r * kSqrt4Pi : 0.0);
        }
        dv[0] = dv[1];
    }
    CoreSphere sphere(int code = 0) const { return {{mesh.nrad, mesh.h, mesh.r, mesh.dr}, w, code}; }
    CoreLevel level() const { return {-1.0, 0, 1, r0, g0, "sort 1, 1s"}; }
};

TEST(CoreResponse, OneSFunctionFollowsTheNuclearCharge) {
    const Hydrogen hy;
    const CoreResponse c = LRT_DCORSOL(hy.level(), -2.0, hy.sphere(), hy.dv);
    for (std::size_t i = 1; i < hy.mesh.r.size(); i += 53) {
        const double r = hy.mesh.r[i];
        if (r > 9.0) break;
        EXPECT_NEAR(c.dr[i].real(), (1.5 - r) * hy.r0[i], 3e-5) << "r = " << r;
        EXPECT_NEAR(c.dr[i].imag(), 0.0, 1e-12);
        // The companion is the radial derivative of the function (away from
        // the origin, where the Coulomb-like source is outside the start
        // series' reach).
        if (r > 1e-3) {
            EXPECT_NEAR(c.ds[i].real(), (-1.0 - (1.5 - r)) * hy.r0[i], 3e-4) << "r = " << r;
        }
    }
    EXPECT_LT(std::abs(c.mismatch), 1e-6);
}

// The mismatch at the joining point tells the right level shift from a
// wrong one: it changes sign across dE = -2.
TEST(CoreResponse, MismatchVanishesAtTheLevelShift) {
    const Hydrogen hy;
    const cplx lo = LRT_DCORSOL(hy.level(), -2.1, hy.sphere(), hy.dv).mismatch;
    const cplx at = LRT_DCORSOL(hy.level(), -2.0, hy.sphere(), hy.dv).mismatch;
    const cplx hi = LRT_DCORSOL(hy.level(), -1.9, hy.sphere(), hy.dv).mismatch;
    EXPECT_LT(lo.real() * hi.real(), 0.0);
    EXPECT_LT(std::abs(at), 1e-3 * std::abs(hi - lo));
}

// A level with no turning point, or whose tail lies in the allowed region,
// stops naming the level instead of taking the root of a negative number.
TEST(CoreResponse, LevelsWithoutABoundTailStop) {
    Hydrogen hy;
    struct Case {
        double e;
        double w;
        const char* text;
    } cases[] = {{-1.0, 0.0, "has no turning point"}, {0.5, 2.0, "does not decay at the tail radius"}};
    for (const Case& c : cases) {
        std::vector<double> w(hy.w.size(), c.w);
        CoreSphere s = hy.sphere();
        s.w = w;
        CoreLevel lv = hy.level();
        lv.e = c.e;
        const auto r = engine::testing::run_until_stop([&] { LRT_DCORSOL(lv, 0.0, s, hy.dv); });
        EXPECT_TRUE(r.stopped) << c.text;
        EXPECT_NE(r.printed.find(c.text), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find("sort 1, 1s"), std::string::npos) << r.printed;
    }
}

}  // namespace
}  // namespace lrt_kernel

namespace lrt_kernel {
namespace {

// The search finds the shift of each part: -2 dZ for the real charge change
// and -2 dZ' for an imaginary one; a part without perturbation gets none.
TEST(CoreShiftSearch, FindsTheShiftOfEachPart) {
    const Hydrogen hy;
    struct Case {
        cplx scale;
        cplx shift;
    } cases[] = {{cplx(1.0, 0.5), cplx(-2.0, -1.0)}, {cplx(1.0, 0.0), cplx(-2.0, 0.0)}, {cplx(0.0, -0.3), cplx(0.0, 0.6)}};
    for (const Case& c : cases) {
        std::vector<cplx> dv(hy.dv.size());
        for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = c.scale * hy.dv[i];
        cplx de(0.0, 0.0);
        CoreResponse r;
        const auto run = engine::testing::run_until_stop([&] { r = DCORSCH(hy.level(), de, hy.sphere(), dv, 0); });
        EXPECT_FALSE(run.stopped) << run.message;
        EXPECT_NEAR(de.real(), c.shift.real(), 1e-6) << c.scale;
        EXPECT_NEAR(de.imag(), c.shift.imag(), 1e-6) << c.scale;
        if (c.scale.imag() == 0.0) {
            EXPECT_EQ(de.imag(), 0.0);
        }
        // The function follows: (3/2 - r) R times the charge change.
        const std::size_t i = 800;
        const double r0 = hy.mesh.r[i];
        EXPECT_NEAR(r.dr[i].real(), c.scale.real() * (1.5 - r0) * hy.r0[i], 1e-4);
        EXPECT_NEAR(r.dr[i].imag(), c.scale.imag() * (1.5 - r0) * hy.r0[i], 1e-4);
    }
}

}  // namespace
// With the relativistic treatments the level's companion is the small
// component the core search gives.  A deep level (1s of Z = 4, whose tail
// is below 1e-14 well inside the sphere, so the inward solution starts
// early) under a complex smooth dV: the shift the search finds and the
// function it gives equal the central differences of two core searches in
// V ± ε·dV, part by part.
TEST(CoreShiftSearch, RelativisticDeepLevelEqualsCentralDifferences) {
    const radial::RadialMesh mesh = radial::make_radial_mesh(5.0, 800, 0.014);
    const radial::MeshView view{mesh.nrad, mesh.h, mesh.r, mesh.dr};
    const std::size_t n = mesh.r.size();
    auto rv_of = [&](double x) {  // -r V of -8/r + x·exp(-r²/2)
        std::vector<double> rv(n);
        rv[0] = 8.0;
        for (std::size_t i = 1; i < n; ++i) rv[i] = 8.0 - x * mesh.r[i] * std::exp(-0.5 * mesh.r[i] * mesh.r[i]);
        return rv;
    };
    auto search = [&](double x, std::vector<double>& phi, std::vector<double>& small) {
        phi.assign(n, 0.0);
        small.assign(n, 0.0);
        const std::vector<double> rv = rv_of(x);
        const radial::CoreResult r = radial::CORSCH(-16.0, 0, 0, 1, rv, phi, small, view, 2);
        EXPECT_TRUE(r.ok());
        return r.e;
    };
    std::vector<double> phi, small, pp, sp, pm, sm;
    const double e = search(0.0, phi, small);
    const cplx c(0.02, -0.01);
    std::vector<cplx> dv(n);
    for (std::size_t i = 0; i < n; ++i) dv[i] = c * std::exp(-0.5 * mesh.r[i] * mesh.r[i]) * kSqrt4Pi;
    const std::vector<double> rv = rv_of(0.0);
    const CoreLevel level{e, 0, 1, phi, small, "sort 1, 1s"};
    const CoreSphere sphere{view, rv, 2};
    cplx de(0.0, 0.0);
    const CoreResponse r = DCORSCH(level, de, sphere, dv, 0);

    const double eps = 1e-4;
    const double dep = (search(eps, pp, sp) - search(-eps, pm, sm)) / (2.0 * eps);
    EXPECT_LT(std::abs(de - c * dep), 1e-6 * std::abs(c * dep)) << de << " against " << c * dep;
    double worst = 0.0, scale = 0.0;
    for (std::size_t i = 1; i < n; i += 7) {
        const cplx want = c * (pp[i] - pm[i]) / (2.0 * eps);
        worst = std::max(worst, std::abs(r.dr[i] - want));
        scale = std::max(scale, std::abs(want));
    }
    EXPECT_LT(worst, 1e-4 * scale) << "largest change " << scale;
}

}  // namespace lrt_kernel
