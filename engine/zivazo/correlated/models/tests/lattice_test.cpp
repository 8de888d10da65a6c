// The model lattices against their closed forms: the semicircular Green
// function on the imaginary axis and at the band edges, its density at the
// centre, and the periodic Anderson model against a direct sum over the band.
#include "models/semicircle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace models {
namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

TEST(Lattice, SemicircleClosedForms) {
    for (const double y : {1e-3, 0.05, 1.0, 7.5, 300.0}) {
        const cplx g = LIB_SEMIGLOC(cplx(0.0, y), 1.0, 0.0, 0.0);
        EXPECT_NEAR(g.real(), 0.0, 1e-15) << y;
        EXPECT_NEAR(g.imag(), -(std::sqrt(y * y + 4.0) - y) / 2.0, 1e-14) << y;
        const double t = 0.8;
        const cplx d = LIB_SEMIHILB(t, cplx(0.0, y));
        EXPECT_NEAR(d.real(), 0.0, 1e-16 * (1.0 + y)) << y;  // the root's phase carries rounding
        EXPECT_NEAR(d.imag(), (y - std::sqrt(y * y + 4.0 * t * t)) / 2.0, 1e-14) << y;
    }
    // Level and self-energy shift the argument: w = z - eps - sigma.
    const cplx shifted = LIB_SEMIGLOC(cplx(0.3, 0.9), 0.6, 0.1, cplx(0.2, -0.4));
    EXPECT_NEAR(std::abs(shifted - LIB_SEMIGLOC(cplx(0.0, 1.3), 0.6, 0.0, 0.0)), 0.0, 1e-15);
    // Second quadrant takes the other sign of the root and still decays.
    const cplx left = LIB_SEMIGLOC(cplx(-1.5, 0.2), 1.0, 0.0, 0.0);
    EXPECT_LT(left.imag(), 0.0);
    EXPECT_NEAR(std::abs(left * cplx(-1.5, 0.2)), 1.0, 0.6);
    EXPECT_EQ(LIB_SEMIGLOC2(cplx(-1.5, 0.2), 1.0, 0.3, cplx(0.1, -0.1)),
              LIB_SEMIGLOC(cplx(-1.5, 0.2), 1.0, 0.3, cplx(0.1, -0.1)));
    // Band edges: t^2 G(+-2t) = +-t.
    for (const double t : {0.5, 1.0, 2.0}) {
        EXPECT_NEAR(std::abs(LIB_SEMIHILB(t, 2.0 * t) - t), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(LIB_SEMIHILB(t, -2.0 * t) + t), 0.0, 1e-15);
    }
    // Density at the band centre 1/(pi t).
    const double t = 0.7;
    EXPECT_NEAR(-LIB_SEMIGLOC(cplx(0.0, 1e-12), t, 0.0, 0.0).imag() / kPi, 1.0 / (kPi * t), 1e-10);
    EXPECT_NEAR(-LIB_SEMIHILB(t, cplx(0.0, 1e-12)).imag() / (t * t * kPi), 1.0 / (kPi * t), 1e-10);
    EXPECT_EQ(LIB_SEMIDELT(t, cplx(1.0, -2.0)), cplx(t * t, -2.0 * (t * t)));
}

TEST(Lattice, PeriodicAndersonModel) {
    const double t = 0.5, ec = 0.2, ef = -0.3;
    const cplx sigma(0.1, -0.05);
    for (const cplx z : {cplx(0.0, 0.4), cplx(0.7, 0.1), cplx(-0.9, 1.5)}) {
        // No hybridisation: the bare band and no bath for the level.
        cplx df, gc;
        LIB_PAMGLOC(z, ec, 0.0, t, ef, sigma, df, gc);
        EXPECT_NEAR(std::abs(df), 0.0, 1e-15) << z;
        EXPECT_NEAR(std::abs(gc - LIB_SEMIGLOC(z, t, ec, 0.0)), 0.0, 1e-14) << z;
        // With it: the level's Green function is the band average of
        // 1/(a - v^2/(z - ec - e)), a = z - ef - sigma, and the conduction
        // electrons' that of 1/(z - ec - e - v^2/a).
        const double v = 0.35;
        LIB_PAMGLOC(z, ec, v, t, ef, sigma, df, gc);
        const cplx a = z - ef - sigma;
        const int n = 200000;
        cplx gf_sum = 0.0, gc_sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double e = -2 * t + (i + 0.5) * 4 * t / n;
            const double w = std::sqrt(4 * t * t - e * e) / (2 * kPi * t * t) * (4 * t / n);
            gf_sum += w / (a - v * v / (z - ec - e));
            gc_sum += w / (z - ec - e - v * v / a);
        }
        EXPECT_NEAR(std::abs(1.0 / (a - df) - gf_sum), 0.0, 2e-4) << z;
        EXPECT_NEAR(std::abs(gc - gc_sum), 0.0, 2e-4) << z;
    }
}

}  // namespace
}  // namespace models
