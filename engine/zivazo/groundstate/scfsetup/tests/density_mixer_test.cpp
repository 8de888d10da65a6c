// The band-loop density mixer: its phases, restarts, packing and report.

#include "engine/testing/unique_temp_path.h"
#include "scfsetup/density_mixer.h"
#include "scfsetup/density_view.h"
#include "one_atom_density.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace scfsetup {
namespace {

using engine::testing::CapturedOutput;

// One atom of a sort with lmaxv 2, every component allowed, two spins,
// three plane waves; LBROY 1 leaves the l = 2 components to the linear mixer.
class DensityMixerTest : public ::testing::Test, protected fixture::OneAtomDensity {
protected:
    std::filesystem::path file = engine::testing::unique_temp_path("scfsetup_mixrob_test.bro");

    DensityMixerTest() : OneAtomDensity(2, 2, 2, cplx{}) {}
    void TearDown() override { std::filesystem::remove(file); }

    DensityMixer mixer(int ibroy, int nbroy) {
        MixerGeometry geo{{1}, {2}, {1.0}, {"H         "}, &mesh, &comp};
        return DensityMixer(MixerSettings{ibroy, nbroy, 0.3, file.string()}, geo);
    }
    // A density: spherical part c * exp(-2r) per spin (real), other parts c * (l + 1i).
    void fill(double up, double dn) {
        for (int s = 1; s <= 2; ++s) {
            const double c = s == 1 ? up : dn;
            for (int k = 1; k <= 9; ++k)
                for (int i = 0; i <= mesh.NRAD[0]; ++i)
                    rho.mt(i, k, 1, s, 1) = k == 1 ? cplx(c * std::exp(-2.0 * mesh.r(i, 0)), 0.0) : c * cplx(k, 1.0);
            for (int g = 0; g <= 2; ++g) rho.pw(g, s, 1) = c * cplx(g + 1.0, -0.5 * g);
        }
    }
    std::vector<cplx> snapshot() const {
        std::vector<cplx> v(mt);
        v.insert(v.end(), pw.begin(), pw.end());
        return v;
    }
};

TEST_F(DensityMixerTest, OffUntilIbroyThenStartAndLinearFirstStep) {
    auto m = mixer(2, 15);
    int lbroy = 1;
    CapturedOutput out;
    fill(1.0, 0.5);
    const auto start = snapshot();
    for (int it = 1; it <= 2; ++it)
        for (int mode : {1, 2}) {
            m.MIXROB(it, mode, lbroy, rho);
            EXPECT_EQ(lbroy, -1);
            EXPECT_EQ(snapshot(), start);
        }
    m.MIXROB(3, 1, lbroy, rho);  // stores the start
    EXPECT_EQ(lbroy, 1);
    EXPECT_EQ(m.MTER(), 0);
    EXPECT_EQ(snapshot(), start);
    fill(2.0, 0.25);  // the output density
    const auto output = snapshot();
    m.MIXROB(3, 2, lbroy, rho);
    EXPECT_EQ(m.MTER(), 1);
    const auto mixed = snapshot();
    for (std::size_t p = 0; p < mixed.size(); ++p) {
        // l = 2 components (k >= 5) are left to the linear mixer of the loop.
        const auto k = (p < mt.size()) ? 1 + static_cast<int>((p / static_cast<std::size_t>(mesh.NRADMAX + 1)) % 9) : 0;
        if (p < mt.size() && (p % static_cast<std::size_t>(mesh.NRADMAX + 1)) > static_cast<std::size_t>(mesh.NRAD[0])) continue;
        const cplx expected = k >= 5 ? output[p] : start[p] + 0.3 * (output[p] - start[p]);
        ASSERT_NEAR(std::abs(mixed[p] - expected), 0.0, 1e-13) << p;
    }
    EXPECT_NEAR(std::abs(m.MIXCF_OUT(1, 1) - 0.3), 0.0, 1e-15);
    EXPECT_EQ(out.lines_containing(" Broyden Mixing for Rho(r), Iter-Weight="), 1);
    EXPECT_EQ(out.lines_containing("    Charge:        Magnetization:"), 1);
    EXPECT_EQ(out.lines_containing(" Interst. Charge after Broyden  ="), 1);
    EXPECT_EQ(out.lines_containing(" Magnetization over MT-spheres  ="), 1);
}

TEST_F(DensityMixerTest, SpinOrbitBlocksMixLikeTheRest) {
    // Two spins with the transverse blocks: the first step is old + a (out - old) everywhere it packs.
    rho.norbs = 2;
    mt.assign(static_cast<std::size_t>((mesh.NRADMAX + 1) * 9 * 2 * 2), cplx{});
    pw.assign(3 * 2 * 2, cplx{});
    rho.rho_mt = mt;
    rho.rho_pw = pw;
    auto fill2 = [&](double c) {
        fill(c, 0.5 * c);
        for (int s = 1; s <= 2; ++s) {
            for (int k = 1; k <= 9; ++k)
                for (int i = 0; i <= mesh.NRAD[0]; ++i) rho.mt(i, k, 1, s, 2) = c * cplx(0.1 * s, 0.2 * k);
            for (int g = 0; g <= 2; ++g) rho.pw(g, s, 2) = c * cplx(-0.3 * g, 0.1 * s);
        }
    };
    auto m = mixer(0, 15);
    int lbroy = 2;
    CapturedOutput out;
    fill2(1.0);
    const auto start = snapshot();
    m.MIXROB(1, 1, lbroy, rho);
    fill2(3.0);
    const auto output = snapshot();
    m.MIXROB(1, 2, lbroy, rho);
    const auto mixed = snapshot();
    const auto rows = static_cast<std::size_t>(mesh.NRADMAX + 1);
    for (std::size_t p = 0; p < mixed.size(); ++p) {
        if (p < mt.size() && p % rows > static_cast<std::size_t>(mesh.NRAD[0])) continue;
        ASSERT_NEAR(std::abs(mixed[p] - (start[p] + 0.3 * (output[p] - start[p]))), 0.0, 1e-13) << p;
    }
    EXPECT_EQ(out.lines_containing("          Mx             My             Mz:"), 1);
}

TEST_F(DensityMixerTest, HistoryRestartsWhenFullAndLaterModeOneCallsWait) {
    auto m = mixer(0, 3);
    int lbroy = 1;
    CapturedOutput out;
    fill(1.0, 1.0);
    m.MIXROB(1, 1, lbroy, rho);
    fill(1.5, 0.8);
    m.MIXROB(1, 2, lbroy, rho);
    EXPECT_EQ(m.MTER(), 1);
    const auto before = snapshot();
    m.MIXROB(2, 1, lbroy, rho);  // nothing to do
    EXPECT_EQ(snapshot(), before);
    fill(1.2, 0.9);
    m.MIXROB(2, 2, lbroy, rho);
    EXPECT_EQ(m.MTER(), 2);
    m.MIXROB(3, 1, lbroy, rho);
    EXPECT_EQ(m.MTER(), 0);
    EXPECT_EQ(out.lines_containing(" <MIXROB>:: MTER>NBROY, BROYDEN RESTARTED"), 1);
}

TEST_F(DensityMixerTest, FailedStepMixesLinearlyAndRestarts) {
    // One spin: packing and unpacking are exact, so a density handed back
    // unchanged gives an exactly vanishing residual.
    rho.nspin = 1;
    auto m = mixer(0, 10);
    int lbroy = 1;
    CapturedOutput out;
    fill(1.0, 1.0);
    m.MIXROB(1, 1, lbroy, rho);
    fill(1.5, 0.8);
    m.MIXROB(1, 2, lbroy, rho);
    // The mixed density handed back unchanged: the residual of step 2 vanishes.
    const auto x2 = snapshot();
    m.MIXROB(2, 1, lbroy, rho);
    m.MIXROB(2, 2, lbroy, rho);
    EXPECT_EQ(out.lines_containing("BROYDEN STEP FAILED, LINEAR MIXING, BROYDEN RESTARTED"), 1);
    const auto after = snapshot();
    for (std::size_t p = 0; p < after.size(); ++p) ASSERT_NEAR(std::abs(after[p] - x2[p]), 0.0, 1e-13);
    // The coefficients describe the linear step: x3 = (1 - a) x2 + a y2.
    EXPECT_NEAR(std::abs(m.MIXCF_OUT(2, 2) - 0.3), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(m.MIXCF_OUT(2, 1) - 0.7 * 0.3), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(m.MIXCF_INI(2) - 0.7 * 0.7), 0.0, 1e-15);
    m.MIXROB(3, 1, lbroy, rho);
    EXPECT_EQ(m.MTER(), 0);
}

// With the rule that a failed kernel step stops the run, the same vanishing
// residual ends the run naming the step and the iteration, and the density
// is left as the step found it.
TEST_F(DensityMixerTest, AFailedStepStopsWhenTheRunAsksForIt) {
    rho.nspin = 1;
    MixerGeometry geo{{1}, {2}, {1.0}, {"H         "}, &mesh, &comp};
    BroydenCycle cycle;
    DensityMixer m(MixerSettings{0, 10, 0.3, file.string(), true}, geo, &cycle);
    int lbroy = 1;
    CapturedOutput out;
    fill(1.0, 1.0);
    m.MIXROB(1, 1, lbroy, rho);
    fill(1.5, 0.8);
    m.MIXROB(1, 2, lbroy, rho);
    const auto x2 = snapshot();
    m.MIXROB(2, 1, lbroy, rho);
    const auto stop = engine::testing::run_until_stop([&] { m.MIXROB(2, 2, lbroy, rho); });
    ASSERT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("<MIXROB>"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("The Broyden step 2 of iteration 2 failed: the density residual vanishes."), std::string::npos)
        << stop.printed;
    EXPECT_EQ(snapshot(), x2);
    EXPECT_EQ(stop.printed.find("LINEAR MIXING"), std::string::npos);
    // The step is the run's cycle, which the other mixers read.
    EXPECT_EQ(cycle.MTER, 2);
    EXPECT_EQ(cycle.iteration, 2);
    EXPECT_EQ(cycle.mode, 2);
}

TEST_F(DensityMixerTest, ShortHistoryIsRefusedAndNegativeBroydenNeverMixes) {
    EXPECT_TRUE(engine::testing::run_until_stop([&] { mixer(0, 1); }).stopped);
    auto m = mixer(0, 15);
    int lbroy = -1;
    fill(1.0, 1.0);
    const auto start = snapshot();
    for (int it = 1; it <= 3; ++it)
        for (int mode : {1, 2}) m.MIXROB(it, mode, lbroy, rho);
    EXPECT_EQ(snapshot(), start);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace scfsetup

namespace scfsetup {
namespace {

TEST(DensityViewTest, AddressesTheRunArraysElementForElement) {
    density::DensityArrays d;
    d.RHO_MT.allocate(4, 3, 2, 2, 2);
    d.RHO_PW.allocate(5, 2, 2);
    const auto v = density_view(d);
    v.mt(3, 2, 2, 1, 2) = cplx(7.0, 1.0);
    v.pw(4, 2, 1) = cplx(-2.0, 0.5);
    EXPECT_EQ(d.RHO_MT(3, 1, 1, 0, 1), cplx(7.0, 1.0));
    EXPECT_EQ(d.RHO_PW(4, 1, 0), cplx(-2.0, 0.5));
    EXPECT_EQ(v.nplw, 5);
}

}  // namespace
}  // namespace scfsetup
