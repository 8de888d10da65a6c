// Poles recovered from the moments of known poles and the fall-backs of the
// moment fits.
#include "numlib/moment_fits.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Weights times positions to the power k, summed over the poles. k = 0 gives the total weight m0,
// and k = -1 the inverse moment that LIB_RATMOM4 takes as its fourth argument, so no pole may sit
// at zero for that call.
double moment(const std::vector<double>& w, const std::vector<double>& e, int k) {
    double m = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) m += w[i] * std::pow(e[i], k);
    return m;
}

TEST(MomentFits, TwoPolesFromFourMoments) {
    const std::vector<double> w = {0.3, 0.7}, e = {-0.8, -0.2};
    double w1, w2, e1, e2;
    // The moments go in as m0, m1, m2, m-1, here 1, -0.38, 0.22 and -3.875. The last argument is
    // the default position, whose sign also selects the side of zero on which poles are accepted.
    numlib::LIB_RATMOM4(moment(w, e, 0), moment(w, e, 1), moment(w, e, 2), moment(w, e, -1), w1, w2, e1, e2, -1.0);
    EXPECT_NEAR(e1, -0.8, 1e-12);
    EXPECT_NEAR(e2, -0.2, 1e-12);
    EXPECT_NEAR(w1, 0.3, 1e-12);
    EXPECT_NEAR(w2, 0.7, 1e-12);
    // Poles on the wrong side of zero for the default position: one pole.
    numlib::LIB_RATMOM4(moment(w, e, 0), moment(w, e, 1), moment(w, e, 2), moment(w, e, -1), w1, w2, e1, e2, 1.0);
    EXPECT_DOUBLE_EQ(w1, 1.0);
    // m0 is 1 here, so m1 alone equals the mean position m1/m0 = -0.38.
    EXPECT_NEAR(e1, moment(w, e, 1), 1e-14);
    EXPECT_EQ(w2, 0.0);
    // The unused second pole carries no weight and is parked at the default position.
    EXPECT_EQ(e2, 1.0);
    // With m0 = 0 there is no mean m1/m0 to form; the first pole too must end with zero weight at
    // the default position.
    numlib::LIB_RATMOM4(0.0, 0.0, 0.0, 0.0, w1, w2, e1, e2, -1.0);
    EXPECT_EQ(w1, 0.0);
    EXPECT_EQ(e1, -1.0);
}

TEST(MomentFits, ManyPolesFromTheirMoments) {
    const std::vector<double> w = {0.2, 0.5, 0.3}, e = {-1.1, 0.15, 0.9};
    std::vector<double> m;
    for (int k = 0; k <= 5; ++k) m.push_back(moment(w, e, k));
    std::vector<double> wf(3), ef(3);
    int ierr = -1;
    // The second argument is the highest moment index, not the count: three poles need the six
    // moments 0..5.
    numlib::LIB_RAPX(m, 5, wf, ef, 3, ierr, 0.0, 0);
    EXPECT_EQ(ierr, 0);
    for (int i = 0; i < 3; ++i) {
        bool found = false;
        // Poles are matched by position, so this test does not depend on their order. The closest
        // two lie 0.75 apart, so at most one slot can fall within 1e-8 of a given pole.
        for (int j = 0; j < 3; ++j)
            if (std::abs(ef[static_cast<std::size_t>(j)] - e[static_cast<std::size_t>(i)]) < 1e-8) {
                EXPECT_NEAR(wf[static_cast<std::size_t>(j)], w[static_cast<std::size_t>(i)], 1e-8);
                found = true;
            }
        // Without this check a missing pole would pass unnoticed, since its weight would never be
        // compared.
        EXPECT_TRUE(found) << e[static_cast<std::size_t>(i)];
    }
    // One pole only: the Hankel system of two is singular; one pole fitted.
    std::vector<double> single;
    // The moments are 0.4, -0.2, 0.1, -0.05, and the determinant 0.4 * 0.1 - 0.2 * 0.2 is zero.
    for (int k = 0; k <= 3; ++k) single.push_back(0.4 * std::pow(-0.5, k));
    std::vector<double> w2(2), e2(2);
    numlib::LIB_RAPX(single, 3, w2, e2, 2, ierr, -1.0, 0);
    EXPECT_NEAR(w2[0], 0.4, 1e-12);
    EXPECT_NEAR(e2[0], -0.5, 1e-12);
    EXPECT_EQ(w2[1], 0.0);
    EXPECT_EQ(e2[1], -1.0);
    // Two poles need highest index 3; passing 2 is reported through ierr.
    numlib::LIB_RAPX(single, 2, w2, e2, 2, ierr, -1.0, 0);
    EXPECT_EQ(ierr, 1);
}

