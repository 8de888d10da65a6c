// The models mode's DMFT mixing on small pair arrays: the stage protocol,
// the linear step and its write-back, the convergence verdict and the
// history restarts.

#include "models/mdl_state.h"

#include "engine/run_stop.h"
#include "engine/testing/scratch_folder_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace models {
namespace {

class ModelMixing : public engine::testing::ScratchFolderTest {
protected:
    ModelMixing() : ScratchFolderTest("mdlmix") {}
    ModelMixer mixer(MixSettings s) { return ModelMixer(s, dir / "case.scr56"); }
    static void fill(PairArray& p, cplx base) {
        for (int k = 0; k <= p.m; ++k)
            for (int i = 0; i < p.n; ++i) p(i, i, k) = base + cplx(0.1 * k, -0.01 * i);
    }
};

TEST_F(ModelMixing, LinearStepWritesTheMixedValuesBack) {
    MixSettings s;
    s.broy = false;
    s.mixing = 0.5;
    ModelMixer mix = mixer(s);
    ModelArrays a(2, 3, 0, 1);
    EXPECT_EQ(a.m, 3);
    fill(a.delta, cplx(1.0, -1.0));
    const PairArray start = a.delta;
    int conv = 7;
    mix.step(1, conv, 0, a);  // records the start
    EXPECT_EQ(conv, 0);
    EXPECT_EQ(a.delta.v, start.v);
    conv = 7;
    mix.step(1, conv, 2, a);  // the self-energy stage: nothing for mixfun delta
    EXPECT_EQ(conv, 7);
    fill(a.delta, cplx(3.0, -2.0));
    a.delta(0, 1, 2) = cplx(0.4, 0.2);  // an off-diagonal element that turns up in the upper half plane
    mix.step(1, conv, 1, a);
    EXPECT_EQ(conv, 0);
    EXPECT_NEAR(std::abs(a.delta(1, 1, 2) - (cplx(2.0, -1.5) + cplx(0.2, -0.01))), 0.0, 1e-14);
    EXPECT_DOUBLE_EQ(a.delta(0, 1, 2).real(), 0.2);
    EXPECT_DOUBLE_EQ(a.delta(0, 1, 2).imag(), -1e-14);  // 0.1 mixed, clipped below the axis
    EXPECT_DOUBLE_EQ(a.delta(1, 0, 0).imag(), -1e-14);  // zero elements too
    EXPECT_NE(log.str().find(" Mixing, Iter-Weight="), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(" Accuracy="), std::string::npos);
    EXPECT_EQ(log.str().find("Broyden restarted"), std::string::npos);
}

TEST_F(ModelMixing, ConvergenceVerdicts) {
    struct Case {
        double mixing;
        bool broy;
        int nbroy, passes;
        bool converges, restarts;
    };
    const Case cases[] = {
        {0.5, true, 15, 4, true, false},   // a fixed point converges on the first mixing step
        {1.0, false, 15, 4, false, false}, // a plain copy never reports convergence
        {0.5, true, 2, 3, true, true},     // nbroy 2: the history restarts every pass
    };
    for (const Case& c : cases) {
        log.str("");
        std::filesystem::remove(dir / "case.scr56");
        MixSettings s;
        s.mixing = c.mixing;
        s.broy = c.broy;
        s.nbroy = c.nbroy;
        s.epsdmf = 1e-10;
        ModelMixer mix = mixer(s);
        ModelArrays a(2, 4, 0, 1);
        int conv = 0, last = 0;
        for (int it = 1; it <= c.passes; ++it) {
            fill(a.delta, cplx(0.5, -0.5));
            mix.step(it, conv, 0, a);
            fill(a.delta, cplx(0.5, -0.5));  // the lattice step gives back what went in
            mix.step(it, conv, 1, a);
            last = conv;
        }
        EXPECT_EQ(last == 1, c.converges) << c.mixing << " " << c.nbroy;
        EXPECT_EQ(log.str().find("<MIXDMF>:: Mter>Ntermem, Broyden restarted") != std::string::npos, c.restarts)
            << log.str();
    }
}

TEST_F(ModelMixing, SigmaIsMixedAfterTheSolverStage) {
    MixSettings s;
    s.mixfun = 2;
    s.broy = false;
    s.mixing = 0.25;
    ModelMixer mix = mixer(s);
    ModelArrays a(2, 1, 0, 1);
    fill(a.sigma, cplx(0.0, -1.0));
    fill(a.delta, cplx(9.0, -9.0));
    const PairArray delta = a.delta;
    int conv = 0;
    mix.step(1, conv, 0, a);
    fill(a.sigma, cplx(4.0, -1.0));
    mix.step(1, conv, 1, a);  // the lattice stage does nothing for mixfun sigma
    EXPECT_EQ(a.sigma(0, 0, 0), cplx(4.0, -1.0));
    mix.step(1, conv, 2, a);
    EXPECT_NEAR(std::abs(a.sigma(0, 0, 0) - cplx(1.0, -1.0)), 0.0, 1e-14);
    EXPECT_EQ(a.delta.v, delta.v);
}

}  // namespace
}  // namespace models
