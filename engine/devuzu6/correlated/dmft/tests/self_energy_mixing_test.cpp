// The older DMFT mixer: the call sequence of a DMFT iteration (store, mix,
// return at once), linear steps with their weights, the first-step rule,
// convergence on a fixed point, the change measure, the history restart at
// its depth and the length check.
#include "dmft_pass/self_energy_mixing.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;

// Two energy indices, two elements, shift added everywhere.
MixingVector sample(double shift) {
    MixingVector v;
    v.nenergy = 2;
    v.energy = {cplx(0.1 + shift, 0.2), cplx(-0.3 + shift, 0.0), cplx(0.05 + shift, -0.1), cplx(0.2 + shift, 0.3)};
    for (int i = 0; i < 10; ++i) v.statics.push_back(cplx(0.01 * i + shift, -0.02 * i));
    v.efermi = 0.4 + shift;
    return v;
}

// The mixer is made at the first call, after a test has set its settings.
struct Fixture : ::testing::Test {
    std::filesystem::path file = engine::testing::unique_temp_path("mixsig");
    MixingSettings s;
    std::unique_ptr<DmftMixer> m;
    int gathers = 0, scatters = 0;
    MixingVector last;
    Fixture() { s.history = file; }
    ~Fixture() override { std::filesystem::remove(file); }
    DmftMixer& mixer() {
        if (!m) m = std::make_unique<DmftMixer>(s);
        return *m;
    }
    int call(int iter, int mode, double shift) {
        return mixer().MIXSIG(iter, mode, [&] { ++gathers; return sample(shift); },
                              [&](const MixingVector& v) { ++scatters; last = v; });
    }
};

using OlderMixing = Fixture;

TEST_F(OlderMixing, AnIterationStoresThenMixesAndTheNextStartReturnsAtOnce) {
    EXPECT_EQ(call(1, 0, 0.0), 0);
    EXPECT_EQ(gathers, 1);
    EXPECT_EQ(scatters, 0);
    EXPECT_EQ(call(1, 2, 0.0), -1);  // not the mixed function
    EXPECT_EQ(gathers, 1);
    // First step: alpha = admix1 = 1, the new vector replaces the old; even
    // with no change it is not converged.
    EXPECT_EQ(call(1, 1, 0.5), 0);
    EXPECT_EQ(scatters, 1);
    EXPECT_NEAR(last.efermi, 0.9, 1e-14);
    EXPECT_EQ(call(2, 0, 0.5), 0);
    EXPECT_EQ(gathers, 2);
}

TEST_F(OlderMixing, LinearStepsUseTheirWeightsAndAFixedPointConverges) {
    s.broyden = false;
    s.admix1 = 0.5;
    s.mixing = 0.25;
    call(1, 0, 0.0);
    call(1, 1, 1.0);  // 0 + 0.5 (1 - 0)
    const MixingVector x0 = sample(0.0), x1 = sample(1.0);
    for (std::size_t i = 0; i < x0.energy.size(); ++i)
        EXPECT_LT(std::abs(last.energy[i] - (x0.energy[i] + 0.5 * (x1.energy[i] - x0.energy[i]))), 1e-14) << i;
    for (std::size_t i = 0; i < x0.statics.size(); ++i)
        EXPECT_LT(std::abs(last.statics[i] - (x0.statics[i] + 0.5 * (x1.statics[i] - x0.statics[i]))), 1e-14) << i;
    EXPECT_NEAR(last.efermi, 0.4 + 0.5, 1e-14);
    // Every later step mixes into the last mixed vector with the later weight.
    EXPECT_EQ(call(2, 1, 1.0), 0);
    EXPECT_NEAR(last.efermi, 0.9 + 0.25 * (1.4 - 0.9), 1e-14);
    // An output equal to the last mixed vector: no change, converged.
    const MixingVector fixed = last;
    EXPECT_EQ(mixer().MIXSIG(3, 1, [&] { return fixed; }, [&](const MixingVector& v) { last = v; }), 1);
    EXPECT_EQ(mixer().accuracy(), 0.0);
    EXPECT_EQ(last.efermi, fixed.efermi);
}

// Only the chemical potential changes: the measure is |y - x| / |y + x| over
// the sum of the part norms.
TEST_F(OlderMixing, ChangeMeasure) {
    s.broyden = false;
    s.admix1 = 0.5;
    call(1, 0, 0.0);
    engine::testing::CapturedOutput out;
    mixer().MIXSIG(1, 1, [] {
        MixingVector v = sample(0.0);
        v.efermi = 0.6;
        return v;
    }, [&](const MixingVector& v) { last = v; });
    const MixingVector x = sample(0.0);
    double n0 = 0.0, nk[5] = {0, 0, 0, 0, 0};
    for (const cplx e : x.energy) n0 += std::norm(2.0 * e);
    for (std::size_t i = 0; i < x.statics.size(); ++i) nk[i % 5] += std::norm(2.0 * x.statics[i]);
    const double ymix = 0.4 + 0.5 * 0.2, n6 = 0.6 + ymix, d6 = 0.6 - ymix;
    double scale = std::sqrt(n0) / 2 + n6;
    for (const double v : nk) scale += std::sqrt(v);
    EXPECT_NEAR(mixer().accuracy(), d6 / n6 / scale, 1e-14);
    EXPECT_NE(out.str().find(" Mixing, Iter-Weight="), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Accuracy="), std::string::npos);
}

TEST_F(OlderMixing, HistoryRestartsAtItsDepth) {
    s.nbroy = 3;
    s.admix1 = 0.5;
    s.mixing = 0.5;
    engine::testing::CapturedOutput out;
    call(1, 0, 0.0);
    call(1, 1, 0.3);
    call(2, 0, 0.3);
    call(2, 1, 0.2);  // Mter 2 = nbroy - 1 afterwards
    EXPECT_EQ(out.str().find("Broyden restarted"), std::string::npos);
    call(3, 0, 0.2);
    EXPECT_NE(out.str().find(" <MIXDMF>:: Mter>Ntermem, Broyden restarted"), std::string::npos) << out.str();
    EXPECT_EQ(mixer().counter(), 0);
    EXPECT_FALSE(mixer().restart_pending());
}

TEST_F(OlderMixing, AVectorWhosePartsDoNotFitStopsTheRun) {
    const auto stop = engine::testing::run_until_stop([&] {
        mixer().MIXSIG(1, 0, [] {
            MixingVector v = sample(0.0);
            v.statics.pop_back();
            return v;
        }, [](const MixingVector&) {});
    });
    EXPECT_EQ(stop.message, "<MixVur>:: iLen.ne.Nlen");
}

}  // namespace
}  // namespace devuzu6
