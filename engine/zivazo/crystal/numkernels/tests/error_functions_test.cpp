// Reference values: tests/reference/error_functions.py (mpmath, 30 digits).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "numkernels/error_functions.h"

namespace {

using numkernels::cplx;
using numkernels::LIB_ERF;
using numkernels::LIB_ERFC;
using numkernels::LIB_FADDEEVA;
using numkernels::LIB_NORMDIST;

struct FaddeevaCase {
    double x, y, re, im;
};

const FaddeevaCase faddeeva_cases[] = {
    {0.5, 0.5, 0.53315670791217491377, 0.23048823138445840871},
    {1.2, 0.3, 0.27919901804814110714, 0.42566729829387521312},
    {0.0, 2.0, 0.25539567631050574387, 0.0},
    {3.0, 0.0, 0.0001234098040866795495, 0.20115731703760038666},
    {4.0, 1.0, 0.036281456489988641206, 0.13583895100065506606},
    {5.32, 0.1, 0.0021089426045561179347, 0.10799150862162999908},
    {5.34, 0.1, 0.0020922279386088572689, 0.10757173517803526766},
    {1.0, 4.28, 0.12253625413628916884, 0.027300085320708728166},
    {1.0, 4.3, 0.12204076014484173001, 0.027073781073589739243},
    {7.0, 2.0, 0.021853396687438291323, 0.075009635935424815468},
    {0.1, 10.0, 0.056135514562873149612, 0.00055587748921268723779},
    {30.0, 0.5, 0.00031387498369284792189, 0.018811544867725669658},
    {-2.5, 1.5, 0.11123345956255826876, -0.16323674719804184132},
    {-1.0, -0.7, -0.13159168457758695698, -1.4619617977493240872},
    {2.0, -0.3, -0.061872289749043689079, 0.34718816772400709629},
    {0.0, -1.5, 18.653886256262733939, 0.0},
    {0.001, 0.001, 0.99887162233541124713, 0.0011263806715998664529},
    {2.2, 3.7, 0.11256596415041367205, 0.063593029902586011601},
};

TEST(Faddeeva, MatchesHighPrecisionValuesInAllQuadrants) {
    for (const auto& c : faddeeva_cases) {
        const cplx w = LIB_FADDEEVA({c.x, c.y});
        const cplx ref(c.re, c.im);
        EXPECT_LE(std::abs(w - ref), 1e-13 * std::abs(ref)) << "z = (" << c.x << "," << c.y << ")";
    }
}

TEST(Faddeeva, SpecialValuesOnTheAxes) {
    EXPECT_EQ(LIB_FADDEEVA({0.0, 0.0}), cplx(1.0, 0.0));
    // On the imaginary axis w(iy) = exp(y^2) erfc(y), real.
    for (double y : {0.3, 1.0, 2.5, 4.0, 4.29, 6.0}) {
        const cplx w = LIB_FADDEEVA({0.0, y});
        EXPECT_NEAR(w.real(), std::exp(y * y) * std::erfc(y), 1e-9 * w.real()) << y;
        EXPECT_EQ(w.imag(), 0.0) << y;
    }
    // On the real axis the real part is exp(-x^2) exactly.
    for (double x : {0.4, -1.7, 3.0, 6.0}) EXPECT_EQ(LIB_FADDEEVA({x, 0.0}).real(), std::exp(-x * x)) << x;
    // Far out w ~ i / (sqrt(pi) z); a NaN stays a NaN.
    const cplx far = LIB_FADDEEVA({3e200, 1e200});
    const double root_pi = std::sqrt(std::numbers::pi);
    EXPECT_NEAR(far.real(), 1e-201 / root_pi, 1e-215);  // y / (sqrt(pi) |z|^2)
    EXPECT_NEAR(far.imag(), 3e-201 / root_pi, 3e-215);
    EXPECT_TRUE(std::isnan(LIB_FADDEEVA({std::nan(""), 1.0}).real()));
    EXPECT_TRUE(std::isnan(LIB_FADDEEVA({2.0, std::nan("")}).imag()));
}

TEST(Faddeeva, ReflectionIdentitiesHoldOverAGrid) {
    for (double x = -6.0; x <= 6.0; x += 0.7) {
        for (double y = -4.5; y <= 4.5; y += 0.55) {
            const cplx z(x, y);
            const cplx w = LIB_FADDEEVA(z);
            const cplx scale = 1.0 + std::abs(w);
            // w(-z) = 2 exp(-z^2) - w(z)
            const cplx rhs = 2.0 * std::exp(-z * z) - w;
            EXPECT_LE(std::abs(LIB_FADDEEVA(-z) - rhs), 1e-9 * (std::abs(rhs) + std::abs(scale)))
                << x << " " << y;
            // w(-conj z) = conj w(z)
            EXPECT_LE(std::abs(LIB_FADDEEVA(-std::conj(z)) - std::conj(w)), 1e-12 * std::abs(scale))
                << x << " " << y;
        }
    }
}

TEST(Faddeeva, StepAcrossTheMethodBoundariesIsAtRounding) {
    // The strip y < 1, x < 8 is computed through Dawson's integral, the rest
    // from the continued fraction; the two must join to rounding.
    // One unit in the last place either side of the boundary.
    const auto joins = [](cplx a, cplx b) {
        return std::abs(a.real() - b.real()) <= 1e-13 * std::abs(a.real()) &&
               std::abs(a.imag() - b.imag()) <= 1e-13 * std::abs(a.imag());
    };
    for (double x : {0.0, 0.5, 3.0, 7.5, 8.0, 12.0}) {
        const cplx below = LIB_FADDEEVA({x, std::nextafter(1.0, 0.0)});
        const cplx above = LIB_FADDEEVA({x, 1.0});
        EXPECT_TRUE(joins(below, above)) << x << ": " << below << " " << above;
    }
    for (double y : {0.0, 1e-9, 0.5, 0.99}) {
        const cplx left = LIB_FADDEEVA({std::nextafter(8.0, 0.0), y});
        const cplx right = LIB_FADDEEVA({8.0, y});
        EXPECT_TRUE(joins(left, right)) << y << ": " << left << " " << right;
    }
}

// Just off the real axis Re w(x +- i0) = exp(-x^2) (the Voigt profile of zero
// width), exponentially small against Im w; it is what the tetrahedron and
// resolvent sums use.  Below the axis w = 2 exp(-z^2) - w(-z) gives the same.
// (The next term, y / (sqrt(pi) x^2), stays below 1e-14 exp(-x^2) here.)
TEST(Faddeeva, RealPartNextToTheRealAxisIsTheGaussian) {
    for (double x : {0.5, 2.0, 4.5, 5.0, 5.5, 6.0, 7.0, 9.0})
        for (double y : {1e-100, -1e-100}) {
            const cplx w = LIB_FADDEEVA({x, y});
            EXPECT_NEAR(w.real(), std::exp(-x * x), 1e-14 * std::exp(-x * x) + 1e-300) << x << " " << y;
        }
}

// Each part against mpmath relative to itself, over the first quadrant with
// arguments close to both axes and the lower half-plane next to the real axis.
TEST(Faddeeva, EachPartMatchesMpmathOnItsOwnScale) {
    const FaddeevaCase grid[] = {
#include "reference/faddeeva_grid.inc"
    };
    int bad = 0;
    for (const auto& c : grid) {
        const cplx w = LIB_FADDEEVA({c.x, c.y});
        const double tol = c.y >= 0.0 ? 1e-13 : 1e-12;
        const bool re_ok = std::abs(w.real() - c.re) <= tol * std::abs(c.re) + 1e-300;
        const bool im_ok = std::abs(w.imag() - c.im) <= tol * std::abs(c.im) + 1e-300;
        if ((!re_ok || !im_ok) && ++bad <= 10)
            ADD_FAILURE() << "z = (" << c.x << ", " << c.y << "): w = " << w << ", reference ("
                          << c.re << ", " << c.im << ")";
    }
    EXPECT_EQ(bad, 0);
}

struct RealCase {
    double x, erf, erfc, normal;
};

const RealCase real_cases[] = {
    {-7.0, -1.0, 2.0, 1.2798125438858350044e-12},
    {-4.5, -0.99999999980338395585, 1.9999999998033839558, 3.3976731247300604017e-6},
    {-4.0, -0.99999998458274209972, 1.9999999845827420997, 0.000031671241833119921254},
    {-1.3, -0.93400794494065244585, 1.9340079449406524459, 0.096800484585610325542},
    {-0.47, -0.49374505088608211241, 1.4937450508860821124, 0.31917750878255581438},
    {-0.1, -0.1124629160182848984, 1.1124629160182848984, 0.46017216272297101633},
    {0.0, 0.0, 1.0, 0.5},
    {1e-05, 0.000011283791670579000273, 0.999988716208329421, 0.50000398942280394784},
    {0.3, 0.32862675945912741619, 0.67137324054087258381, 0.61791142218895263307},
    {0.47, 0.49374505088608211241, 0.50625494911391788759, 0.68082249121744418562},
    {0.5, 0.52049987781304653768, 0.47950012218695346232, 0.69146246127401310364},
    {1.0, 0.84270079294971486934, 0.15729920705028513066, 0.84134474606854294859},
    {2.5, 0.99959304798255504106, 0.00040695201744495893956, 0.99379033467422386483},
    {4.0, 0.99999998458274209972, 1.5417257900280018852e-8, 0.99996832875816688008},
    {4.01, 0.99999998580306057863, 1.4196939421371051173e-8, 0.99996964062607338178},
    {5.5, 0.99999999999999264215, 7.3578479179743980631e-15, 0.99999998101043753411},
    {6.5, 0.99999999999999999996, 3.8421483271206474699e-20, 0.99999999995983999416},
    {9.0, 1.0, 4.1370317465138102381e-37, 0.99999999999999999989},
    {-9.0, -1.0, 2.0, 1.1285884059538406477e-19},
};

TEST(RealErrorFunctions, MatchHighPrecisionValues) {
    for (const auto& c : real_cases) {
        EXPECT_NEAR(LIB_ERF(c.x), c.erf, 2e-15 * std::max(1e-300, std::abs(c.erf)) + 1e-300) << c.x;
        EXPECT_NEAR(LIB_ERFC(c.x), c.erfc, 1e-14 * c.erfc) << c.x;
        // x / sqrt 2 enters through a 15-digit constant: 2 t^2 1e-15 relative in the tail.
        EXPECT_NEAR(LIB_NORMDIST(c.x), c.normal, 2e-13 * c.normal) << c.x;
    }
}

TEST(RealErrorFunctions, SaturatedValuesAndSymmetry) {
    EXPECT_EQ(LIB_ERF(7.0), 1.0);
    EXPECT_EQ(LIB_ERF(-7.0), -1.0);
    EXPECT_EQ(LIB_ERFC(-7.0), 2.0);
    EXPECT_EQ(LIB_NORMDIST(9.0), 1.0);
    EXPECT_LT(LIB_NORMDIST(-9.0), 1e-18);
    EXPECT_EQ(LIB_ERFC(30.0), 0.0);
    for (double x : {0.2, 0.47, 0.9, 3.3, 4.0, 4.7, 5.9}) {
        EXPECT_EQ(LIB_ERF(-x), -LIB_ERF(x)) << x;
        EXPECT_NEAR(LIB_ERFC(-x), 2.0 - LIB_ERFC(x), 1e-15) << x;
    }
}

TEST(RealErrorFunctions, ContinuousAtTheBreaks) {
    for (double t : {0.47, 4.0}) {
        for (double s : {1.0, -1.0}) {
            const double lo = s * std::nextafter(t, 0.0);
            const double hi = s * std::nextafter(t, 10.0);
            EXPECT_NEAR(LIB_ERF(lo), LIB_ERF(hi), 1e-15) << s * t;
            EXPECT_NEAR(LIB_ERFC(lo), LIB_ERFC(hi), 1e-15 * (1.0 + LIB_ERFC(hi))) << s * t;
        }
        const double x = t * std::sqrt(2.0);
        EXPECT_NEAR(LIB_NORMDIST(x * (1 - 1e-15)), LIB_NORMDIST(x * (1 + 1e-15)), 1e-15);
    }
}

}  // namespace
