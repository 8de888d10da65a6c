// Mixing of the local matrices of correlated shells with the density.

#include "scfsetup/local_matrix_mixer.h"
#include "harmonics/lblock.h"
#include "one_atom_density.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A real density has rho(-G) = conj rho(G) and, in the i^l-phased complex
// harmonics of the sphere expansion, rho(l,-m) = (-1)^(l+m) conj rho(l,m).
// The plane-wave set holds both G and -G and the sphere set both m and -m,
// so the kernel's complex products conj(x).y pair up into real numbers: the
// Broyden coefficients come out real, the mixed density stays real and the
// occupation matrices mixed with those coefficients stay Hermitian.  The
// second row drops the partners' relation (an unpaired set, as one
// coefficient per star would be): the products, and so the coefficients,
// are complex.
TEST(LocalMatrixMixerRealityTest, RealDensitiesGiveRealCoefficientsAndHermitianOccupations) {
    struct Row {
        const char* what;
        bool paired;
    };
    for (const Row row : {Row{"rho(-G) = conj rho(G), rho(l,-m) = (-1)^(l+m) conj rho(l,m)", true},
                          Row{"partners unrelated", false}}) {
        SCOPED_TRACE(row.what);
        CapturedOutput quiet;
        // One atom, l <= 1 (k = 1: s; k = 2, 3, 4: m = -1, 0, 1); plane
        // waves G = 0 and the pairs (1, 2) and (3, 4) of G and -G.
        fixture::OneAtomDensity one(1, 1, 4, cplx{});
        const auto file = engine::testing::unique_temp_path("scfsetup_mixhub_reality.bro");
        DensityMixer density({0, 15, 0.3, file.string()}, {{1}, {1}, {1.0}, {"H         "}, &one.mesh, &one.comp});
        LocalMatrixMixer mixer;
        LocalMixContext c{&density.cycle(), 0, 0.2, 0.6, {1}, 1, 1};
        const int nrad = one.mesh.NRAD[0];
        auto partner = [&](cplx z) { return row.paired ? std::conj(z) : cplx(0.3 * z.imag(), 1.7 * z.real()); };
        // The output density and occupations of iteration t, a nonlinear
        // function of t so that the history does not degenerate.
        auto output = [&](int t, LocalSet& d) {
            for (int i = 0; i <= nrad; ++i) {
                const double x = 0.05 * i;
                const cplx a(std::cos(0.9 * t + x), std::sin(0.4 * t * t - x));
                one.rho.mt(i, 1, 1, 1, 1) = 2.0 + std::sin(1.3 * t + x);
                one.rho.mt(i, 4, 1, 1, 1) = a;
                one.rho.mt(i, 2, 1, 1, 1) = partner(a);  // (-1)^(1+1) = 1
                one.rho.mt(i, 3, 1, 1, 1) = row.paired ? cplx(0.0, std::cos(0.7 * t * t + x)) : cplx(0.2, std::cos(0.7 * t * t + x));
            }
            one.rho.pw(0, 1, 1) = 1.0 + 0.1 * std::cos(2.1 * t);
            const cplx g1(0.3 * std::sin(1.7 * t), 0.2 * std::cos(0.6 * t * t)), g3(0.1 * std::cos(2.3 * t), -0.15 * std::sin(t * t));
            one.rho.pw(1, 1, 1) = g1;
            one.rho.pw(2, 1, 1) = partner(g1);
            one.rho.pw(3, 1, 1) = g3;
            one.rho.pw(4, 1, 1) = partner(g3);
            // Hermitian s and p blocks.
            d(harmonics::lblock_index(0, 0, 0), 1, 1, 1) = 0.5 + 0.1 * std::sin(t);
            for (int m = -1; m <= 1; ++m)
                for (int n = m; n <= 1; ++n) {
                    const cplx z = m == n ? cplx(0.6 + 0.2 * std::cos(1.1 * t * (m + 2)), 0.0)
                                          : cplx(0.1 * std::sin(0.8 * t + m), 0.07 * std::cos(0.5 * t * t + n));
                    d(harmonics::lblock_index(1, m, n), 1, 1, 1) = z;
                    d(harmonics::lblock_index(1, n, m), 1, 1, 1) = std::conj(z);
                }
        };
        LocalSet dhub(10, 1, 1, 1);
        output(0, dhub);
        int lbroy = 1;
        double coefficient_imag = 0.0, density_unreal = 0.0, dhub_unhermitian = 0.0;
        for (int it = 1; it <= 6; ++it) {
            density.MIXROB(it, 1, lbroy, one.rho);
            c.lbroy = lbroy;
            mixer.MIXHUB1(1, zivazo::hub::SCHEME_LDAU, dhub, c);
            output(it, dhub);
            density.MIXROB(it, 2, lbroy, one.rho);
            c.lbroy = lbroy;
            mixer.MIXHUB1(2, zivazo::hub::SCHEME_LDAU, dhub, c);
            const int m = density.MTER();
            ASSERT_EQ(m, it);
            coefficient_imag = std::max(coefficient_imag, std::abs(density.MIXCF_INI(m).imag()));
            for (int k = 1; k <= m; ++k) coefficient_imag = std::max(coefficient_imag, std::abs(density.MIXCF_OUT(m, k).imag()));
            for (int i = 0; i <= nrad; ++i) {
                density_unreal = std::max(density_unreal, std::abs(one.rho.mt(i, 1, 1, 1, 1).imag()));
                density_unreal = std::max(density_unreal, std::abs(one.rho.mt(i, 2, 1, 1, 1) - std::conj(one.rho.mt(i, 4, 1, 1, 1))));
                density_unreal = std::max(density_unreal, std::abs(one.rho.mt(i, 3, 1, 1, 1).real()));
            }
            density_unreal = std::max(density_unreal, std::abs(one.rho.pw(0, 1, 1).imag()));
            for (int g : {1, 3})
                density_unreal = std::max(density_unreal, std::abs(one.rho.pw(g + 1, 1, 1) - std::conj(one.rho.pw(g, 1, 1))));
            for (int p = -1; p <= 1; ++p)
                for (int q = -1; q <= 1; ++q)
                    dhub_unhermitian = std::max(dhub_unhermitian, std::abs(dhub(harmonics::lblock_index(1, p, q), 1, 1, 1) -
                                                                           std::conj(dhub(harmonics::lblock_index(1, q, p), 1, 1, 1))));
            dhub_unhermitian = std::max(dhub_unhermitian, std::abs(dhub(harmonics::lblock_index(0, 0, 0), 1, 1, 1).imag()));
        }
        std::filesystem::remove(file);
        if (row.paired) {
            EXPECT_LT(coefficient_imag, 1e-13);
            EXPECT_LT(density_unreal, 1e-13);
            EXPECT_LT(dhub_unhermitian, 1e-13);
        } else {
            EXPECT_GT(coefficient_imag, 1e-3);
            EXPECT_GT(dhub_unhermitian, 1e-3);
        }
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
