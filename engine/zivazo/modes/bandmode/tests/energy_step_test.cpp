// The Energy step: where each term is taken relative to the potential
// arrays' contents, the kinetic identity, a total computed twice from the
// same density, and a non-finite term stopping the run.

#include "bandmode/energy_step.h"

#include "bandmode/energy_integrals.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace bandmode {
namespace {

TEST(EnergyStep, TermsFollowThePotentialArraysAndFormTheKineticEnergy) {
    std::vector<std::string> calls;
    // The returned lambdas keep the text pointer by value, since the parameter is gone when they
    // run; calls is held by reference and has to outlive them.
    auto note = [&](const char* what) { return [&calls, what] { calls.push_back(what); }; };
    auto value = [&](const char* what, double v) {
        return [&calls, what, v] {
            calls.push_back(what);
            return v;
        };
    };
    EnergyStepWork w;
    w.check_abort = note("abort");
    w.band = value("band", -3.0);
    w.core = value("core", -100.0);
    w.read_potential = note("read");
    w.potential = value("ptn", -20.0);
    w.potential_forces = note("fptn");
    w.clear_potential = note("clear");
    w.coulomb = value("cou", -50.0);
    w.coulomb_forces = note("fcou");
    w.xc = value("xc", -7.0);
    w.xc_forces = note("fxc");
    w.release_potential = note("release");
    TotalEnergyTest test(1e-7);
    std::ostringstream log;
    EnergyTerms e;
    const auto o = engine::testing::run_until_stop([&] { BND_ENERGY(w, test, log, true, &e); });
    ASSERT_FALSE(o.stopped) << o.message;
    // Thirteen entries come from twelve callbacks, as clear runs twice: before the Coulomb term
    // and before the exchange-correlation term. Each of these thus starts from emptied potential
    // arrays, and the forces of a term are taken before its potential is cleared.
    const std::vector<std::string> order = {"abort", "band", "core",  "read", "ptn", "fptn",  "clear",
                                            "cou",   "fcou", "clear", "xc",   "fxc", "release"};
    EXPECT_EQ(calls, order);
    // -100 + 20 - 3 = -83, which makes the total below -50 - 83 - 7 = -140.
    EXPECT_EQ(e.kinetic(), -100.0 - -20.0 + -3.0);
    EXPECT_EQ(e.total(), -50.0 + e.kinetic() + -7.0);
    EXPECT_EQ(e.hubbard, 0.0);
    EXPECT_EQ(e.dmft, 0.0);
    EXPECT_NE(log.str().find("TOTAL ENERGY"), std::string::npos);
}

// One sphere with a flat density and potential: the core and potential
// terms from the shared integrals.
struct FlatAtom {
    EnergyArrays e;
    FlatAtom() {
        EnergySort t;
        t.znuc = 29.0;
        t.lmax = 0;
        t.atoms = 1;
        t.h = 0.025;
        // This choice of b puts the last of the 401 mesh points at 2.5: the exponent there is 400
        // * 0.025 = 10, so b is about 1.135e-4. The first point is exactly 0.
        const double b = 2.5 / (std::exp(400 * t.h) - 1.0);
        for (int k = 0; k <= 400; ++k) {
            t.r.push_back(b * (std::exp(k * t.h) - 1.0));
            // r + b equals b * exp(k * h), the derivative of the radius with respect to k * h.
            t.w.push_back(t.r.back() + b);
        }
        t.levels = {{1, 2.0, -600.0}, {1, 8.0, -70.0}, {3, 11.0, -0.4}};
        e.sorts = {t};
        e.sort_of_atom = {0};
        e.packed = [](int L, int) { return L; };
        e.rhomt = [](int, int, int, int, int) { return cplx(0.3, 0.0); };
        // The potential depends on the mesh index alone and rises from -2.0 at k = 0 to -1.6 at k
        // = 400.
        e.potmt = [](int k, int, int, int, int) { return cplx(-2.0 + 1e-3 * k, 0.0); };
    }
};

TEST(EnergyStep, SameDensityGivesTheSameTotalEnergy) {
    FlatAtom atom;
    EnergyStepWork w;
    // Only band, core and potential are supplied; BND_ENERGY has to pass over the steps left
    // empty.
    w.band = [] { return -4.25; };
    w.core = [&] { return BND_ECORSUM(atom.e); };
    std::ostringstream quiet;
    w.potential = [&] { return BND_EPTN(atom.e, quiet); };
    // Two separate tests, so that both evaluations start from a previous energy of zero.
    TotalEnergyTest first(1e-7), second(1e-7);
    EnergyTerms a, b;
    std::ostringstream log;
    BND_ENERGY(w, first, log, true, &a);
    BND_ENERGY(w, second, log, true, &b);
    EXPECT_EQ(a.total(), b.total());
    // Guards the equality above against holding merely because the integral returned nothing.
    EXPECT_NE(a.potential, 0.0);
    // The second evaluation within one run sees no change: converged.
    EXPECT_TRUE(BND_ENERGY(w, first, log, true));
}

TEST(EnergyStep, NonFiniteTermStopsTheRun) {
    EnergyStepWork w;
    // The NaN comes from a single step, and the terms of the steps left empty stay finite.
    w.coulomb = [] { return std::numeric_limits<double>::quiet_NaN(); };
    TotalEnergyTest test(1e-7);
    std::ostringstream log;
    const auto o = engine::testing::run_until_stop([&] { BND_ENERGY(w, test, log, true); });
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find("Energy"), std::string::npos) << o.printed << o.message;
}

}  // namespace
}  // namespace bandmode
