// Parabola roots and the reverse-communication root search.

#include "numlib/roots.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

namespace {

using numlib::IntRootState;
using numlib::LIB_INTROOT;
using numlib::LIB_PARAROOT;

// Both roots as real and imaginary parts; the expected values put 1e10 where a line has no second
// root.
struct Roots {
    double r1re, r1im, r2re, r2im;
};

// Returns the four output arguments as one value. The ordinates come before the abscissas.
Roots pararoot(double y1, double y2, double y3, double x1, double x2, double x3) {
    Roots r{};
    LIB_PARAROOT(y1, y2, y3, x1, x2, x3, r.r1re, r.r1im, r.r2re, r.r2im);
    return r;
}

TEST(LibPararoot, RootsOfParabolasAndLines) {
    struct Case {
        const char* name;
        double y1, y2, y3, x1, x2, x3;
        Roots expected;
    };
    // The order of the roots matters. For -1, 0, 3 at 0, 1, 2 the parabola has a = 1, b = 0, c =
    // -1, and +1 is expected before -1. Where two abscissas coincide, one ordinate is ignored: 123
    // at x = 1 is dropped and the line through (1, 0) and (3, 2) gives the root 1.
    const Case cases[] = {
        {"x^2 - 1", -1, 0, 3, 0, 1, 2, {1, 0, -1, 0}},
        {"x^2 + 1", 1, 2, 5, 0, 1, 2, {0, 1, 0, -1}},
        {"-(x^2 + 1): imaginary part follows a", -1, -2, -5, 0, 1, 2, {0, -1, 0, 1}},
        {"x1 = x2: line through points 1 and 3", 0, 123, 2, 1, 1, 3, {1, 0, 1e10, 0}},
        {"x1 = x3: line through points 2 and 3", 7, 1, 3, 2, 0, 2, {-1, 0, 1e10, 0}},
        {"collinear", 1, 3, 5, 0, 1, 2, {-0.5, 0, 1e10, 0}},
        {"flat line", 2, 2, 2, 0, 1, 2, {1e10, 0, 1e10, 0}},
        {"(x - 2)(x + 3)", -6, -4, 0, 0, 1, 2, {2, 0, -3, 0}},
    };
    for (const Case& c : cases) {
        const Roots r = pararoot(c.y1, c.y2, c.y3, c.x1, c.x2, c.x3);
        EXPECT_NEAR(r.r1re, c.expected.r1re, 1e-12) << c.name;
        EXPECT_NEAR(r.r1im, c.expected.r1im, 1e-12) << c.name;
        // Neighbouring doubles near 1e10 are about 2e-6 apart, so for the missing root this
        // tolerance demands exactly 1e10.
        EXPECT_NEAR(r.r2re, c.expected.r2re, 1e-12) << c.name;
        EXPECT_NEAR(r.r2im, c.expected.r2im, 1e-12) << c.name;
    }
}

TEST(LibPararoot, AbscissaThatIsNotANumberStopsTheRun) {
    try {
        // NaN compares unequal to every number, so an equality test cannot treat it as a
        // coinciding abscissa and fall back to a line; the run has to stop instead.
        pararoot(0, 1, 2, std::numeric_limits<double>::quiet_NaN(), 1, 2);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<LIB_PARAROOT>:: Degeneracy");
    }
}

// A caller following the protocol, recording every abscissa it was given.
struct Search {
    // Abscissas in the order they were requested; the size is also the number of function
    // evaluations.
    std::vector<double> asked;
    double x = 0.0;
    int conv = 0;
    std::ostringstream log;
    // Carries the search from one call to the next, so each Search object serves a single run.
    IntRootState state;

    // The opening call has mode 0 and only yields the first abscissa. Each later call hands back f
    // at the x last returned, with mode equal to the number of values supplied so far.
    void run(const std::function<double(double)>& f, double xmin, double xmax, double tol,
             int nmax, int max_calls = 1000) {
        int mode = 0;
        double fx = 0.0;
        LIB_INTROOT(state, x, fx, xmin, xmax, mode, conv, log, tol, nmax);
        // The max_calls bound keeps a search that never finishes from hanging the test; conv then
        // still reads as searching and fails the status checks.
        while (conv == numlib::kIntRootSearching && static_cast<int>(asked.size()) < max_calls) {
            asked.push_back(x);
            fx = f(x);
            ++mode;
            LIB_INTROOT(state, x, fx, xmin, xmax, mode, conv, log, tol, nmax);
        }
    }
};

TEST(LibIntroot, WidensUntilTheSignChangesThenTakesTheSecantStep) {
    Search s;
    // Each widening moves both ends out by 1. On [-4, 6] the values are -9 and 1, and the secant
    // lands at -4 + 10 * 9/10 = 5, exact because the function is linear.
    s.run([](double x) { return x - 5.0; }, 0.0, 2.0, 1e-5, 50);
    // FB = 0 at x = 5 still counts as no sign change, so [-4, 6] is tried.
    EXPECT_EQ(s.asked, (std::vector<double>{0, 2, -1, 3, -2, 4, -3, 5, -4, 6, 5}));
    EXPECT_EQ(s.conv, numlib::kIntRootConverged);
    EXPECT_EQ(s.x, 5.0);
    EXPECT_EQ(s.state.nstep, 0);
    EXPECT_EQ(s.log.str(), "");
}

TEST(LibIntroot, FindsKnownRoots) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        double xmin, xmax, root;
    };
    // The cases cover rising and falling functions, and one root, about 1.26, that lies beyond the
    // starting interval [-1, 0.5] and needs widening first.
    const Case cases[] = {
        {"cos on [1, 2]", [](double x) { return std::cos(x); }, 1.0, 2.0, std::numbers::pi / 2},
        {"x^3 - 2 outside the interval", [](double x) { return x * x * x - 2.0; }, -1.0, 0.5,
         std::cbrt(2.0)},
        {"exp(x) - 3", [](double x) { return std::exp(x) - 3.0; }, 0.0, 3.0, std::log(3.0)},
        {"decreasing tanh", [](double x) { return -std::tanh(4.0 * (x - 0.3)); }, -1.0, 1.0, 0.3},
    };
    for (const Case& c : cases) {
        Search s;
        s.run(c.f, c.xmin, c.xmax, 1e-12, 50);
        EXPECT_EQ(s.conv, numlib::kIntRootConverged) << c.name;
        EXPECT_NEAR(s.x, c.root, 1e-10) << c.name;
        EXPECT_EQ(s.log.str(), "") << c.name;
    }
}

