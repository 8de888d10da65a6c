// Spherical Bessel, Neumann and Hankel functions against mpmath values and
// the Wronskian identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernels/specfun.h"

using namespace kernels;

namespace {

// Rows are written as l, x, j, both in the list below and in the grid that a later test includes,
// so the field order has to stay.
struct BesselCase {
    int l;
    double x;
    double j;
};

// From tests/reference/specfun_reference.py (mpmath, 30 digits).
const BesselCase bessel_cases[] = {
    {0, 1e-6, 0.99999999999983333},
    {0, 0.001, 0.99999983333334167},
    {0, 0.5, 0.958851077208406},
    {0, 1, 0.84147098480789651},
    {0, 2.5, 0.2393888576415826},
    {0, 7.3, 0.1164981672093924},
    {0, 9.99, -0.053613947408837953},
    {0, 10, -0.054402111088936981},
    {0, 10.01, -0.05518326528538551},
    {0, 12, -0.044714409833369581},
    {0, 25, -0.0052940700039109212},
    {0, 60, -0.0050801770183702784},
    {1, 1e-6, 3.333333333333e-7},
    {1, 0.001, 0.00033333330000000119},
    {1, 0.5, 0.16253703063606657},
    {1, 1, 0.30116867893975679},
    {1, 2.5, 0.41621298927540652},
    {1, 7.3, -0.056106760297494903},
    {1, 9.99, 0.079164739627621076},
    {1, 10, 0.078466941798751547},
    {1, 10.01, 0.077762856156349969},
    {1, 12, -0.07404736404715514},
    {1, 25, -0.039859875274695381},
    {1, 60, 0.0157888800566131},
    {2, 1e-6, 6.6666666666661905e-14},
    {2, 0.001, 6.6666661904762037e-8},
    {2, 0.5, 0.016371106607993413},
    {2, 1, 0.062035052011373861},
    {2, 2.5, 0.26006672948890523},
    {2, 7.3, -0.1395557399343903},
    {2, 9.99, 0.077387142492207645},
    {2, 10, 0.077942193628562445},
    {2, 10.01, 0.078488816580994891},
    {2, 12, 0.026202568821580796},
    {2, 25, 0.00051088497094747546},
    {2, 60, 0.0058696210212009334},
    {4, 1e-6, 1.0582010582010101e-27},
    {4, 0.001, 1.058201010101011e-15},
    {4, 0.5, 6.5389606152389709e-5},
    {4, 1, 0.0010110158084137527},
    {4, 2.5, 0.030910585677825799},
    {4, 7.3, 0.1016988165622441},
    {4, 9.99, -0.10571817878307583},
    {4, 10, -0.10558928511769167},
    {4, 10.01, -0.10545221033549834},
    {4, 12, 0.023360406794505035},
    {4, 25, 0.01067848966434029},
    {4, 60, -0.0076545912678774527},
    {7, 1e-6, 4.9333382666714549e-49},
    {7, 0.001, 4.9333381215734176e-28},
    {7, 0.5, 3.8259240690038474e-9},
    {7, 1, 4.7901341987394886e-7},
    {7, 2.5, 0.00025009005769017174},
    {7, 7.3, 0.096425302745203515},
    {7, 9.99, 0.1138462723958052},
    {7, 10, 0.11338623065577474},
    {7, 10.01, 0.11292212409786996},
    {7, 12, -0.024838740722100813},
    {7, 25, 0.022301229641816942},
    {7, 60, -0.011930930243227292},
    {12, 1e-6, 1.2648855557490936e-85},
    {12, 0.001, 1.2648855323253107e-49},
    {12, 0.5, 3.0738335149913968e-17},
    {12, 1, 1.2416625969871055e-13},
    {12, 2.5, 6.7121728990662084e-9},
    {12, 7.3, 0.0010407741190820147},
    {12, 9.99, 0.017084413556814885},
    {12, 10, 0.017215999744992806},
    {12, 10.01, 0.017348286154644663},
    {12, 12, 0.056404319038810886},
    {12, 25, 0.0037604960713693655},
    {12, 60, -0.016836243262128337},
    {20, 1e-6, 7.6259790048920539e-146},
    {20, 0.001, 7.6259789162179686e-86},
    {20, 0.5, 7.2515880810153971e-32},
    {20, 1, 7.537795722236873e-26},
    {20, 2.5, 6.4488532759578935e-18},
    {20, 7.3, 7.5127541269070165e-9},
    {20, 9.99, 2.2682087237339612e-6},
    {20, 10, 2.3083719613194687e-6},
    {20, 10.01, 2.3491929079394899e-6},
    {20, 12, 5.1133865742664193e-5},
    {20, 25, 0.028500071484154682},
    {20, 60, 0.01111245896402327},
};

// One row serves both scaled routines. The divisor (2l-1)!! is 1 for l = 0 and l = 1, 3 for l = 2
// and 945 for l = 5, so rows of the first two orders hold the plain functions.
struct ScaledCase {
    int l;
    double x;
    double neumann;  // n_l(x)/(2l-1)!!, n_0 = cos x / x
    double hankel;   // k_l(x)/(2l-1)!!, k_0 = exp(-x)/x
};

// From tests/reference/specfun_reference.py (mpmath, 30 digits).
const ScaledCase scaled_cases[] = {
    {0, 0.05, 19.975005207899325, 19.02458849001428},
    {0, 0.7, 1.0926316961206978, 0.70940757684487074},
    {0, 3.14159265358979312, -0.31830988618379068, 0.01375541740409698},
    {0, 8.5, -0.070824929727626308, 2.3937455177722844e-5},
    {0, 30, 0.0051417149962528017, 3.1192076562800582e-15},
    {1, 0.05, 400.49968754340007, 399.51635829029988},
    {1, 0.7, 2.4812134047976983, 1.7228469723375432},
    {1, 3.14159265358979312, -0.10132118364233774, 0.018133902752405623},
    {1, 8.5, 0.085607315634807527, 2.6753626375102002e-5},
    {1, 30, -0.032762996969886966, 3.2231812448227268e-15},
    {2, 0.05, 8003.3354157987015, 7996.6686953026691},
    {2, 0.7, 3.1803800129088602, 2.6976791527638282},
    {2, 3.14159265358979312, 0.073851760961397414, 0.010357339655885156},
    {2, 8.5, 0.033679758807421419, 1.1126637181801968e-5},
    {2, 30, -0.0028060048977471661, 1.1471752602541103e-15},
    {5, 0.05, 64008889.682605827, 63991111.904695774},
    {5, 0.7, 8.7353616134619084, 8.2724590813003676},
    {5, 3.14159265358979312, 0.0019142245503362689, 0.00062224569356002641},
    {5, 8.5, -0.00010966345559627735, 1.2929324168395921e-7},
    {5, 30, -2.8189831213301584e-5, 5.391534847010546e-18},
    {10, 0.05, 204813474179580.32, 204786526811131.75},
    {10, 0.7, 51.230185737673239, 49.925874977195567},
    {10, 3.14159265358979312, 4.4254612787229113e-6, 2.6314959549111118e-6},
    {10, 8.5, 5.7201144765595582e-10, 1.0517380888590661e-11},
    {10, 30, -4.7683220826499778e-11, 2.8457937214736999e-23},
    {20, 0.05, 2.0972192175456823e+27, 2.0970847847251424e+27},
    {20, 0.7, 1801.6477487259314, 1779.153267193013},
    {20, 3.14159265358979312, 4.1209295776999163e-11, 3.1995290865279987e-11},
    {20, 8.5, 7.8586655844458928e-20, 1.2284265022831583e-20},
    {20, 30, 1.1280343399695059e-25, 7.6582076274008645e-36},
};

// The tolerance is purely relative, because the references go down to 7.6e-146, where a fixed
// tolerance would accept 0 as correct. A reference of exactly 0 would give tolerance 0 and so
// demand equality.
double bessel_tolerance(double value) { return 1e-13 * std::abs(value); }

// Multiplies n, n-2, ... down to 3, so dfact(5) = 5 * 3 = 15. The Wronskian test passes 2l-1,
// which is -1 at l = 0; the loop then does not run and the result is 1, as the scaling needs.
double dfact(int n) {  // n!! for odd n, 1 for n <= 1
    double r = 1.0;
    for (int k = n; k > 1; k -= 2) r *= k;
    return r;
}

}  // namespace

