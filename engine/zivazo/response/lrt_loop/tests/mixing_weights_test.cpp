// The mixing weights of the response density: the fixed weight under a
// Broyden stage; the secant step, which on a linear measure lands on its
// fixed point from the fourth iteration (the scalar iteration starting
// from 0); the halving of the bounds when the measure stops decreasing; the
// clamp; the coupling of symmetry-related pairs.

#include "lrt_loop/mixing_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lrt_chi {
namespace {

using cplx = std::complex<double>;

MixingSettings adaptive(double initial, double lower, double upper) {
    MixingSettings s;
    s.lbroy = -1;
    s.charge = {initial, lower, upper, initial, 0};
    s.spin = {initial, lower, upper, initial, 0};
    return s;
}

// Screened moments whose band measures are Yc = y (one spin) or, with two
// spins, Yc = y and Ys = ys: entry 1 carries a tenth of each spin's share.
auto moments(double up, double dn) {
    return [=](int j, int atom, int spin) -> cplx {
        if (j != 1 || atom != 0) return {};
        return spin == 0 ? cplx(0.0, up / 10.0) : cplx(dn / 10.0, 0.0);
    };
}

TEST(MixingWeights, BroydenStageTakesTheHighLWeightAndKeepsNoHistory) {
    MixingWeights mw;
    MixingSettings s = adaptive(0.2, 0.1, 0.4);
    s.lbroy = 1;
    s.admixh = 0.35;
    for (int iter = 1; iter <= 6; ++iter) {
        mw.weigh(2, 1, iter, 2, 1, 2, 1, {cplx(1.0 / iter), 0.0, 0.0, cplx(iter)}, moments(1.0, 0.5), s);
        EXPECT_EQ(s.charge.weight, 0.35);
        EXPECT_EQ(s.spin.weight, 0.35);
    }
    EXPECT_EQ(s.charge.lower, 0.1);
    EXPECT_EQ(s.charge.upper, 0.4);
    EXPECT_FALSE(mw.has_history());
}

// The response loop's scalar iteration on an output measure linear in the
// input, y(x) = a x + b: the secant step is exact on a linear residual, so
// from iteration 4 the input sits on the fixed point b/(1 − a).  The
// iteration starts from x = 0, so iteration 1 gives x = w₀ y.
TEST(MixingWeights, SecantStepReachesTheFixedPointOfALinearMeasure) {
    const double a = 0.6, b = 2.0, w0 = 0.3, fixed = b / (1.0 - a);
    MixingWeights mw;
    MixingSettings s = adaptive(w0, 0.0, 10.0);
    double x = 0.0;  // the input the loop feeds back, tracked here
    for (int iter = 1; iter <= 6; ++iter) {
        const double y = a * x + b;
        mw.weigh(2, 1, iter, 2, 1, 1, 1, {cplx(1.0 / iter), 0.0, 0.0, 0.0}, moments(y, 0.0), s);
        const double w = s.charge.weight;
        if (iter <= 3) {
            EXPECT_EQ(w, w0) << iter;
        } else if (iter == 4) {
            // The slope of the residual (a − 1) x + b gives the exact step.
            EXPECT_NEAR(w, 1.0 / (1.0 - a), 1e-12);
        }
        x = w * y + (1.0 - w) * x;
        if (iter >= 4) {
            EXPECT_NEAR(x, fixed, 1e-12) << iter;
        }
    }
}

// The charge and spin bounds are halved from iteration 4 on whenever the
// measure did not decrease: equal values and a NaN count as not decreasing.
TEST(MixingWeights, BoundsHalveWhenTheChangeStopsDecreasing) {
    struct Step {
        double measure;
        double bound_after;  // charge upper bound after the iteration
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {{5.0, 0.8}, {4.0, 0.8}, {3.0, 0.8}, {3.0, 0.4}, {2.0, 0.4}, {2.5, 0.2}, {nan, 0.1}};
    MixingWeights mw;
    MixingSettings s = adaptive(0.5, 0.2, 0.8);
    int iter = 0;
    for (const Step& st : steps) {
        ++iter;
        // The same measure on the charge and on the spin (z) part.
        mw.weigh(2, 1, iter, 1, 1, 2, 1, {cplx(0.0, st.measure), 0.0, 0.0, cplx(st.measure)}, moments(0.0, 0.0), s);
        EXPECT_DOUBLE_EQ(s.charge.upper, st.bound_after) << iter;
        EXPECT_DOUBLE_EQ(s.charge.lower, st.bound_after / 4.0) << iter;
        EXPECT_DOUBLE_EQ(s.spin.upper, st.bound_after) << iter;
        // Iterations 1-3 use the initial weight within the bounds.
        if (iter <= 3) {
            EXPECT_EQ(s.charge.weight, 0.5) << iter;
        }
    }
    EXPECT_TRUE(mw.has_history());
}

TEST(MixingWeights, ClampAndSpinMeasures) {
    struct Case {
        double lower, upper, want;
    };
    // Equal bounds give the bound; crossed bounds the upper one.
    for (const Case c : {Case{0.25, 0.25, 0.25}, Case{0.6, 0.4, 0.4}, Case{0.0, 0.1, 0.1}, Case{0.45, 1.0, 0.45}}) {
        MixingWeights mw;
        MixingSettings s = adaptive(0.3, c.lower, c.upper);
        mw.weigh(2, 1, 1, 2, 1, 1, 1, {}, moments(1.0, 0.0), s);
        EXPECT_EQ(s.charge.weight, c.want) << c.lower << " " << c.upper;
    }
    // With two orbital channels the spin measure is the modulus of x + y + z:
    // entries that cancel leave it constant, which halves the spin bounds at
    // iteration 4 while the decreasing charge keeps its bounds.
    MixingWeights mw;
    MixingSettings s = adaptive(0.3, 0.3, 0.3);
    for (int iter = 1; iter <= 4; ++iter)
        mw.weigh(2, 1, iter, 2, 1, 2, 2, {cplx(10.0 - iter), cplx(iter), cplx(-iter), cplx(1.0)}, moments(1.0, 0.5), s);
    EXPECT_DOUBLE_EQ(s.spin.upper, 0.15);
    EXPECT_DOUBLE_EQ(s.spin.weight, 0.15);
    EXPECT_DOUBLE_EQ(s.charge.upper, 0.3);
}

TEST(MixingWeights, CoupledPairsShareTheSmallerWeights) {
    std::map<std::pair<int, int>, MixingSettings> st;
    st[{-1, 1}] = adaptive(0.4, 0.0, 1.0);
    st[{0, 1}] = adaptive(0.2, 0.0, 1.0);
    st[{1, 1}] = adaptive(0.1, 0.0, 1.0);
    st[{1, 1}].spin.weight = 0.9;
    // (−1,1)–(0,1) coupled above the threshold, (−1,1)–(1,1) at exactly 1e-6.
    auto coupling = [](int my, int, int my1, int) {
        if ((my == -1 && my1 == 0) || (my == 0 && my1 == -1)) return 0.5;
        if ((my == -1 && my1 == 1) || (my == 1 && my1 == -1)) return 1e-6;
        return 0.0;
    };
    MixingWeights::couple(-1, 1, 1, nullptr, coupling, st);
    const MixingSettings &m1 = st[std::pair{-1, 1}], &m0 = st[std::pair{0, 1}], &p1 = st[std::pair{1, 1}];
    EXPECT_EQ(m1.charge.weight, 0.2);
    EXPECT_EQ(m0.charge.weight, 0.2);
    EXPECT_EQ(m1.spin.weight, 0.2);
    EXPECT_EQ(p1.charge.weight, 0.1);  // not equalised at the threshold
    EXPECT_EQ(p1.spin.weight, 0.9);
}

}  // namespace
}  // namespace lrt_chi