TEST(LibIntroot, NoSignChangeEndsAsAFailureAtTheBetterEnd) {
    Search s;
    // nmax = 2 allows two widenings here.
    s.run([](double x) { return x * x + 1.0; }, 0.0, 2.0, 1e-5, 2);
    // Intervals [0, 2], [-1, 3], [-2, 4]; then the search gives up.
    EXPECT_EQ(s.conv, numlib::kIntRootNoBracket);
    // At the last ends F(-2) = 5 and F(4) = 17, so the end with the smaller value is returned.
    EXPECT_EQ(s.x, -2.0);
    EXPECT_EQ(s.state.nstep, 0);
    // The numbers are printed with a leading zero before the point, so 0.20000E+01 is 2; a blank
    // takes the place of a plus sign.
    EXPECT_EQ(s.log.str(), " Cannot locate root, interval = -0.20000E+01  0.40000E+01\n");
}

TEST(LibIntroot, CallBudgetEndsAsAFailureNotAsConvergence) {
    // A step function: the bracket shrinks onto the jump but |F| stays 1.
    Search s;
    s.run([](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0.0, 1.0, 1e-5, 8);
    EXPECT_EQ(s.conv, numlib::kIntRootNoConvergence);
    ASSERT_EQ(s.asked.size(), 8u) << "one call per mode up to nmax";
    // Only the fixed start of the message is compared, not what follows it.
    EXPECT_NE(s.log.str().find(" No convergency in Root = "), std::string::npos);
}

TEST(LibIntroot, ConvergenceOnTheLastAllowedCallIsNotAFailure) {
    // x - 5 from [0, 10] converges on the mode-3 call; nmax = 3 puts the
    // budget on that same call.
    Search s;
    // The values -5 at 0 and 5 at 10 give the secant point 5, whose value 0 arrives as the third
    // one.
    s.run([](double x) { return x - 5.0; }, 0.0, 10.0, 1e-5, 3);
    EXPECT_EQ(s.conv, numlib::kIntRootConverged);
    EXPECT_EQ(s.x, 5.0);
    EXPECT_EQ(s.log.str(), "");
}

TEST(LibIntroot, EachSearchOwnsItsState) {
    // Two searches interleaved call by call do not disturb each other.
    IntRootState a, b;
    double xa = 0, xb = 0;
    int ma = 0, mb = 0, ca = 0, cb = 0;
    std::ostringstream log;
    double fa = 0, fb = 0;
    // A conv of 0 means the search is still running; the cap of 100 ends the loop if either never
    // finishes.
    for (int call = 0; call < 100 && (ca == 0 || cb == 0); ++call) {
        if (ca == 0) {
            // This search must first widen, as sqrt(2) lies outside [0, 1], while the other has
            // its sign change at once; the two are therefore in different stages when they
            // alternate.
            LIB_INTROOT(a, xa, fa, 0.0, 1.0, ma, ca, log, 1e-12, 50);
            // Evaluated once more after the converging call too, but that value is not passed on
            // because the ca test skips further calls.
            fa = xa * xa - 2.0;
            ++ma;
        }
        if (cb == 0) {
            LIB_INTROOT(b, xb, fb, 0.0, 1.0, mb, cb, log, 1e-12, 50);
            fb = std::sin(xb) - 0.5;
            ++mb;
        }
    }
    EXPECT_EQ(ca, numlib::kIntRootConverged);
    EXPECT_EQ(cb, numlib::kIntRootConverged);
    EXPECT_NEAR(xa, std::sqrt(2.0), 1e-10);
    EXPECT_NEAR(xb, std::numbers::pi / 6, 1e-10);
}

TEST(LibIntroot, ZeroIntervalStopsTheRun) {
    IntRootState state;
    double x = 0.0;
    int mode = 0, conv = 0;
    std::ostringstream log;
    try {
        // Both interval ends are 1.0; the stop is expected on the opening call, before any
        // function value is requested.
        LIB_INTROOT(state, x, 0.0, 1.0, 1.0, mode, conv, log, 1e-5, 50);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<LIB_INTROOT> :: Zero interval set");
    }
}

}  // namespace
