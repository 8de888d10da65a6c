/*
 * Checks the screening constants from ALPCON against a closed form at zero energy, against their
 * own energy slope, and at the limits where they are zero or refused. A small helper runs ALPCON
 * and turns an unexpected stop into a test failure; the case that should stop calls ALPCON
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "lattice/screening.h"

namespace {

using namespace lattice;
using engine::testing::run_until_stop;

ScreeningConstants run(std::vector<ScreeningSort> sorts, std::vector<std::vector<cplx>> ek, double par, int lmto) {
    ScreeningConstants c;
    const auto r = run_until_stop([&] { c = ALPCON(sorts, ek, par, lmto); });
    EXPECT_FALSE(r.stopped) << r.printed;
    return c;
}

TEST(Alpcon, ZeroEnergyClosedForm) {
    // E = 0, LMAXB = 0: D = 0.75, alpha = 0.75 r / (1.75 w^2).
    const double par = 2.0;
    const ScreeningConstants c = run({{2.6, 2.4, 0, 1, 1}}, {{0.0}}, par, kScreened);
    // In lattice units r = 1.3 and w = 1.2, so alpha is 0.975 / 2.52, about 0.387.
    const double r = 2.6 / par, w = 2.4 / par;
    EXPECT_NEAR(c.logder(0, 1, 1).real(), 0.75, 1e-15);
    EXPECT_NEAR(c.alpha(0, 1, 1).real(), 0.75 * r / (1.75 * w * w), 1e-14);
    // Beyond LMAXB = 0 nothing is screened, although LMAXT reaches 1.
    EXPECT_EQ(c.alpha(1, 1, 1), cplx(0.0));
    EXPECT_EQ(c.alpha(2, 1, 1), cplx(0.0));
}

TEST(Alpcon, DerivativeIsTheEnergySlopeOfAlpha) {
    // ALPHADOT = d alpha / d EKAP (lattice units), on both sides of the real
    // axis and at a positive energy.
    const double par = 1.5;
    const std::vector<ScreeningSort> sorts = {{2.7, 2.5, 3, 3, 3}, {2.2, 2.0, 1, 2, 2}};
    for (cplx e : {cplx(-0.4, 0.0), cplx(-0.2, -0.05), cplx(0.3, 0.02)}) {
        // A real step also serves the complex energies, since the slope of an analytic function
        // does not depend on the direction of the step.
        const cplx h(1e-6, 0.0);
        const ScreeningConstants c = run(sorts, {{e}}, par, kScreened);
        const ScreeningConstants p = run(sorts, {{e + h}}, par, kScreened);
        const ScreeningConstants m = run(sorts, {{e - h}}, par, kScreened);
        for (int is = 1; is <= 2; ++is)
            for (int l = 0; l <= sorts[static_cast<std::size_t>(is - 1)].LMAXB; ++l) {
                // The step 2h is in Rydberg; par^2 = 2.25 turns it into the 4.5e-6 of EKAP that
                // alphadot refers to.
                const cplx fd = (p.alpha(l, is, 1) - m.alpha(l, is, 1)) / (2.0 * h * par * par);
                EXPECT_LE(std::abs(c.alphadot(l, is, 1) - fd), 1e-6 * std::max(1.0, std::abs(fd))) << e << " l=" << l;
            }
        // LMAXB = 1 < LMAXT = 2: l = 2, 3 are zero.
        EXPECT_EQ(c.alpha(3, 2, 1), cplx(0.0));
    }
}

TEST(Alpcon, BareAndDeepEnergiesGiveZeros) {
    const std::vector<ScreeningSort> big = {{2.7, 2.5, 4, 4, 4}};
    // Bare, or -1.3 Ry and below: zeros, and LMAXB = 4 passes.
    for (const auto& [e, lmto] : {std::pair{cplx(-0.5), kBare}, std::pair{cplx(-1.3), kScreened}}) {
        const ScreeningConstants c = run(big, {{e}}, 1.0, lmto);
        for (int l = 0; l <= 5; ++l) EXPECT_EQ(c.alpha(l, 1, 1), cplx(0.0));
    }
    // Just above the -1.3 Ry limit the constants are really needed, so LMAXB = 4 is refused here.
    const auto stop = run_until_stop([&] { ALPCON(big, {{cplx(-1.29)}}, 1.0, kScreened); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_EQ(stop.lines(), (std::vector<std::string>{"Terminated in <ALPCON>:", "Screening parameters ALPHA are not currently",
                                                      "avaiable for l=4 (g-electrons) or more.",
                                                      "Decrease LmaxB to 3 or less in the INIFILE."}));
    // The same energy with LMAXB = 2 passes and gives a nonzero alpha, so the stop above came from
    // l = 4 and not from the energy.
    const ScreeningConstants ok = run({{2.7, 2.5, 2, 2, 2}}, {{cplx(-1.29)}}, 1.0, kScreened);
    EXPECT_NE(ok.alpha(0, 1, 1), cplx(0.0));
}

}  // namespace
