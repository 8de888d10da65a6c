/*
 * Checks a search for the energy at which a phase function reaches a target value. Recorder turns
 * a plain function and its derivative into the callback the search wants and logs each energy
 * asked for. The tests can therefore pin the path of the search, its step limit and its number of
 * evaluations, as well as the root it returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "numkernels/energy_search.h"

namespace {

using numkernels::ENSEARCH;

// A phase function that records where it was evaluated.
struct Recorder {
    double (*phi)(double);
    double (*dphi)(double);
    std::vector<double> energies;
    // The callback captures this, so the Recorder must stay alive and in place while the search
    // runs.
    numkernels::PhaseFunction fn() {
        return [this](double e, double& p, double& d) {
            energies.push_back(e);
            p = phi(e);
            d = dphi(e);
        };
    }
};

double lin(double e) { return 0.3 * e + 0.1; }
double lin_d(double) { return 0.3; }
double flat(double e) { return 0.1 * e; }
double flat_d(double) { return 0.1; }
// A resonance-like phase: arctan step on a slow background.
double res(double e) { return 1.5 + std::atan((e - 0.7) / 0.05) / std::numbers::pi + 0.05 * e; }
// Exact derivative of res, where 0.0025 is the width 0.05 squared. The slope peaks at about 6.4 at
// e = 0.7 and falls towards 0.05 far away.
double res_d(double e) { return 0.05 / (std::numbers::pi * (0.0025 + (e - 0.7) * (e - 0.7))) + 0.05; }
// Stays between 0.4 and 0.6, so a target of 2.0 has no root.
double never(double e) { return 0.5 + 0.1 * std::tanh(e); }
double never_d(double e) { return 0.1 / (std::cosh(e) * std::cosh(e)); }

TEST(Ensearch, StartOnTargetReturnsStartExactly) {
    Recorder r{lin, lin_d, {}};
    double eout = 0.0;
    const double start = 1.2345678;
    EXPECT_TRUE(ENSEARCH(start, lin(start) + 5e-11, eout, r.fn()));
    EXPECT_EQ(eout, start);
    EXPECT_EQ(r.energies.size(), 1u);
}

TEST(Ensearch, LinearPhaseFoundByOneNewtonStep) {
    Recorder r{lin, lin_d, {}};
    double eout = 0.0;
    EXPECT_TRUE(ENSEARCH(1.0, 0.52, eout, r.fn()));  // root 1.4: a Newton step of 0.4
    EXPECT_NEAR(eout, 1.4, 1e-12);
    EXPECT_EQ(r.energies.size(), 2u);
    // A Newton step of 0.5 or more is cut to 0.5 first.
    r.energies.clear();
    // The phase at 0.4 is 0.22, so the full step would be 0.3 / 0.3 = 1.0; it is cut to reach 0.9,
    // and the next one lands on 1.4.
    EXPECT_TRUE(ENSEARCH(0.4, 0.52, eout, r.fn()));
    EXPECT_NEAR(eout, 1.4, 1e-12);
    EXPECT_EQ(r.energies, (std::vector<double>{0.4, 0.9, 1.4}));
}

TEST(Ensearch, SmallSlopeAdvancesInHalfSteps) {
    Recorder r{flat, flat_d, {}};
    double eout = 0.0;
    EXPECT_TRUE(ENSEARCH(0.0, 1.03, eout, r.fn()));
    EXPECT_NEAR(eout, 10.3, 1e-9);
    // Steps of exactly 0.5 while the Newton step would be longer, then Newton.
    ASSERT_EQ(r.energies.size(), 22u);
    for (int k = 0; k <= 20; ++k) EXPECT_NEAR(r.energies[k], 0.5 * k, 1e-12) << k;
    // From 10.0 the gap is 0.03 and the slope 0.1, so the last step is 0.3.
    EXPECT_NEAR(r.energies[21], 10.3, 1e-12);
}

TEST(Ensearch, FindsTheRootOfACurvedPhase) {
    for (double target : {1.3, 1.62, 2.0, 2.3}) {
        for (double start : {-0.5, 0.69, 2.0}) {
            Recorder r{res, res_d, {}};
            double eout = 0.0;
            ASSERT_TRUE(ENSEARCH(start, target, eout, r.fn())) << target << " " << start;
            // Independent root by bisection.
            double lo = -20.0, hi = 40.0;
            // res rises everywhere, so the half containing the root is known from one comparison.
            // The conditional picks which end of the bracket the midpoint replaces.
            for (int i = 0; i < 200; ++i) (res(0.5 * (lo + hi)) < target ? lo : hi) = 0.5 * (lo + hi);
            EXPECT_NEAR(eout, lo, 1e-9) << target << " " << start;
            EXPECT_LT(r.energies.size(), 60u);
        }
    }
}

TEST(Ensearch, ReportsNonConvergence) {
    Recorder r{never, never_d, {}};
    engine::testing::CapturedOutput log;
    double eout = 0.0;
    const bool ok = ENSEARCH(-1.0, 2.0, eout, r.fn());
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.energies.size(), 100u);
    // The flat slope makes the Newton step long each time, so all 100 steps are cut to 0.5 and the
    // energy ends at 49.
    EXPECT_NEAR(eout, -1.0 + 100 * 0.5, 1e-9);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(log.str().rfind(" THE EXCEEDING OF ITMAX IN ENSEARCH\n DELTA_ENY=", 0), 0u) << log.str();
    EXPECT_NE(log.str().find("0.0000"), std::string::npos) << log.str();
}

}  // namespace
