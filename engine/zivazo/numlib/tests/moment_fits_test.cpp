// Poles recovered from the moments of known poles, the fall-backs of the
// moment fits, and the function-value minimiser on functions of known
// minimum.
#include "numlib/moment_fits.h"
#include "numlib/varmin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Sum of w_i e_i^k over the poles. A negative k is allowed as long as no pole lies at zero; k = -1
// gives the sum of w_i / e_i.
double moment(const std::vector<double>& w, const std::vector<double>& e, int k) {
    double m = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) m += w[i] * std::pow(e[i], k);
    return m;
}

TEST(MomentFits, TwoPolesFromFourMoments) {
    const std::vector<double> w = {0.3, 0.7}, e = {-0.8, -0.2};
    double w1, w2, e1, e2;
    numlib::LIB_RATMOM4(moment(w, e, 0), moment(w, e, 1), moment(w, e, 2), moment(w, e, -1), w1, w2, e1, e2, -1.0);
    EXPECT_NEAR(e1, -0.8, 1e-12);
    EXPECT_NEAR(e2, -0.2, 1e-12);
    EXPECT_NEAR(w1, 0.3, 1e-12);
    EXPECT_NEAR(w2, 0.7, 1e-12);
    // Poles on the wrong side of zero for the default position: one pole.
    numlib::LIB_RATMOM4(moment(w, e, 0), moment(w, e, 1), moment(w, e, 2), moment(w, e, -1), w1, w2, e1, e2, 1.0);
    // The single pole carries the whole weight m0 = 1 and sits at the first moment, 0.3 * -0.8 +
    // 0.7 * -0.2 = -0.38. The unused second pole gets zero weight at the default position.
    EXPECT_DOUBLE_EQ(w1, 1.0);
    EXPECT_NEAR(e1, moment(w, e, 1), 1e-14);
    EXPECT_EQ(w2, 0.0);
    EXPECT_EQ(e2, 1.0);
    numlib::LIB_RATMOM4(0.0, 0.0, 0.0, 0.0, w1, w2, e1, e2, -1.0);
    EXPECT_EQ(w1, 0.0);
    EXPECT_EQ(e1, -1.0);
}

TEST(MomentFits, ManyPolesFromTheirMoments) {
    const std::vector<double> w = {0.2, 0.5, 0.3}, e = {-1.1, 0.15, 0.9};
    std::vector<double> m;
    // Three weights and three positions are six unknowns, so the moments of order 0 to 5 just
    // determine them.
    for (int k = 0; k <= 5; ++k) m.push_back(moment(w, e, k));
    std::vector<double> wf(3), ef(3);
    int ierr = -1;
    numlib::LIB_RAPX(m, 5, wf, ef, 3, ierr, 0.0, 0);
    EXPECT_EQ(ierr, 0);
    for (int i = 0; i < 3; ++i) {
        // The fit may return the poles in any order, so each expected pole is looked up by
        // position before its weight is compared.
        bool found = false;
        for (int j = 0; j < 3; ++j)
            if (std::abs(ef[static_cast<std::size_t>(j)] - e[static_cast<std::size_t>(i)]) < 1e-8) {
                EXPECT_NEAR(wf[static_cast<std::size_t>(j)], w[static_cast<std::size_t>(i)], 1e-8);
                found = true;
            }
        EXPECT_TRUE(found) << e[static_cast<std::size_t>(i)];
    }
    // One pole only: the Hankel system of two is singular; one pole fitted.
    std::vector<double> single;
    // The moments are 0.4, -0.2, 0.1 and -0.05. The two-by-two Hankel determinant 0.4 * 0.1 - 0.2
    // * 0.2 vanishes, so a second pole cannot be resolved and is expected back with zero weight at
    // the default -1.
    for (int k = 0; k <= 3; ++k) single.push_back(0.4 * std::pow(-0.5, k));
    std::vector<double> w2(2), e2(2);
    numlib::LIB_RAPX(single, 3, w2, e2, 2, ierr, -1.0, 0);
    EXPECT_NEAR(w2[0], 0.4, 1e-12);
    EXPECT_NEAR(e2[0], -0.5, 1e-12);
    EXPECT_EQ(w2[1], 0.0);
    EXPECT_EQ(e2[1], -1.0);
    // Moments up to order 2 are three numbers for the four unknowns of two poles, which is
    // reported through ierr.
    numlib::LIB_RAPX(single, 2, w2, e2, 2, ierr, -1.0, 0);
    EXPECT_EQ(ierr, 1);
}

TEST(Varmin, FindsTheMinimumOfSmoothFunctions) {
    auto rosenbrock = [](std::span<const double> x) {
        return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
    };
    std::vector<double> x = {-1.2, 1.0};
    const std::vector<double> xm = {1.0, 1.0};
    double f = 0.0;
    // The start value is 100 * 0.44^2 + 2.2^2 = 24.2, so dfn = -0.5 asks the first step for a
    // reduction of 12.1.
    numlib::LIB_VARMIN(rosenbrock, x, f, xm, -0.5, 1e-5, 1e-7, 20000);
    EXPECT_NEAR(x[0], 1.0, 1e-4);
    EXPECT_NEAR(x[1], 1.0, 1e-4);
    EXPECT_LT(f, 1e-8);
}

}  // namespace
