// Mixing of the local matrices of correlated shells with the density.

#include "scfsetup/local_matrix_mixer.h"
#include "one_atom_density.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;
using zivazo::hub::LocalSet;

// One atom with an s and a p shell (LMAXB 1: 10 l-blocked elements) and a
// spherical density of one radial point set, so that the density mixer runs.
class LocalMatrixMixerTest : public ::testing::Test, protected fixture::OneAtomDensity {
protected:
    std::filesystem::path file = engine::testing::unique_temp_path("scfsetup_mixhub.bro");

    LocalMatrixMixerTest() : OneAtomDensity(1, 0, -1, cplx(1.0, 0.0)) {}
    void TearDown() override { std::filesystem::remove(file); }
};

LocalSet filled(double value, int nspin = 1) {
    LocalSet d(10, 1, nspin, 1);
    for (int e = 0; e < 10; ++e)
        for (int s = 1; s <= nspin; ++s) d(e, 1, s, 1) = cplx(value * (e + 1) * s, 0.1 * e);
    return d;
}

TEST_F(LocalMatrixMixerTest, LinearUntilBroydenThenTheDensityCoefficients) {
    CapturedOutput quiet;
    DensityMixer density({3, 15, 0.3, file.string()}, {{1}, {0}, {1.0}, {"H         "}, &mesh, &comp});
    LocalMatrixMixer mixer;
    LocalMixContext c{&density.cycle(), 1, 0.2, 0.6, {1}, 1, 1};
    int lbroy = 0;
    LocalSet dhub = filled(1.0);
    for (int it = 1; it <= 3; ++it) {
        density.MIXROB(it, 1, lbroy, rho);
        c.lbroy = lbroy;
        mixer.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, dhub, c);
        const LocalSet before = dhub;
        LocalSet output = filled(1.0 + it);
        density.MIXROB(it, 2, lbroy, rho);
        c.lbroy = lbroy;
        mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, output, c);
        // One spin: D = x D + (1 - x) H.
        for (int e = 0; e < 10; ++e) EXPECT_NEAR(std::abs(output(e, 1, 1, 1) - (0.2 * filled(1.0 + it)(e, 1, 1, 1) + 0.8 * before(e, 1, 1, 1))), 0.0, 1e-14);
        dhub = output;
    }
    density.MIXROB(4, 1, lbroy, rho);
    c.lbroy = lbroy;
    ASSERT_EQ(density.MTER(), 0);
    mixer.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, dhub, c);
    const LocalSet start = dhub;
    for (auto& v : mt) v = 2.0;
    density.MIXROB(4, 2, lbroy, rho);
    ASSERT_EQ(density.MTER(), 1);
    LocalSet output = filled(7.0);
    mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, output, c);
    for (int e = 0; e < 10; ++e) EXPECT_NEAR(std::abs(output(e, 1, 1, 1) - (0.7 * start(e, 1, 1, 1) + 0.3 * filled(7.0)(e, 1, 1, 1))), 0.0, 1e-14);
}

// Mixed before the density of its phase, the local matrix would take the
// last phase's step and coefficients: the call stops the run.
TEST_F(LocalMatrixMixerTest, AMatrixMixedBeforeTheDensityOfItsPhaseStops) {
    CapturedOutput quiet;
    DensityMixer density({0, 15, 0.3, file.string()}, {{1}, {0}, {1.0}, {"H         "}, &mesh, &comp});
    LocalMatrixMixer mixer;
    LocalMixContext c{&density.cycle(), 0, 0.2, 0.6, {1}, 1, 1};
    int lbroy = 0;
    LocalSet dhub = filled(1.0);
    density.MIXROB(1, 1, lbroy, rho);
    mixer.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, dhub, c);
    const auto stop = engine::testing::run_until_stop([&] { mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, dhub, c); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("<MIXHUB1>"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("phase 2 are mixed before the density of that phase"), std::string::npos) << stop.printed;
}

