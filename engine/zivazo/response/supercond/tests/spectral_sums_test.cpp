#include <gtest/gtest.h>

#include "engine/testing/command_output.h"
#include "engine/testing/run_until_stop.h"
#include "supercond/spectral_sums.h"

#include <cmath>
#include <vector>

namespace {

using namespace supercond;
using engine::testing::run_until_stop;

// Reference numbers: tests/reference/spectral_sums.py (mpmath).
TEST(CouplingEstimates, AllenDynesAndItsInverse) {
    EXPECT_NEAR(allen_dynes_tc(1.0, 100.0, 0.1), 6.96396078321290097598689005245, 1e-12);
    // The measured Tc equal to the formula's gives mu* back.
    for (double lam : {0.4, 1.0, 2.0})
        for (double mu : {0.0, 0.1, 0.15}) {
            const double tc = allen_dynes_tc(lam, 300.0, mu);
            EXPECT_NEAR(mustar_from_tc(lam, 300.0, tc), mu, 1e-12) << lam << " " << mu;
        }
}

// Where lambda - mu* (1 + 0.62 lambda) <= 0 the formula has no solution:
// Tc = 0 (the limit from above), never the value past omega_log / 1.2 the
// negative exponent would give (mu* = 1 with lambda = 0.89 gave 5258 K).
TEST(CouplingEstimates, NoAllenDynesSolutionIsTcZero) {
    struct Case {
        double lam, mustar;
    };
    const Case cases[] = {{0.8859375, 1.0}, {0.1, 0.1}, {0.5, 0.5 / 1.31}, {0.2, 0.3}};
    for (const Case& c : cases) EXPECT_EQ(allen_dynes_tc(c.lam, 300.0, c.mustar), 0.0) << c.lam << " " << c.mustar;
    // Just above the edge Tc is tiny and positive.
    const double edge = 0.5 / 1.31;
    const double tc = allen_dynes_tc(0.5, 300.0, edge - 0.05);
    EXPECT_GT(tc, 0.0);
    EXPECT_LT(tc, 1e-6);
}

// The Allen-Dynes form against the linearised isotropic Eliashberg equations
// on the Matsubara axis (tests/reference/eliashberg.py, numpy), for an
// Einstein spectrum of Omega = 300 K with mu* = 0.1 cut at 10 Omega.  The
// solver itself is checked first: its Tc tends to 0.1827 sqrt(lambda) Omega
// at strong coupling (0.1821 at lambda = 100), and its values at lambda =
// 0.4, 1, 2 are 1.88, 24.0 and 51.7 K.  The formula,
// without the strong-coupling factors, gives 1.26, 20.9 and 43.2 K: below the
// equations' Tc at every coupling, by 33 % at weak coupling.
TEST(CouplingEstimates, AllenDynesBelowTheEliashbergEquations) {
    const auto solver = engine::testing::command_output(std::string(SORVANE_PYTHON) + " " + ELIASHBERG_SCRIPT + " einstein");
    ASSERT_EQ(solver.status, 0) << solver.text;
    const auto limit = solver.rows_of("limit");
    ASSERT_EQ(limit.size(), 2u) << solver.text;
    EXPECT_NEAR(limit[1][1], 0.1821, 2e-4);
    EXPECT_LT(limit[0][1], limit[1][1]);  // rising towards the limit 0.1827
    EXPECT_LT(limit[1][1], 0.1827);
    struct Case {
        double lam, eliashberg, formula;
    };
    const Case cases[] = {{0.4, 1.88, 1.26}, {1.0, 24.0, 20.9}, {2.0, 51.7, 43.2}};
    const auto einstein = solver.rows_of("einstein");
    ASSERT_EQ(einstein.size(), std::size(cases)) << solver.text;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(einstein[i][0], c.lam);
        const double tc_eliashberg = einstein[i][1];
        EXPECT_NEAR(tc_eliashberg, c.eliashberg, 0.006 * c.eliashberg) << c.lam;
        const double tc = allen_dynes_tc(c.lam, 300.0, 0.1);
        EXPECT_NEAR(tc, c.formula, 0.05) << c.lam;
        EXPECT_LT(tc, tc_eliashberg) << c.lam;
    }
}

// An Einstein spectrum: one frequency Omega on every q-point.  Each average
// of the spectrum is Omega, whatever the weights.
TEST(CouplingEstimates, EinsteinSpectrumAveragesAreItsFrequency) {
    const double omega = 300.0 / EV_TO_K;  // 300 K
    CouplingSums s;
    const double weights[] = {0.25, 1.0, 0.75};  // sum 2: c_q sums to 1
    double lam = 0;
    for (double w : weights) {
        s.add(w, 0.6, omega);
        s.add(w, 0.4, omega);
        lam += w / 2 * 1.0;
    }
    const CouplingEstimates e = coupling_estimates(s, lam, 1.0, 0.1, 10.0);
    EXPECT_NEAR(e.omega_log, 300.0, 1e-10);
    EXPECT_NEAR(e.omega_2, 300.0, 1e-10);
    EXPECT_NEAR(e.omega_mean, omega, 1e-15);
    EXPECT_NEAR(e.tc, allen_dynes_tc(1.0, 300.0, 0.1), 1e-12);
}