TEST(MomentFits, TwoPoleFitAndItsOnePoleFallBack) {
    const std::vector<double> w = {0.3, 0.5}, e = {-2.0, -0.5};
    struct Case {
        double p0, w1, w2, e1, e2;
    };
    // p0 = +1: both poles lie below zero, the pair is refused and one pole
    // carries m0 at m1/m0 = -1.0625.
    const Case cases[] = {{-1.0, 0.3, 0.5, -2.0, -0.5}, {1.0, 0.8, 0.0, -1.0625, 1.0}};
    for (const Case& c : cases) {
        double w1, w2, e1, e2;
        // Here m0 = 0.8 and m1 = -0.85, so unlike the first test this one tells m1 from m1/m0.
        numlib::LIB_RATMOM4(moment(w, e, 0), moment(w, e, 1), moment(w, e, 2), moment(w, e, -1), w1, w2, e1, e2, c.p0);
        EXPECT_NEAR(w1, c.w1, 1e-13) << c.p0;
        EXPECT_NEAR(w2, c.w2, 1e-13) << c.p0;
        EXPECT_NEAR(e1, c.e1, 1e-13) << c.p0;
        EXPECT_NEAR(e2, c.e2, 1e-13) << c.p0;
    }
}

// Gaussian quadrature of the moments: the poles come back exactly; fewer
// distinct points than poles leave empty slots; a wrong moment count is an
// error only when the part is not empty.
TEST(MomentFits, PolesFromTwoNMoments) {
    // n is the number of slots asked for and q the highest moment index, which fits when q = 2n -
    // 1. wf and ef are the expected slots, positions ascending, unused ones at weight 0 and
    // position -1.
    struct Case {
        const char* what;
        std::vector<double> w, e;
        int n, q;
        int ierr;
        std::vector<double> wf, ef;
    };
    const Case cases[] = {
        {"three poles", {0.2, 0.5, 0.3}, {-3.0, -1.2, -0.4}, 3, 5, 0, {0.2, 0.5, 0.3}, {-3.0, -1.2, -0.4}},
        {"given out of order", {0.3, 0.2, 0.5}, {-0.4, -3.0, -1.2}, 3, 5, 0, {0.2, 0.5, 0.3}, {-3.0, -1.2, -0.4}},
        {"two points for three poles", {0.6, 0.4}, {0.5, 2.0}, 3, 5, 0, {0.6, 0.4, 0.0}, {0.5, 2.0, -1.0}},
        {"one moment too many", {0.6, 0.4}, {0.5, 2.0}, 3, 6, 1, {0.0, 0.0, 0.0}, {-1.0, -1.0, -1.0}},
        {"empty part, any count", {0.0}, {0.5}, 3, 6, 0, {0.0, 0.0, 0.0}, {-1.0, -1.0, -1.0}},
    };
    for (const Case& c : cases) {
        std::vector<double> m;
        for (int k = 0; k <= c.q; ++k) m.push_back(moment(c.w, c.e, k));
        std::vector<double> wf(static_cast<std::size_t>(c.n)), ef(wf.size());
        int ierr = -1;
        numlib::LIB_RAPX(m, c.q, wf, ef, c.n, ierr, -1.0, 0);
        EXPECT_EQ(ierr, c.ierr) << c.what;
        // Comparison is slot by slot, so the ascending order and the place of the empty slots are
        // checked along with the values.
        for (std::size_t i = 0; i < wf.size(); ++i) {
            EXPECT_NEAR(wf[i], c.wf[i], 1e-10) << c.what << " slot " << i;
            EXPECT_NEAR(ef[i], c.ef[i], 1e-10) << c.what << " slot " << i;
        }
    }
}

TEST(MomentFits, LaguerreZerosAreSortedAndReal) {
    using cplx = std::complex<double>;
    // (z - 1)(z - 2)(z + 3) = z^3 - 7 z + 6.
    const std::vector<cplx> a = {6.0, -7.0, 0.0, 1.0};
    for (const bool polish : {false, true}) {
        std::vector<cplx> r(3);
        // Coefficients run from the constant term upwards: a[0] = 6 and a[3] = 1.
        numlib::LIB_LAGROOTS(a, 3, r, polish);
        const double expected[] = {-3.0, 1.0, 2.0};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(r[i].real(), expected[i], 1e-13) << polish;
            EXPECT_EQ(r[i].imag(), 0.0) << polish;
        }
    }
    // A complex pair z^2 + 1 stays complex.
    std::vector<cplx> r(2);
    numlib::LIB_LAGROOTS(std::vector<cplx>{1.0, 0.0, 1.0}, 2, r, false);
    // Only the magnitude is checked, as either root of the pair may come first; the zero sum below
    // then makes the two signs opposite.
    EXPECT_NEAR(std::abs(r[0].imag()), 1.0, 1e-13);
    EXPECT_NEAR(r[0].imag() + r[1].imag(), 0.0, 1e-13);
}

TEST(MomentFits, SixMomentFitStopsTheRun) {
    try {
        // The call must leave by throwing; a normal return reaches FAIL.
        numlib::LIB_RATMOM();
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "RATMOM6 not ready");
        EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
    }
}

}  // namespace