TEST(SphBes, MatchesReferenceValues) {
    for (const auto& c : bessel_cases) {
        // Neither start value can pass the checks below, so a call that leaves an output unwritten
        // is caught.
        double j = -99.0;
        int flag = -1;
        LIB_SPHBES(c.l, c.x, j, flag);
        // A wrong flag ends the test at once, since j has no meaning after a refused call.
        ASSERT_EQ(flag, 0) << "l=" << c.l << " x=" << c.x;
        EXPECT_NEAR(j, c.j, bessel_tolerance(c.j)) << "l=" << c.l << " x=" << c.x;
    }
}

// The whole range of orders and arguments, with the turning points l = x
// where upward and downward recurrence hand over, against mpmath.  Where j_l
// oscillates (x > l) the error is measured against the amplitude 1/x rather
// than the value, which may sit next to a zero.
TEST(SphBes, GridOfOrdersAndArgumentsMatchesMpmath) {
    // The included rows are plain initialisers for BesselCase, so they depend on its field order
    // l, x, j.
    const BesselCase grid[] = {
#include "reference/sphbes_grid.inc"
    };
    int bad = 0;
    double worst = 0.0;
    for (const auto& c : grid) {
        double j = 0.0;
        int flag = 1;
        LIB_SPHBES(c.l, c.x, j, flag);
        ASSERT_EQ(flag, 0);
        // At l = 0, x = 10 the value is -0.054 but the scale is 1/x = 0.1, so an absolute error of
        // 1e-14 is allowed. At l = 20, x = 1 the scale is the tiny value 7.5e-26 itself, which
        // keeps the check strict where j_l decays. For x <= l the reference must be non-zero, or
        // the division below breaks down.
        const double scale = c.x > c.l ? std::max(std::abs(c.j), 1.0 / c.x) : std::abs(c.j);
        const double error = std::abs(j - c.j) / scale;
        worst = std::max(worst, error);
        // The count goes up only when the error is too large, because && skips ++bad otherwise.
        // Every such row is counted but just the first ten are printed, which keeps the log
        // readable if a whole region goes wrong.
        if (error > 1e-13 && ++bad <= 10) ADD_FAILURE() << "l=" << c.l << " x=" << c.x << " j=" << j << " reference " << c.j;
    }
    // Reports the total and the largest error, including rows past the ten that were printed.
    EXPECT_EQ(bad, 0) << "worst relative error " << worst;
}

