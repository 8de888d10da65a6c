// Self-energy mixing: with Delta mixing the Broyden history of a DMFT step
// begins at the first mixing call, after the first lattice pass; the state
// at the step's start (no hybridisation, levels or occupations yet) takes
// no part in the mixed values.

#include "one_band_lattice.h"

#include "dmft/self_energy_mixing.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

namespace {

using dmft::testing::OneBandLattice;
using zivazo::hub::cplx;

struct MixingCase {
    OneBandLattice lattice{zivazo::hub::SCHEME_IMA, 2, 0.01};
    dmft::SigmaMixer mixer;

    explicit MixingCase(int mixfun) {
        auto& it = lattice.shell.hub.iter;
        it.ndit = 10;
        it.broy = true;
        it.mixfun = mixfun;
        it.admix1 = 0.5;
        it.mixing = 0.35;
        it.epsdmf = 1e-12;
        mixer.history = engine::testing::unique_temp_path("mixsig-history");
        mixer.nbroy = 15;
    }
    ~MixingCase() { std::filesystem::remove(mixer.history); }

    // The occupation and the hybridisation at every frequency of the shell.
    void set(double occupation, double delta) {
        auto& hub = lattice.shell.hub;
        hub.mats.local[zivazo::hub::DHUB](0, 1, 1, 1) = occupation;
        for (int iw = 0; iw <= hub.meshes.nfrq; ++iw) {
            hub.scratch.read(iw, 1, hub.mats);
            hub.mats.delta_w(0, 1, 1, 1) = cplx(0.0, -delta);
            hub.scratch.write(iw, 1, hub.mats);
        }
    }
    double occupation() { return lattice.shell.hub.mats.local[zivazo::hub::DHUB](0, 1, 1, 1).real(); }
    double delta(int iw) {
        auto& hub = lattice.shell.hub;
        hub.scratch.read(iw, 1, hub.mats);
        return -hub.mats.delta_w(0, 1, 1, 1).imag();
    }
    void mix(int iter, int mode) {
        int converged = 0;
        engine::testing::CapturedOutput quiet;
        dmft::MIXSIG(lattice.context, mixer, iter, converged, mode);
    }
};

TEST(SelfEnergyMixing, DeltaMixingStartsItsHistoryAfterTheFirstLatticePass) {
    MixingCase m(1);
    m.set(0.0, 0.0);  // the step's start: nothing computed yet
    m.mix(1, 0);
    m.set(0.9, 0.2);  // the first lattice pass
    m.mix(1, 1);
    EXPECT_DOUBLE_EQ(m.occupation(), 0.9);  // the first output passes unmixed
    EXPECT_DOUBLE_EQ(m.delta(1), 0.2);
    m.mix(2, 0);
    m.set(0.7, 0.1);  // the second pass
    m.mix(2, 1);
    // A linear first step of admix1 from the first output, not from the start.
    EXPECT_NEAR(m.occupation(), 0.9 + 0.5 * (0.7 - 0.9), 1e-12);
    EXPECT_NEAR(m.delta(0), 0.2 + 0.5 * (0.1 - 0.2), 1e-12);
    EXPECT_NEAR(m.delta(2), 0.15, 1e-12);
}

// admix1 = 1 hands the second pass's values on unmixed: a loop that ends
// there has not been shown to converge.
TEST(SelfEnergyMixing, AnUnmixedFirstStepAtTheLimitIsNotConvergence) {
    MixingCase m(1);
    auto& it = m.lattice.shell.hub.iter;
    it.ndit = 2;
    it.admix1 = 1.0;
    it.epsdmf = 1e-3;
    m.set(0.0, 0.0);
    m.mix(1, 0);
    m.set(0.9, 0.2);
    m.mix(1, 1);
    m.mix(2, 0);
    m.set(0.7, 0.1);
    m.mix(2, 1);
    EXPECT_DOUBLE_EQ(m.occupation(), 0.7);
    EXPECT_TRUE(m.mixer.limit_reached);
}

TEST(SelfEnergyMixing, SigmaMixingStillStartsAtTheStepsStart) {
    MixingCase m(2);
    m.set(0.4, 0.0);  // the self-energy and statics the lattice pass is given
    m.mix(1, 0);
    m.set(0.8, 0.0);  // the solver's answer
    m.mix(1, 2);
    EXPECT_NEAR(m.occupation(), 0.4 + 0.5 * (0.8 - 0.4), 1e-12);
}

}  // namespace