TEST(CouplingEstimates, Prefactors) {
    CouplingSums s;
    // omega_log = 200 K and omega_2 = 260 K from two modes of coupling 0.75 each.
    const double a = 200.0 / EV_TO_K;
    // ln-mean 200 and root-mean-square 260: omega = a e^{+-d}, with cosh(2d) = 1.3^2.
    const double d = 0.5 * std::acosh(1.69);
    s.add(1.0, 0.75, a * std::exp(d));
    s.add(1.0, 0.75, a * std::exp(-d));
    const CouplingEstimates e = coupling_estimates(s, 0.75, 1.0, 0.12, 10.0);
    ASSERT_NEAR(e.omega_log, 200.0, 1e-9);
    ASSERT_NEAR(e.omega_2, 260.0, 1e-9);
    const CouplingEstimates strong = coupling_estimates([&] {
        CouplingSums t;
        t.add(1.0, 1.5, a * std::exp(d));
        t.add(1.0, 1.5, a * std::exp(-d));
        return t;
    }(), 1.5, 1.0, 0.12, 10.0);
    EXPECT_NEAR(strong.f1, 1.08322034747036609127744252346, 1e-12);
    EXPECT_NEAR(strong.f2, 1.03459498448098047999718837934, 1e-12);
}

TEST(CouplingEstimates, OpenDivisionsStopNamingTheQuantity) {
    CouplingSums s;
    s.add(2.0, 0.0, 0.01);
    auto stop = run_until_stop([&] { coupling_estimates(s, 0.0, 1.0, 0.1, 10.0); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.message.find("lambda"), std::string::npos) << stop.message;
    // A measured Tc of omega_log/1.2 makes the mu* estimate a division by
    // zero: with Sln = 0, omega_log is exactly 1 K.
    CouplingSums one;
    one.Sw = one.Sw2 = 1e-3;
    stop = run_until_stop([&] { coupling_estimates(one, 1.0, 1.0, 0.1, 1.0 / 1.2); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.message.find("mu*"), std::string::npos) << stop.message;
}

std::vector<PhononMode> sample_modes() { return {{0.5, 0.02}, {1.5, 0.035}, {0.5, -0.01}, {0.5, 0.0}}; }

TEST(FreeEnergy, ReferenceValuesOnTheGrid) {
    const auto modes = sample_modes();
    struct Case {
        double T, F, Cv;
    };
    const Case cases[] = {{0.01, 0.00075980811994420037763, 0.47600043543111703825},
                          {0.001, 0.0024999886492446184987, 0.0}};
    for (const Case& c : cases) {
        const FreeEnergyPoint p = free_energy_at(modes, c.T, true);
        EXPECT_NEAR(p.F, c.F, 1e-16) << c.T;
        EXPECT_NEAR(p.Cv, c.Cv, 1e-14) << c.T;
    }
    // The fixed-temperature sums skip the unstable mode and have no cut.
    const FreeEnergyPoint fixed = free_energy_at(modes, 0.001, false);
    EXPECT_LT(fixed.F, 0.0);
    EXPECT_GT(fixed.Cv, 0.0);
}

// The specific heat is -T d2F/dT2 of the thermal term: a wrong sign of F or
// a wrong factor in either sum breaks it.
TEST(FreeEnergy, SpecificHeatIsTheCurvatureOfTheFreeEnergy) {
    const std::vector<PhononMode> modes = {{0.5, 0.02}, {1.5, 0.035}, {0.8, 0.011}, {0.2, 0.05}};
    for (double T : {0.004, 0.01, 0.03, 0.2}) {
        const double dT = T * 1e-3;
        const double fm = free_energy_at(modes, T - dT, false).F;
        const double f0 = free_energy_at(modes, T, false).F;
        const double fp = free_energy_at(modes, T + dT, false).F;
        const double curvature = -T * (fp - 2 * f0 + fm) / (dT * dT);
        EXPECT_NEAR(free_energy_at(modes, T, false).Cv, curvature, 1e-5 * (1 + curvature)) << T;
        // and the free energy falls with temperature: its entropy is positive
        EXPECT_LT(fp, fm) << T;
    }
    // Dulong-Petit: each mode tends to h, so Cv -> sum of h = 1.5.
    EXPECT_NEAR(free_energy_at(modes, 100.0, true).Cv, 1.5, 1e-6);
}

TEST(FreeEnergy, FarUnstableModesAndTheMeanEstimateStayFinite) {
    const std::vector<PhononMode> modes = {{2.0, -0.5}};
    const FreeEnergyPoint p = free_energy_at(modes, 1e-4, true);  // x = -5000
    EXPECT_TRUE(std::isfinite(p.F));
    EXPECT_NEAR(p.F, 0.5, 1e-12);  // h T |x| = 1 * 1e-4 * 5000
    const std::vector<PhononMode> stiff = {{2.0, 0.5}};
    EXPECT_EQ(free_energy_at(stiff, 1e-4, false).Cv, 0.0);
    EXPECT_NEAR(mean_frequency_free_energy(0.02, 3, 0.01), 3 * 0.01 * std::log(1 - std::exp(-2.0)), 1e-15);
    EXPECT_EQ(mean_frequency_free_energy(0.0, 3, 0.01), 0.0);
    EXPECT_NEAR(zero_point_energy(sample_modes()), 0.5 * (0.25 * 0.02 + 0.75 * 0.035 - 0.25 * 0.01), 1e-16);
}

TEST(FreeEnergy, TemperatureGrid) {
    const auto full = temperature_grid(100, 0.0, 1000.0 / EV_TO_K);
    ASSERT_EQ(full.size(), 101u);
    EXPECT_EQ(full[0], 0.0001);
    EXPECT_NEAR(full[1] * EV_TO_K, 10.0, 1e-12);
    EXPECT_NEAR(full.back() * EV_TO_K, 1000.0, 1e-10);
    const auto one = temperature_grid(0, 0.02, 0.05);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], 0.02);
    EXPECT_TRUE(temperature_grid(-1, 0, 1).empty());
}

}  // namespace
