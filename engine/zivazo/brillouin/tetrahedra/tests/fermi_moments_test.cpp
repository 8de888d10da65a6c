// Fermi-function moments against direct quadrature, their asymptotic limits,
// and the coefficient table against its exact values.
#include "tetrahedra/fermi_moments.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"
#include "reference/fermi_moments_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <numbers>
#include <vector>

namespace tetrahedra {
namespace {

TEST(FermiMoments, AgreeWithQuadratureInsideTheSeriesRange) {
    for (const auto& c : kFermiMomentReference) {
        const auto m = fermi_moments(c.x, 40, c.q);
        // The tolerance is relative for reference values above 1 in size and absolute below that,
        // so a moment near zero is not held to a vanishing margin.
        for (int l = 0; l < 5; ++l)
            EXPECT_NEAR(m[l], c.m[l], 1e-10 * std::max(1.0, std::fabs(c.m[l]))) << "x=" << c.x << " q=" << c.q << " l=" << l;
    }
}

TEST(FermiMoments, AsymptoticFormsBeyondThirty) {
    // These are the integrals of t^n / (e^t + 1) over t from 0 to infinity for n = 0 to 3;
    // 1.2020569... is zeta(3).
    const double i1 = std::numbers::ln2, i2 = std::numbers::pi * std::numbers::pi / 12, i3 = 1.5 * 1.2020569031595943,
                 i4 = 7 * std::pow(std::numbers::pi, 4) / 120;
    struct Case {
        double x, q;
        std::array<double, 5> m;
    };
    const double x = -35;
    // Raising q from 0 to 1 adds 1 to M0 and x^l / l to the higher moments: at x = -35, M1 goes
    // from 0.693 to -34.307. The x = 0 row fixes which side zero belongs to: M0 is 1/2 - 1 = -0.5,
    // as for negative x.
    const Case cases[] = {
        {35, 0, {0, i1, i2, i3, i4}},
        {-35, 0, {0, i1, -i2, i3, -i4}},
        {-35, 1, {1, x + i1, x * x / 2 - i2, x * x * x / 3 + i3, x * x * x * x / 4 - i4}},
        {0, 0, {-0.5, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto m = fermi_moments(c.x, 40, c.q);
        for (int l = 0; l < 5; ++l) EXPECT_NEAR(m[l], c.m[l], 1e-10 * std::max(1.0, std::fabs(c.m[l]))) << c.x << " " << l;
    }
    // The series at the edge of its range meets the asymptotic form, up to
    // the tail left out beyond 30 (about 30^3 e^-30 = 2.5e-9 for M4).
    const auto inside = fermi_moments(29.999, 40, 0), outside = fermi_moments(30.001, 40, 0);
    // The gap of 0.002 between the two arguments moves M4 by only about 5e-12, so it does not use
    // up the tolerance.
    for (int l = 1; l < 5; ++l) EXPECT_NEAR(inside[l], outside[l], 3e-9);
}

TEST(FermiMoments, SeriesLengthOutsideTheTableIsRefused) {
    // One value on each side of the valid lengths 1 to 50.
    for (int n : {51, 0}) {
        const auto s = engine::testing::run_until_stop([n] { fermi_moments(0.5, n, 0.0); });
        EXPECT_TRUE(s.stopped);
        EXPECT_NE(s.message.find("<TTR_FERMIMOM>"), std::string::npos);
    }
}

TEST(FermiCoefficientTable, ExactEntries) {
    // COEF(L, 2) and ALPHA(1..2, L, 2) for L = 0..4, then large-N entries.
    const double coef2[] = {-1, -1.5, -1.75, -1.875, -1.9375};
    const double alpha12[] = {0, 1, 1.5, 1.75, 1.875};  // ALPHA(1, 0, 2) is 0: y^2 - 1 has no linear term
    const double alpha22[] = {1, 0.5, 0.25, 0.125, 0.0625};
    for (int l = 0; l <= 4; ++l) {
        // Exact equality holds because N = 2 divides only by 1 and 2, which binary fractions
        // represent exactly. For L = 1, the alphas are (0 + 1) / 1 = 1 and 1 / 2 = 0.5, so the
        // constant is -1.5.
        EXPECT_EQ(fermi_coef(l, 2), coef2[l]);
        EXPECT_EQ(fermi_alpha(1, l, 2), alpha12[l]);
        EXPECT_EQ(fermi_alpha(2, l, 2), alpha22[l]);
    }
    EXPECT_NEAR(fermi_coef(4, 50), -27.701385922759, 1e-12);
    EXPECT_NEAR(fermi_alpha(1, 4, 50), 19.235978694372, 1e-12);
    // The highest power has a single term, divided by 50 at each of four steps: 1 / 50^4 = 1.6e-7.
    EXPECT_NEAR(fermi_alpha(50, 4, 50), 1.6e-7, 1e-20);
    // Powers above N are absent, so I = 7 with N = 6 reads as zero.
    EXPECT_EQ(fermi_alpha(7, 3, 6), 0.0);
}

TEST(FermiCoefficientTable, FollowsItsDefiningRecursion) {
    // P_{0,N} = y^N - 1; ALPHA(I, L, N) = (1/I) sum_{J >= I} ALPHA(J, L-1, N);
    // P_{L,N}(1) = 0.  All terms positive: a check free of cancellation.
    std::vector<double> alpha(12500), coef(250);
    TTR_FERMICOF(std::span<double, 12500>(alpha), std::span<double, 250>(coef));
    auto a = [&](int i, int l, int n) { return alpha[(i - 1) + 50 * l + 250 * (n - 1)]; };
    int nonzero = 0;
    for (int n = 1; n <= 50; ++n)
        for (int l = 0; l <= 4; ++l) {
            double at_one = coef[l + 5 * (n - 1)];
            for (int i = 1; i <= 50; ++i) {
                at_one += a(i, l, n);
                if (a(i, l, n) != 0) ++nonzero;
                if (l == 0) {
                    EXPECT_EQ(a(i, 0, n), i == n ? 1.0 : 0.0);
                } else if (i <= n) {
                    double sum = 0;
                    for (int j = i; j <= n; ++j) sum += a(j, l - 1, n);
                    EXPECT_NEAR(a(i, l, n), sum / i, 1e-14 * std::fabs(sum / i)) << i << " " << l << " " << n;
                }
            }
            EXPECT_NEAR(at_one, 0.0, 1e-12 * n);
        }
    // L = 0 gives one nonzero entry for each N, 50 in all, and each of the other four L gives 1 +
    // 2 + ... + 50 = 1275. This count also catches stray entries with I > N, which the recursion
    // check skips.
    EXPECT_EQ(nonzero, 5150);
}

}  // namespace
}  // namespace tetrahedra

namespace tetrahedra {
namespace {

TEST(FermiCoefficientTable, GeneratorWritesTheTableRoutine) {
    std::ostringstream unit1;
    engine::testing::CapturedOutput messages;
    TTR_FERMICOF_GEN(unit1);
    EXPECT_EQ(messages.lines_containing("Accuracy is lost"), 0);
    const std::string text = unit1.str();
    EXPECT_NE(text.find("    // l= 0 n= 1 ; Alpha :\n    A(1, 0, 1) = D(\""), std::string::npos);
    EXPECT_NE(text.find("    // l= 4 n=50 ; Coef  :\n    C(4, 50) = D(\""), std::string::npos);
    // Every value reads back as the exact table to the 14 digits written.
    std::istringstream in(text);
    int assignments = 0;
    for (std::string line; std::getline(in, line);) {
        int i = 0, l = 0, n = 0;
        char value[64] = {};
        double expected;
        // The match count tells the two kinds of assignment apart, and headings match neither
        // pattern. The width 63 leaves room for the terminator in value.
        if (std::sscanf(line.c_str(), "    A(%d, %d, %d) = D(\"%63[^\"]", &i, &l, &n, value) == 4) {
            expected = fermi_alpha(i, l, n);
        } else if (std::sscanf(line.c_str(), "    C(%d, %d) = D(\"%63[^\"]", &l, &n, value) == 3) {
            expected = fermi_coef(l, n);
        } else {
            continue;
        }
        std::string v(value);
        // std::stod does not know the exponent letter D and would stop there, dropping the
        // exponent.
        for (char& ch : v)
            if (ch == 'D') ch = 'E';
        // For an entry that is exactly zero the tolerance is zero too, so the text must read back
        // as zero.
        EXPECT_NEAR(std::stod(v), expected, 1e-13 * std::fabs(expected)) << line;
        ++assignments;
    }
    // Unlike the nonzero count of 5150, this includes the 1225 zero alphas with I < N at L = 0.
    EXPECT_EQ(assignments, 5 * 1275 + 250);
}

}  // namespace
}  // namespace tetrahedra
