// The step forms of two sequences and their way back.

#include "impurity_solvers/sun_atom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace devuzu6 {
namespace {

struct Sequences {
    std::vector<double> a, b;
};

// Step form and back: the rebuilt a and b beside the ones expected.
TEST(StepForm, RatiosAndLogarithmsAndTheirWayBack) {
    struct Case {
        const char* what;
        Sequences in;
        // x[i] is log|a[i + 1] / a[i]| and r[i] is b[i + 1] / b[i]; a step that would involve a
        // zero in a, or divide by a zero in b, is 0. The last entry has no successor and is 0 too.
        std::vector<double> x, r;  // expected steps
        Sequences back;            // expected rebuild
    };
    const double l2 = std::log(2.0), l3 = std::log(3.0);
    const Case cases[] = {
        {"positive sequences come back",
         {{1.0, 2.0, 6.0}, {4.0, 2.0, 0.5}},
         {l2, l3, 0.0},
         {0.5, 0.25, 0.0},
         {{1.0, 2.0, 6.0}, {4.0, 2.0, 0.5}}},
        {"a zero in b: the ratio out of it is 0 and every later b rebuilds as 0",
         {{1.0, 1.0, 1.0, 1.0}, {2.0, 0.0, 3.0, 6.0}},
         {0.0, 0.0, 0.0, 0.0},
         {0.0, 0.0, 2.0, 0.0},
         {{1.0, 1.0, 1.0, 1.0}, {2.0, 0.0, 0.0, 0.0}}},
        {"a zero in a: both steps beside it are 0, the value before is carried",
         {{2.0, 0.0, 8.0}, {1.0, 1.0, 1.0}},
         {0.0, 0.0, 0.0},
         {1.0, 1.0, 0.0},
         {{2.0, 2.0, 2.0}, {1.0, 1.0, 1.0}}},
        {"a sign change in a is lost",
         {{-1.0, 3.0, -6.0}, {1.0, -1.0, 1.0}},
         {l3, l2, 0.0},
         {-1.0, -1.0, 0.0},
         {{-1.0, -3.0, -6.0}, {1.0, -1.0, 1.0}}},
        {"one element", {{5.0}, {7.0}}, {0.0}, {0.0}, {{5.0}, {7.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // n is the last index, not the length, so the one-element case runs with n = 0.
        const int n = static_cast<int>(c.in.a.size()) - 1;
        // No expected value is -9, so an entry the call fails to write, the trailing one included,
        // shows up as a mismatch.
        std::vector<double> x(c.in.a.size(), -9.0), r(c.in.a.size(), -9.0);
        SUNATM_RATLOG(n, c.in.a, c.in.b, x, r);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(x[i], c.x[i], 1e-15) << i;
            EXPECT_NEAR(r[i], c.r[i], 1e-15) << i;
        }
        Sequences out{std::vector<double>(c.in.a.size(), -9.0), std::vector<double>(c.in.b.size(), -9.0)};
        // Steps hold only ratios, so the rebuild needs the first elements as its start. From a[0]
        // = -1 with steps log 3 and log 2 it gives -1, -3, -6: the start's sign is carried on.
        out.a[0] = c.in.a[0];
        out.b[0] = c.in.b[0];
        SUNATM_RATEXP(n, out.a, out.b, x, r);
        for (std::size_t i = 0; i < x.size(); ++i) {
            // a passes through a logarithm and an exponential and gathers more rounding than b,
            // which is only multiplied, hence the wider tolerance.
            EXPECT_NEAR(out.a[i], c.back.a[i], 1e-14) << i;
            EXPECT_NEAR(out.b[i], c.back.b[i], 1e-15) << i;
        }
    }
}

}  // namespace
}  // namespace devuzu6
