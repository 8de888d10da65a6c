// Reference values: tests/reference/erf_sums.py (direct quadrature of the
// outer and inner integrals in mpmath, 30 digits).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>
#include <vector>

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "numkernels/erf_sums.h"
#include "numkernels/error_functions.h"

namespace {

using numkernels::cplx;
using numkernels::ERFLL;
using numkernels::ERFLL_W;
using numkernels::SERFL2;
using numkernels::SERFL2_PWCUT;

// Square root of pi to 14 digits. The cut costs about 1e-14 relative, well below the 1e-9
// tolerances used with it. The literal 0.88622692545275 further down is half of it.
constexpr double c_one = 1.7724538509055;
constexpr cplx I(0.0, 1.0);

// One reference point: the arguments a and r, z split into its real and imaginary parts, and the
// expected values. Slot i holds order i - 1, the same layout the tested functions write, so a
// largest order of 4 takes six slots.
struct IntegralCase {
    double a, r, zr, zi;
    cplx v[6];  // l = -1..4
};

// Every row has r > 0. The values run from about 0.06 to 2e6, growing steeply with the order at
// small r, which is why they are compared by relative error.
const IntegralCase outer_cases[] = {
    {1.3, 0.8, -0.48999999999999999, 0.0, {{0.30719353512554336, 0.0}, {0.47369513246065795, 0.0}, {0.84052750854647432, 0.0}, {1.7983793940446228, 0.0}, {4.8140479804385089, 0.0}, {16.299485793599795, 0.0}}},
    {1.1, 1.7, -0.29999999999999999, 0.20000000000000001, {{0.1166497448280121, -0.00076228787600655872}, {0.14233711129437253, -0.0010615210193345188}, {0.17969270274602038, -0.0015437236260022704}, {0.23687201173462923, -0.0023629732077603647}, {0.32979330737139426, -0.0038400974186880253}, {0.49153852891606328, -0.0066844650705872599}}},
    {0.9, 1.3, 0.69999999999999996, 0.10000000000000001, {{0.17140653686597146, -0.0013136167332834989}, {0.24576949630104674, -0.0022953091708677697}, {0.39141787416231902, -0.0044957072927132806}, {0.71879437533900131, -0.010105295558812152}, {1.5795760039833314, -0.026570781428025705}, {4.253713960852995, -0.082547668723049482}}},
    {1.0, 1.0, -0.999, 0.050000000000000003, {{0.26062157204214076, -0.00097586816096204979}, {0.41527485795894701, -0.0019331941406429663}, {0.77271546824498613, -0.0044680897940485147}, {1.7627639332159682, -0.012375885652185191}, {5.0998396701116801, -0.041714562909588921}, {18.789534439140916, -0.17112639679039408}}},
    {1.2, 2.5, -2.0, 0.0, {{0.059519984986866178, 0.0}, {0.06546295460439397, 0.0}, {0.072599793195107824, 0.0}, {0.081292209151514701, 0.0}, {0.092048753822762925, 0.0}, {0.10559967776562369, 0.0}}},
    {0.7, 0.6, 2.5, -0.40000000000000002, {{0.20751057939080965, 0.01609854674385841}, {0.45465447621417571, 0.050797825498963962}, {1.7537412638117354, 0.26765391123392606}, {13.550615469455662, 2.4346618473957704}, {181.03741807901178, 34.598445033548397}, {3493.1981020912101, 684.54962197300558}}},
    {0.8, 0.3, -0.20000000000000001, -0.29999999999999999, {{0.55706348902622873, 0.035707589200407755}, {2.4292813746637762, 0.22013315145951856}, {28.714874814281932, 3.0926581381302478}, {757.57470442937227, 85.778932651849963}, {32920.446003346078, 3785.6592003292529}, {2001234.2763337616, 231689.00982536679}}},
};

// The two rows with a = r = 1 differ only in Re z, -0.999 against -1.001, and so fall on either
// side of the switch between methods. Their references differ by under 0.2 percent. The two rows
// with r = 0 are possible here because the inner integrals stay finite at the origin.
const IntegralCase inner_cases[] = {
    {1.3, 0.8, -0.48999999999999999, 0.0, {{7.4440526064353724, 0.0}, {1.5329144456061468, 0.0}, {0.60654670640554786, 0.0}, {0.34294903907689716, 0.0}, {0.23237635107454764, 0.0}, {0.17397925377529076, 0.0}}},
    {1.1, 1.7, -0.29999999999999999, 0.20000000000000001, {{40.181707064313163, 24.62406151388326}, {6.5285286638274833, 1.7363217979235849}, {1.7794015306433814, 0.20991294723363127}, {0.7422322623416815, 0.04367261318866733}, {0.40737459689645333, 0.013916233576911201}, {0.26412590424045934, 0.005931837637133839}}},
    {1.0, 1.0, -0.999, 0.050000000000000003, {{2.0132263196693441, 0.086305300051316397}, {0.72250284571384319, 0.016161488556071203}, {0.36513351244498174, 0.0044701639699850694}, {0.22834737299145583, 0.0017102921504333467}, {0.16211640426139858, 0.00082798492202486589}, {0.12445854997139155, 0.00047075052926456091}}},
    {1.0, 1.0, -1.0009999999999999, 0.050000000000000003, {{2.0097932215970892, 0.08600799093461732}, {0.72185818151880061, 0.016126482286201476}, {0.36495494435075454, 0.0044643256045251036}, {0.22827900747978916, 0.001708913329924566}, {0.16208329759330578, 0.00082754400295939006}, {0.1244397246150115, 0.00047057197767412315}}},
    {1.2, 2.5, -2.0, 0.0, {{603.06446099328674, 0.0}, {118.39927505816327, 0.0}, {29.777446646490817, 0.0}, {9.4641143738813126, 0.0}, {3.7110752368223872, 0.0}, {1.7416571281269667, 0.0}}},
    {0.8, 0.3, -0.20000000000000001, -0.29999999999999999, {{1.0977187412233658, -0.85393832224668411}, {0.45585945983001261, -0.12723526970678206}, {0.23888721721119787, -0.029386307149306712}, {0.15373661952743144, -0.010393849322444783}, {0.11195000924067309, -0.0049623747433036999}, {0.087738454173791322, -0.002852794774445773}}},
    {1.1, 0.0, -0.5, 0.29999999999999999, {{1.8692437450424652, 0.69315685704485272}, {0.62786407866335206, 0.088510204541451713}, {0.31976789246637588, 0.019849052524556438}, {0.20629432545532608, 0.0071079207832755807}, {0.15092800832569978, 0.0034435854335867775}, {0.11870995960546713, 0.0019998443425581514}}},
    {0.9, 0.0, -2.0, 0.0, {{0.50160127565764958, 0.0}, {0.28073916585475366, 0.0}, {0.18446947907211784, 0.0}, {0.1344519804760203, 0.0}, {0.10485855723526979, 0.0}, {0.085616110118618693, 0.0}}},
};

// Relative to the reference, which must not be zero. A NaN result also fails the EXPECT_LT checks,
// since no comparison with NaN holds.
double rel(cplx got, cplx want) { return std::abs(got - want) / std::abs(want); }

TEST(Erfll, OuterIntegralsMatchQuadrature) {
    // Closed form (real negative z), series (any other z), both signs of Re z;
    // the Faddeeva form must agree with both.
    for (const auto& c : outer_cases) {
        std::vector<cplx> y(6);
        ERFLL(y, 4, c.a, c.r, {c.zr, c.zi});
        std::vector<cplx> yw(6);
        ERFLL_W(yw, 4, c.a, c.r, {c.zr, c.zi});
        for (int i = 0; i < 6; ++i) {
            EXPECT_LT(rel(y[i], c.v[i]), 1e-9) << "ERFLL a=" << c.a << " z=" << c.zr << " l=" << i - 1;
            // The Faddeeva form is held to a bound ten times looser than the one for ERFLL.
            EXPECT_LT(rel(yw[i], c.v[i]), 1e-8) << "ERFLL_W a=" << c.a << " z=" << c.zr << " l=" << i - 1;
        }
    }
}

TEST(Erfll, ZeroEnergyClosedForms) {
    const double a = 1.2, r = 0.9;
    std::vector<cplx> y(3);
    ERFLL(y, 1, a, r, 0.0);
    // The scaled complement exp(x^2) erfc(x) at x = a r = 1.08, the one special function that both
    // orders need at z = 0.
    const double e = std::exp(a * a * r * r) * std::erfc(a * r);
    EXPECT_NEAR(y[1].real(), 0.88622692545275 * e / r, 1e-14);
    EXPECT_NEAR(y[0].real(), a * (1.0 - c_one * a * r * e), 1e-14);
    EXPECT_EQ(y[0].imag(), 0.0);
}

TEST(Erfll, UnderflowGivesZerosAndLmaxZeroWritesTwoValues) {
    const cplx sentinel(7.0, 7.0);
    // The first z is not real and takes the series, the second is real and negative and takes the
    // closed form, so both branches meet the underflow.
    for (cplx z : {cplx(0.3, 0.1), cplx(-0.5, 0.0)}) {
        // Orders -1 to 2 fill four slots; the fifth is a guard that must keep its sentinel.
        std::vector<cplx> y(5, sentinel);
        ERFLL(y, 2, 10.0, 3.0, z);  // erfc(30) underflows to 0, exp(900) overflows
        // Infinity times zero would give NaN, so exact zeros show that the underflow is caught
        // before such a product reaches the output.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], cplx(0.0, 0.0)) << z;
        EXPECT_EQ(y[4], sentinel);
    }
    std::vector<cplx> y(4, sentinel);
    ERFLL(y, 0, 1.3, 0.8, -0.49);
    // Same arguments as the first outer reference row, so its value for l = -1 applies.
    EXPECT_NEAR(y[0].real(), 0.30719353512554336, 1e-9);
    EXPECT_EQ(y[2], sentinel);
    // Order 3 needs five slots and y has four, so the call must refuse instead of writing past the
    // end.
    EXPECT_THROW(ERFLL(y, 3, 1.3, 0.8, -0.49), std::invalid_argument);
}

TEST(Serfl2, InnerIntegralsMatchQuadrature) {
    // Sweep regime (q <= 1, on both sides of the switch at q = 1), upward
    // regime (a = 1.2, r = 2.5, z = -2) and the origin regime (r = 0).
    for (const auto& c : inner_cases) {
        std::vector<cplx> j(6);
        SERFL2(j, 4, c.a, c.r, {c.zr, c.zi});
        for (int i = 0; i < 6; ++i)
            EXPECT_LT(rel(j[i], c.v[i]), 1e-9) << "a=" << c.a << " r=" << c.r << " z=" << c.zr << " l=" << i - 1;
    }
}

TEST(Serfl2, InnerPlusOuterIsTheFullIntegral) {
    // For Re z < 0: Y(0) + J(0) = sqrt(pi) E Lambda exp(i s r) / (2r) with
    // s = i sqrt(-z), the root of z with positive imaginary part (the
    // principal root only when Im z >= 0).
    for (auto [a, r, z] : {std::tuple{1.3, 0.8, cplx(-0.49, 0.0)}, std::tuple{0.8, 1.9, cplx(-1.5, 0.4)},
                           std::tuple{1.5, 0.4, cplx(-0.1, -0.6)}}) {
        std::vector<cplx> y(3), j(3);
        ERFLL(y, 1, a, r, z);
        SERFL2(j, 1, a, r, z);
        // The square root of -z has a positive real part for these z, so the exponential decays
        // with r. For z = -0.49 the root is 0.7, s is 0.7i, and at r = 0.8 the exponent is -0.56.
        const cplx full = c_one * std::exp(a * a * r * r) * std::exp(-z / (4 * a * a)) *
                          std::exp(I * (I * std::sqrt(-z)) * r) / (2.0 * r);
        // Index 1 is order 0 in both arrays. The identity ties two separately computed functions
        // together without using the reference tables.
        EXPECT_LT(rel(y[1] + j[1], full), 1e-9) << z;
    }
}

TEST(Serfl2, StandingWaveFormForPositiveRealPart) {
    // Re z >= 0: J(0) = sqrt(pi) E L cos(kr)/(2r) - Y(0),
    //            J(-1) = -sqrt(pi) a^2 E L sin(kr)/k - Y(-1).
    for (auto [a, r, z] : {std::tuple{0.9, 1.3, cplx(0.7, 0.1)}, std::tuple{1.1, 0.5, cplx(2.0, 0.0)},
                           std::tuple{0.7, 0.6, cplx(2.5, -0.4)}}) {
        std::vector<cplx> y(2), j(2);
        ERFLL(y, 0, a, r, z);
        SERFL2(j, 0, a, r, z);
        // Either root would do: cos(kr) and sin(kr) / k are both even in k.
        const cplx k = std::sqrt(z);
        const cplx el = std::exp(a * a * r * r) * std::exp(-z / (4 * a * a));
        EXPECT_LT(rel(j[1], c_one * el * std::cos(k * r) / (2 * r) - y[1]), 1e-9) << z;
        EXPECT_LT(rel(j[0], -c_one * a * a * el * std::sin(k * r) / k - y[0]), 1e-9) << z;
    }
}

TEST(Serfl2, ZeroEnergyRegime) {
    const double a = 1.1, r = 0.7;
    std::vector<cplx> j(4);
    // Order 2 is requested so that j[3] exists; the check of j[2] below needs it.
    SERFL2(j, 2, a, r, 0.0);
    EXPECT_NEAR(j[0].real(), -a * (1.0 + c_one * std::exp(a * a * r * r) * a * r * std::erf(a * r)), 1e-13);
    // Orders 0 and 1 are checked through the recursion that gives each order from the next one up,
    // with divisor 2l + 1: 1 here and 3 on the next line.
    EXPECT_NEAR(j[1].real(), a * (1.0 + 2.0 * a * r * r * j[2].real()), 1e-13);
    EXPECT_NEAR(j[2].real(), a * (1.0 + 2.0 * a * r * r * j[3].real()) / 3.0, 1e-13);
    for (const auto& v : j) EXPECT_EQ(v.imag(), 0.0);
}

TEST(Serfl2, ClosedFormAtTheOrigin) {
    // r = 0: J(0) = a - i c k w(-k/(2a)), plus i c Lambda k for Re z >= 0.
    const double a = 0.9;
    for (cplx z : {cplx(-0.6, 0.2), cplx(0.8, 0.3)}) {
        std::vector<cplx> j(2);
        SERFL2(j, 0, a, 0.0, z);
        // For Re z < 0 the root is negated, which puts -k / (2a) in the upper half plane, where
        // the Faddeeva function stays bounded. With z = -0.6 + 0.2i the principal root has a
        // positive imaginary part, and so does the argument.
        const cplx k = z.real() >= 0 ? std::sqrt(z) : -std::sqrt(z);
        cplx want = a - I * 0.88622692545275 * k * numkernels::LIB_FADDEEVA(-k / (2 * a));
        // With x = k / (2a), w(x) + w(-x) = 2 exp(-x^2). Adding this term therefore replaces w(-x)
        // by half of w(-x) - w(x), and the result no longer depends on the sign chosen for the
        // root.
        if (z.real() >= 0) want += I * 0.88622692545275 * std::exp(-z / (4 * a * a)) * k;
        EXPECT_LT(rel(j[1], want), 1e-14) << z;
    }
}

TEST(Serfl2, RefusesMoreOrdersThanItsWorkArrays) {
    // Sized for order 1001 plus the two extra slots, so the output is long enough and the order
    // alone causes the stop.
    std::vector<cplx> j(1003);
    engine::testing::CapturedOutput log;
    EXPECT_THROW(SERFL2(j, 1001, 1.0, 1.0, -0.5), engine::RunStop);
    // The first 22 characters are exactly this text; whatever follows is left open.
    EXPECT_EQ(log.str().substr(0, 22), "Terminated in <SERFL2>");
}

TEST(Serfl2Pwcut, AddsThePlaneWaveTail) {
    // Tail for orders 0 to 2. Entry l belongs to output slot l + 1, because slot 0 holds order -1.
    const cplx tail[] = {
    {0.18045343696275005, 0.0029398053667565818},
    {0.22684824322232743, 0.0028155124815806323},
    {0.17675787318328298, 0.0016336275724358786},
    };
    const double a = 1.3, r = 0.8, pcut = 2.0;
    const cplx z(-0.49, 0.1);
    std::vector<cplx> plain(4), cut(4);
    SERFL2(plain, 2, a, r, z);
    SERFL2_PWCUT(cut, 2, a, r, z, pcut);
    // The tail starts at order 0, so the slot for order -1 must come through bit for bit.
    EXPECT_EQ(cut[0], plain[0]);
    // The sum stops when one step changes it by 1e-12 relative; where a step
    // lands near a zero of j_l that comes early, so the full tail is met to
    // a few 1e-9 only.
    for (int l = 0; l <= 2; ++l)
        EXPECT_LT(std::abs(cut[l + 1] - plain[l + 1] - tail[l]), 1e-8 * std::abs(tail[l])) << l;

    // Above p = 1000 nothing is added, also at r = 0 and z = 0.
    for (double rr : {0.8, 0.0}) {
        for (cplx zz : {z, cplx(0.0, 0.0)}) {
            SERFL2(plain, 2, a, rr, zz);
            SERFL2_PWCUT(cut, 2, a, rr, zz, 1000.5);
            // Exact equality is meant: with no tail to add, the cut version must return just what
            // SERFL2 gives.
            for (int i = 0; i < 4; ++i) EXPECT_EQ(cut[i], plain[i]);
        }
    }
}

// Orders 21 to 26 are computed after a warning on every Bessel call; 27 stops.
TEST(Serfl2Pwcut, OrdersAbove20WarnAndGoOn) {
    struct Case {
        int l;
        cplx tail;  // reference/erf_sums.py
    };
    // The two ends of the range that warns but still computes.
    const Case cases[] = {
        {21, {13.810009772248226, 0.02903689309138349}},
        {26, {1.5661656478302455, 0.0018786219248862027}},
    };
    const double a = 3.0, r = 2.0, pcut = 2.0;
    const cplx z(-0.49, 0.1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.l);
        std::vector<cplx> plain(c.l + 2), cut(c.l + 2);
        SERFL2(plain, c.l, a, r, z);
        // Capture starts after the plain call, so the log holds only what SERFL2_PWCUT prints.
        engine::testing::CapturedOutput log;
        SERFL2_PWCUT(cut, c.l, a, r, z, pcut);
        const std::string text = log.str();
        const std::string line = " LMAX EXCEEDED 20 IN BESSR FUNCTION\n";
        ASSERT_FALSE(text.empty());
        // The number of Bessel calls is not fixed here. The log must be a whole number of copies
        // of the line, and the loop below then compares each copy, so any other output fails.
        ASSERT_EQ(text.size() % line.size(), 0u) << text.substr(0, 200);
        for (std::size_t at = 0; at < text.size(); at += line.size()) ASSERT_EQ(text.substr(at, line.size()), line);
        EXPECT_LT(std::abs(cut[c.l + 1] - plain[c.l + 1] - c.tail), 1e-8 * std::abs(c.tail));
    }
    // Order 27 needs 29 slots, so here too the order and not the array size ends the call.
    std::vector<cplx> hl(29);
    engine::testing::CapturedOutput log;
    // Caught by hand because the message is checked as well as the type. If the call returns
    // normally, FAIL ends the test.
    try {
        SERFL2_PWCUT(hl, 27, a, r, z, pcut);
        FAIL() << "no stop";
    } catch (const engine::RunStop& stop) {
        EXPECT_STREQ(stop.what(), "<LIB_BESSR> LMAX>26 DOES NOT WORK");
    }
}

}  // namespace
