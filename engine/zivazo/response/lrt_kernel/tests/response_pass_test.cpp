// The order of a response pass, as a log of the hooks it calls: a small
// band-mode pass written out step by step, then the cases where steps drop
// out -- no panel, no active perturbation, a skipped (list entry, k-point)
// pair, the matrix-element task with the magnon pass's own k-point step,
// and the fate of the structure-constant file.

#include "lrt_kernel/response_pass.h"

#include <gtest/gtest.h>

#include <string>

namespace lrt_kernel {
namespace {

struct Log {
    std::vector<std::string> calls;
    static std::string p(PassPerturbation x) { return "(" + std::to_string(x.my) + "," + std::to_string(x.iptb) + ")"; }
    PassSteps steps(bool magnon = false) {
        PassSteps s;
        auto add = [this](std::string c) { calls.push_back(std::move(c)); };
        s.zero_density = [=](PassPerturbation x) { add("zero" + p(x)); };
        s.allocate = [=] { add("allocate"); };
        s.panel_parameters = [=](int ipan) { add("panel " + std::to_string(ipan)); };
        s.read_potential = [=](PassPerturbation x) { add("potential" + p(x)); };
        s.setup = [=](PassPerturbation x, int) { add("setup" + p(x)); };
        s.coefficients = [=](int ik, int icls, int) { add("coefficients k" + std::to_string(ik) + " e" + std::to_string(icls)); };
        s.read_interstitial_potential = [=](PassPerturbation x) { add("interstitial" + p(x)); };
        s.kernel = [=](PassPerturbation x, int, int, int) { add("kernel" + p(x)); };
        s.band_pair_weights = [=](PassPerturbation x, int, int, int) { add("weights" + p(x)); };
        if (magnon) s.kpoint_extra = [=](int ik, int, int) { add("magnon k" + std::to_string(ik)); };
        s.accumulate_density = [=](PassPerturbation x, int) { add("density" + p(x)); };
        s.delete_records = [=](PassPerturbation x, int) { add("delete" + p(x)); };
        s.delete_bloch_records = [=](PassPerturbation x, int) { add("delete bloch" + p(x)); };
        s.close_parameters = [=](int ipan) { add("close parameters " + std::to_string(ipan)); };
        s.symmetrise = [=] { add("symmetrise"); };
        s.free = [=] { add("free"); };
        s.close_constants = [=](bool keep) { add(keep ? "keep constants" : "delete constants"); };
        return s;
    }
};

PassShape two_components() {
    PassShape s;
    s.nptb = 2;
    s.mymin = 0;
    s.mymax = 1;
    s.ptbact = [](int my, int iptb) { return my == 1 || iptb == 2 ? 1 : 0; };  // (1,1), (0,2), (1,2)
    s.nkpan = {2};
    s.nqcls = 2;
    s.qkmap = [](int icls, int ik) { return icls == 2 && ik == 1 ? -1 : 1; };
    return s;
}

TEST(ResponsePass, OrderOfABandModePass) {
    PassShape s;
    s.ptbact = [](int, int) { return 3; };
    s.nkpan = {2, 1};
    s.qkmap = [](int, int) { return 0; };
    Log log;
    LRT_LRTBND(s, log.steps());
    const std::vector<std::string> want{
        "zero(2,1)", "allocate",
        "panel 1", "potential(2,1)", "setup(2,1)",
        "coefficients k1 e1", "interstitial(2,1)", "kernel(2,1)", "weights(2,1)",
        "coefficients k2 e1", "interstitial(2,1)", "kernel(2,1)", "weights(2,1)",
        "density(2,1)", "delete(2,1)", "delete bloch(2,1)", "close parameters 1",
        "panel 2", "potential(2,1)", "setup(2,1)",
        "coefficients k1 e1", "interstitial(2,1)", "kernel(2,1)", "weights(2,1)",
        "density(2,1)", "delete(2,1)", "delete bloch(2,1)", "close parameters 2",
        "symmetrise", "free", "delete constants"};
    EXPECT_EQ(log.calls, want);
}

TEST(ResponsePass, PerturbationsPairsAndTasks) {
    {
        // Active perturbations iptb outer, my inner; one pair skipped.
        Log log;
        LRT_LRTBND(two_components(), log.steps());
        const std::vector<std::string> want{
            "zero(1,1)", "zero(0,2)", "zero(1,2)", "allocate", "panel 1",
            "potential(1,1)", "setup(1,1)", "potential(0,2)", "setup(0,2)", "potential(1,2)", "setup(1,2)",
            "coefficients k1 e1", "interstitial(1,1)", "kernel(1,1)", "weights(1,1)", "interstitial(0,2)", "kernel(0,2)",
            "weights(0,2)", "interstitial(1,2)", "kernel(1,2)", "weights(1,2)",
            "coefficients k2 e1", "interstitial(1,1)", "kernel(1,1)", "weights(1,1)", "interstitial(0,2)", "kernel(0,2)",
            "weights(0,2)", "interstitial(1,2)", "kernel(1,2)", "weights(1,2)",
            "coefficients k2 e2", "interstitial(1,1)", "kernel(1,1)", "weights(1,1)", "interstitial(0,2)", "kernel(0,2)",
            "weights(0,2)", "interstitial(1,2)", "kernel(1,2)", "weights(1,2)",
            "density(1,1)", "delete(1,1)", "density(0,2)", "delete(0,2)", "density(1,2)", "delete(1,2)",
            "delete bloch(1,1)", "delete bloch(0,2)", "delete bloch(1,2)", "close parameters 1",
            "symmetrise", "free", "delete constants"};
        EXPECT_EQ(log.calls, want);
    }
    {
        // The matrix-element task of the magnon pass: no zeroing, weights or
        // accumulation; its own step after the perturbations of each pair;
        // the Bloch records still go; the constants are kept.
        auto s = two_components();
        s.ptbact = [](int my, int iptb) { return my == 1 && iptb == 1 ? 1 : 0; };
        s.nqcls = 1;
        s.lrttask = 5;
        s.constate = 2;
        Log log;
        LRT_LRTBND(s, log.steps(true));
        const std::vector<std::string> want{
            "allocate", "panel 1", "potential(1,1)", "setup(1,1)",
            "coefficients k1 e1", "interstitial(1,1)", "kernel(1,1)", "magnon k1",
            "coefficients k2 e1", "interstitial(1,1)", "kernel(1,1)", "magnon k2",
            "delete bloch(1,1)", "close parameters 1", "symmetrise", "free", "keep constants"};
        EXPECT_EQ(log.calls, want);
    }
    {
        // No panel and no active perturbation: allocation, symmetrisation
        // and freeing still run, a panel still makes and drops its
        // parameters but visits no k-point; a negative state leaves the
        // constants open.
        PassShape s;
        s.ptbact = [](int, int) { return 0; };
        s.qkmap = [](int, int) { return 0; };
        s.constate = -1;
        Log log;
        LRT_LRTBND(s, log.steps());
        EXPECT_EQ(log.calls, (std::vector<std::string>{"allocate", "symmetrise", "free"}));
        s.nkpan = {1};
        Log two;
        LRT_LRTBND(s, two.steps());
        EXPECT_EQ(two.calls, (std::vector<std::string>{"allocate", "panel 1", "close parameters 1", "symmetrise", "free"}));
    }
}

}  // namespace
}  // namespace lrt_kernel