// The coefficients of the Broyden phase combine the start of the history
// with the outputs of its steps.  A local matrix whose elements follow the
// density point for point, in and out, is therefore mixed into the density's
// values at every step: here over six steps of a map with a curvature, so
// that every step has coefficients of its own.
TEST_F(LocalMatrixMixerTest, BroydenStepsMixTheMatricesAsTheDensity) {
    CapturedOutput quiet;
    DensityMixer density({0, 15, 0.3, file.string()}, {{1}, {0}, {1.0}, {"H         "}, &mesh, &comp});
    LocalMatrixMixer mixer;
    LocalMixContext c{&density.cycle(), 0, 0.2, 0.6, {1}, 1, 1};
    for (std::size_t i = 0; i < mt.size(); ++i) mt[i] = 1.0 + 0.1 * static_cast<double>(i % 17);
    auto follow = [&](LocalSet& d) {
        for (int e = 0; e < 10; ++e) d(e, 1, 1, 1) = mt[static_cast<std::size_t>(e)];
    };
    LocalSet dhub(10, 1, 1, 1);
    follow(dhub);
    int lbroy = 0;
    for (int it = 1; it <= 6; ++it) {
        density.MIXROB(it, 1, lbroy, rho);
        c.lbroy = lbroy;
        mixer.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, dhub, c);
        for (std::size_t i = 0; i < mt.size(); ++i)
            mt[i] = 0.5 * mt[i] + 0.2 * std::sin(3.0 * mt[i].real()) + 0.05 * static_cast<double>(i % 17);
        follow(dhub);
        density.MIXROB(it, 2, lbroy, rho);
        c.lbroy = lbroy;
        ASSERT_GE(lbroy, 0);
        mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, dhub, c);
        for (int e = 0; e < 10; ++e)
            EXPECT_NEAR(std::abs(dhub(e, 1, 1, 1) - mt[static_cast<std::size_t>(e)]), 0.0, 1e-10) << "step " << it << " element " << e;
    }
}

TEST_F(LocalMatrixMixerTest, SpinSplitLinearMixingAndSchemesWithoutMixing) {
    CapturedOutput quiet;
    DensityMixer density({0, 15, 0.3, file.string()}, {{1}, {0}, {1.0}, {"H         "}, &mesh, &comp});
    LocalMatrixMixer mixer;
    LocalMixContext c{&density.cycle(), -1, 0.2, 0.6, {1}, 2, 1};
    LocalSet d = filled(1.0, 2);
    mixer.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, d, c);  // slot 0 = d
    const LocalSet h = d;
    LocalSet out = filled(3.0, 2);
    const LocalSet given = out;
    mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, out, c);
    for (int e = 0; e < 10; ++e) {
        const cplx charge = 0.2 * (given(e, 1, 1, 1) + given(e, 1, 2, 1)) + 0.8 * (h(e, 1, 1, 1) + h(e, 1, 2, 1));
        const cplx spin = 0.6 * (given(e, 1, 1, 1) - given(e, 1, 2, 1)) + 0.4 * (h(e, 1, 1, 1) - h(e, 1, 2, 1));
        EXPECT_NEAR(std::abs(out(e, 1, 1, 1) - (charge + spin) / 2.0), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(out(e, 1, 2, 1) - (charge - spin) / 2.0), 0.0, 1e-14);
    }
    // Plain LDA, and the Gutzwiller scheme with many DMFT iterations, leave everything alone.
    LocalSet same = given;
    mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDA, same, c);
    std::array<LocalSet, 8> m;
    m.fill(given);
    std::array<LocalSet*, 8> ptr{};
    for (std::size_t i = 0; i < 8; ++i) ptr[i] = &m[i];
    mixer.MIXHUB2(2, zivazo::hub::SCHEME_GUZ, 20, ptr, 0.5, c);
    for (int e = 0; e < 10; ++e) {
        EXPECT_EQ(same(e, 1, 1, 1), given(e, 1, 1, 1));
        EXPECT_EQ(m[7](e, 1, 2, 1), given(e, 1, 2, 1));
    }
    EXPECT_TRUE(mixer.chem_history().empty());
}

TEST(RhoMixDmfTest, DmftSchemesWithOneIterationStop) {
    const auto r = engine::testing::run_until_stop([] { RHO_MIXDMF(zivazo::hub::SCHEME_RAT, 1); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "<RHO_MIXDMF> NOT READY");
    EXPECT_FALSE(engine::testing::run_until_stop([] { RHO_MIXDMF(zivazo::hub::SCHEME_RAT, 20); }).stopped);
    EXPECT_FALSE(engine::testing::run_until_stop([] { RHO_MIXDMF(zivazo::hub::SCHEME_LDAU, 1); }).stopped);
}

}  // namespace
}  // namespace scfsetup