TEST(SphBes, ExactlyOneIsEvaluatedAtOne) {
    // The argument is used as given, never nudged away from 1.
    double j = 0.0;
    // Starting from 1 means the routine has to write 0 itself for the flag check to pass.
    int flag = 1;
    const double x = 1.0;
    LIB_SPHBES(4, x, j, flag);
    EXPECT_EQ(flag, 0);
    // Moving the argument by 1e-6 changes j_4 by about 4e-9, far more than the tolerance of 1e-17,
    // so a shifted argument cannot slip through.
    EXPECT_NEAR(j, 0.0010110158084137527, 1e-17);  // mpmath; j_4(1.000001) is 0.0010110198
}

// At x = 0 the limits are j_0 = 1 and j_l = 0 for l > 0. They are compared exactly, and a
// recurrence that divides by x would yield an infinity or NaN here instead.
TEST(SphBes, ZeroArgument) {
    for (int l = 0; l <= 20; ++l) {
        double j = -1.0;
        int flag = 1;
        LIB_SPHBES(l, 0.0, j, flag);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(j, l == 0 ? 1.0 : 0.0) << l;
    }
}

// An order is rounded before its range is checked: 20.4 becomes 20 and is accepted, 20.5 becomes
// 21 and is refused, -0.4 becomes 0 and -0.5 becomes -1.
TEST(SphBes, RealOrdersRoundHalfAwayFromZeroAndBadInputIsRefused) {
    struct Case {
        double l, x;
        int flag;        // expected flag
        int as_integer;  // the order it must equal when accepted
    };
    // The value 3e9 does not fit a 32-bit int, so the range has to be tested before the order is
    // converted. The argument -1e-300 shows that a negative x is refused however small it is.
    const Case cases[] = {
        {2.5, 0.8, 0, 3},   {2.4999, 0.8, 0, 2}, {-0.4, 0.8, 0, 0},        {20.4, 3.0, 0, 20},
        {20.5, 3.0, 1, 0},  {-0.5, 0.8, 1, 0},   {21.0, 3.0, 1, 0},        {2.0, -1.0, 1, 0},
        {2.0, -1e-300, 1, 0}, {std::nan(""), 1.0, 1, 0}, {1.0, std::nan(""), 1, 0}, {3e9, 1.0, 1, 0},
    };
    for (const auto& c : cases) {
        double got = -99.0;
        int flag = -1;
        LIB_SPHBES(c.l, c.x, got, flag);
        EXPECT_EQ(flag, c.flag) << "l=" << c.l << " x=" << c.x;
        if (c.flag == 1) {
            EXPECT_EQ(got, -99.0) << "a refused call leaves the result alone";
            continue;
        }
        double want = 0.0;
        int want_flag = 1;
        LIB_SPHBES(c.as_integer, c.x, want, want_flag);
        // Exact equality is right here: once 2.5 has been rounded to 3 both calls have the same
        // inputs, so they must give the same bits.
        EXPECT_EQ(got, want) << "l=" << c.l;
    }
}

// The step 0.0625 is 1/16, exact in binary, so x gathers no rounding error in the loop and lands
// exactly on 1 and 10. A step such as 0.1 would miss them.
TEST(SphBes, WronskianWithNeumannHoldsOverTheWholeRange) {
    // j_l n_(l-1) - j_(l-1) n_l = -1/x^2 with n_0 = +cos x / x; the Neumann
    // routine returns n_l/(2l-1)!!.  A dense grid crosses x = 1 and x = 10.
    for (double x = 0.5; x <= 30.0; x += 0.0625) {
        // Both arrays are filled for orders 0 to 20 before the second loop runs, because each
        // identity joins orders l and l-1.
        double j[21], n[21];
        for (int l = 0; l <= 20; ++l) {
            int f1 = 1, f2 = 1;
            LIB_SPHBES(l, x, j[l], f1);
            LIB_NEUMANS(l, x, n[l], f2);
            ASSERT_EQ(f1 + f2, 0);
            // Takes out the scaling before the identity is formed, since neighbouring orders have
            // different divisors. The largest factor, 39!! at l = 20, is about 3.2e23 and well
            // within a double.
            n[l] *= dfact(2 * l - 1);
        }
        for (int l = 1; l <= 20; ++l) {
            const double w = j[l] * n[l - 1] - j[l - 1] * n[l];
            // Multiplying by x^2 turns the right-hand side into -1 for each x, so one tolerance
            // suits the whole grid.
            EXPECT_NEAR(w * x * x, -1.0, 1e-6) << "l=" << l << " x=" << x;
        }
    }
}

TEST(NeumannAndHankel, MatchReferenceValues) {
    for (const auto& c : scaled_cases) {
        double n = 0.0, k = 0.0;
        int fn = 1, fk = 1;
        LIB_NEUMANS(c.l, c.x, n, fn);
        LIB_HANKELS(c.l, c.x, k, fk);
        ASSERT_EQ(fn + fk, 0);
        // The references run from about 2e27 down to 8e-36, so each one is judged relative to its
        // own size.
        EXPECT_NEAR(n, c.neumann, 1e-13 * std::abs(c.neumann)) << "l=" << c.l << " x=" << c.x;
        EXPECT_NEAR(k, c.hankel, 1e-13 * std::abs(c.hankel)) << "l=" << c.l << " x=" << c.x;
    }
}

// Unlike LIB_SPHBES, these two routines refuse x = 0, because both functions diverge there.
TEST(NeumannAndHankel, RefuseOrdersOutOfRangeAndNonPositiveArguments) {
    struct Case {
        double l, x;
    };
    const Case refused[] = {{0.0, 0.0}, {1.0, -0.5}, {21.0, 1.0}, {-1.0, 1.0}, {2.0, std::nan("")}};
    for (const auto& c : refused) {
        double n = -99.0, k = -99.0;
        // The flags start at 0, so a refusal has to be written by the routine; the -99 values show
        // that it leaves the results alone.
        int fn = 0, fk = 0;
        LIB_NEUMANS(c.l, c.x, n, fn);
        LIB_HANKELS(c.l, c.x, k, fk);
        EXPECT_EQ(fn, 1) << c.l << " " << c.x;
        EXPECT_EQ(fk, 1) << c.l << " " << c.x;
        EXPECT_EQ(n, -99.0);
        EXPECT_EQ(k, -99.0);
    }
    double n = 0.0;
    int flag = 1;
    LIB_NEUMANS(20.4, 2.0, n, flag);  // rounds to 20, still accepted
    EXPECT_EQ(flag, 0);
}
