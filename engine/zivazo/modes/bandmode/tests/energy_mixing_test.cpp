// The total energy of the Energy step and the linear admixing of the
// density read-back, against the identities they must keep.

#include "bandmode/admixing.h"
#include "bandmode/energy_terms.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace bandmode {
namespace {

using engine::testing::run_until_stop;

// The hubbard and dmft terms are not set here, and the total of about -2257.321 that the block
// test expects needs both to start at zero.
EnergyTerms copper_like() {
    EnergyTerms e;
    e.band = -3.1234567890123;
    e.core = -1234.5678901234;
    e.potential = -2345.6789012345;
    e.coulomb = -3299.8765432109;
    e.xc = -65.4321098765;
    return e;
}

TEST(EnergyTerms, KineticAndTotalFollowTheEigenvalueSums) {
    EnergyTerms e = copper_like();
    e.hubbard = 0.25;
    e.dmft = -0.125;
    // Both comparisons are exact, so the grouping is part of the check: adding the same terms in
    // another order can change the last bit.
    EXPECT_EQ(e.kinetic(), (e.core - e.potential) + e.band);
    EXPECT_EQ(e.total(), ((((e.coulomb + e.kinetic()) + e.xc) + e.hubbard) + e.dmft));
    // Worked by hand: -1234.5678901234 + 2345.6789012345 = 1111.1110111111, and adding the band
    // term -3.1234567890 leaves 1107.9875543221.
    EXPECT_NEAR(e.kinetic(), 1107.9875543221, 1e-9);
    // The same density gives the same energy, to the last bit.
    EXPECT_EQ(copper_like().total(), copper_like().total());
}

TEST(EnergyTerms, BlockHasItsFramesLabelsAndWidths) {
    const auto lines = energy_block(copper_like());
    ASSERT_EQ(lines.size(), 11u);
    // A frame line is a blank and 51 stars, 52 characters, one fewer than a value line. The log
    // size check further down relies on both widths.
    EXPECT_EQ(lines[0], " " + std::string(51, '*'));
    EXPECT_EQ(lines[10], lines[0]);
    const char* labels[] = {"BAND ENERGY     =", "CORE ENERGY     =", "POTENTIAL ENERGY=", "KINETIC ENERGY  =",
                            "COULOMB ENERGY  =", "EXCH-CORR ENERGY=", "LDA+U CORRECTION=", "DMFT CORRECTION =",
                            "TOTAL ENERGY    ="};
    for (int i = 1; i <= 9; ++i) {
        const auto& line = lines[static_cast<std::size_t>(i)];
        // The 53 characters are 26 of border and label, 21 of number and 6 of closing border,
        // which is why the border is expected from column 47.
        EXPECT_EQ(line.size(), 53u) << line;
        EXPECT_EQ(line.substr(0, 26), std::string(" *       ") + labels[i - 1]) << line;
        EXPECT_EQ(line.substr(47), "     *");
    }
    // -3299.8765432109 + 1107.9875543221 - 65.4321098765 = -2257.3210987653. The text searched for
    // stops before the last digits, so rounding at the end of the field cannot matter.
    EXPECT_NE(lines[9].find("-2257.32109876"), std::string::npos) << lines[9];
}

TEST(TotalEnergyTest, ComparesWithThePreviousIterationFromZero) {
    TotalEnergyTest test(1e-7);
    std::ostringstream log;
    EnergyTerms small;
    small.band = 5e-8;  // |E| <= epstot: the first iteration already converged
    EXPECT_TRUE(test.check(small, log, true));

    EnergyTerms e = copper_like();
    // The step from 5e-8 to about -2257 is far over the limit. The next call passes only if this
    // failed check stored its total as well.
    EXPECT_FALSE(test.check(e, log, true));
    EXPECT_TRUE(test.check(e, log, true));  // the same energy again
    EXPECT_EQ(test.previous(), e.total());
    // The band term enters the total once, through the kinetic energy, so the total moves by 1e-6,
    // ten times the limit.
    e.band += 1e-6;
    EXPECT_FALSE(test.check(e, log, true));
    // Each width is one more than the line length because of the newline, giving 4 * (486 + 106) =
    // 2368 characters. A check therefore writes its block whether or not it converged.
    EXPECT_EQ(log.str().size(), 4u * (9u * 54u + 2u * 53u));  // four blocks of 9 value and 2 frame lines
}

TEST(TotalEnergyTest, TheTotalLineAlsoGoesToStandardOutputWhenTheLogIsAFile) {
    TotalEnergyTest test(1e-7);
    std::ostringstream log;
    auto o = run_until_stop([&] { test.check(copper_like(), log, false); });
    // Only the total is repeated on standard output; the other ten lines of the block go to the
    // log alone.
    EXPECT_EQ(o.lines().size(), 1u);
    EXPECT_NE(o.printed.find("TOTAL ENERGY    ="), std::string::npos);
}

TEST(TotalEnergyTest, ANonFiniteTermStopsTheRunNamingIt) {
    TotalEnergyTest test(1e-7);
    std::ostringstream log;
    EnergyTerms e = copper_like();
    e.xc = std::numeric_limits<double>::quiet_NaN();
    auto o = run_until_stop([&] { test.check(e, log, true); });
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.kind, engine::StopKind::fatal);
    EXPECT_NE(o.printed.find("Step Energy: the exchange-correlation energy is not a finite number."),
              std::string::npos)
        << o.printed;
    // The stop has to come before the new total is stored, otherwise previous() would return NaN
    // here.
    EXPECT_EQ(test.previous(), 0.0);  // nothing of the bad iteration is kept
}

TEST(SecantAdmixing, FollowsTheIterationRules) {
    const AdmixBounds bounds{0.05, 0.4};
    // The history is listed as previous, mixed, raw. The switch matters in iteration 1 only: 0
    // takes the given admixing 0.2, 1 the upper bound, any other value the lower one. Iterations 2
    // and 3 take 0.2 again, and the secant starts at 4. In the last case numerator and denominator
    // both overflow to infinity, so the quotient is NaN and 0.2 is used.
    struct Case {
        const char* what;
        int it;
        int first_switch;
        SecantHistory history;
        double value;
        double expected;
    };
    // With previous 1, mixed 2, raw 0 and value 3: D = (3 + 1) - 0 - 2 = 2,
    // secant (1 - 2) / 2 = -0.5, clamped to low.  With value 4.5: D = 3.5.
    const Case cases[] = {
        {"first iteration, switch 0", 1, 0, {1, 2, 0}, 3.0, 0.2},
        {"first iteration, switch 1", 1, 1, {1, 2, 0}, 3.0, 0.4},
        {"first iteration, other switch", 1, 5, {1, 2, 0}, 3.0, 0.05},
        {"second iteration", 2, 0, {1, 2, 0}, 3.0, 0.2},
        {"third iteration", 3, 1, {1, 2, 0}, 3.0, 0.2},
        {"secant clamped low", 4, 0, {1, 2, 0}, 3.0, 0.05},
        {"tiny denominator", 5, 0, {1, 2, 0}, 1.0 + 5e-11, 0.2},
        {"non-finite secant", 6, 0, {1e308, -1e308, 0}, 0.0, 0.2},
    };
    // Each case is copied because the call updates the history it is given, and the table is
    // const.
    for (auto c : cases) {
        EXPECT_EQ(RHO_ADMIXCHG(c.value, c.it, c.first_switch, 0.2, bounds, c.history), c.expected) << c.what;
    }
    // A secant value inside the bounds: previous 1, mixed 0.7, raw 0, value
    // 0.5: D = 0.8, secant 0.3 / 0.8.
    SecantHistory h{1.0, 0.7, 0.0};
    const double a = RHO_ADMIXCHG(0.5, 4, 0, 0.2, bounds, h);
    EXPECT_NEAR(a, 0.375, 1e-12);
    // The call shifts the history: the old mixed value becomes previous, the incoming value
    // becomes raw, and mixed becomes 0.625 * 0.7 + 0.375 * 0.5 = 0.625.
    EXPECT_EQ(h.previous, 0.7);
    EXPECT_EQ(h.raw, 0.5);
    EXPECT_NEAR(h.mixed, (1 - a) * 0.7 + a * 0.5, 1e-15);
    // The magnetisation keeps its fallback only below 1e-14: a denominator
    // of 5e-11 gives the secant value (1 - 2) / 5e-11 there.
    SecantHistory m{1.0, 2.0, 0.0};
    // The bounds are wide enough not to clamp the result. Rounding in 1 + 5e-11 disturbs the small
    // denominator by some parts in a million, hence the tolerance of 1e7 on 2e10.
    EXPECT_NEAR(RHO_ADMIXMAG(1.0 + 5e-11, 4, 0, 0.3, {-1e12, 1e12}, m), -2e10, 1e7);
}

TEST(MeasureHistory, GrowingSphereMeasureHalvesTheBoundsFromTheFourthIteration) {
    MeasureHistory h;
    AdmixBounds b{0.1, 0.4};
    update_measure_history(5.0, 1.0, 1, h, b);
    // The first iteration leaves the history alone; its measure 5.0 must not serve as a reference
    // later.
    EXPECT_EQ(h.sphere_last, 0.0);
    update_measure_history(1.0, 1.0, 2, h, b);
    update_measure_history(2.0, 1.0, 3, h, b);  // growth, but too early
    EXPECT_EQ(b.high, 0.4);
    update_measure_history(1.5, 1.0, 4, h, b);  // shrinking: bounds stay
    EXPECT_EQ(b.high, 0.4);
    // 3.0 exceeds the 1.5 of iteration 4, so both bounds are halved. Halving is exact in binary,
    // which allows the equality checks.
    update_measure_history(3.0, 1.0, 5, h, b);
    EXPECT_EQ(b.low, 0.05);
    EXPECT_EQ(b.high, 0.2);
    EXPECT_EQ(h.sphere_older, 1.5);
}

TEST(MixSpinPair, MixesChargeAndMagnetisationSeparately) {
    using c = std::complex<double>;
    c x1(3.0, 1.0), xn(1.0, -1.0);
    // The two factors are for charge and magnetisation. With 0 for the second, the incoming moment
    // 2 + 2i is dropped and each spin gets half of the charge 4.
    mix_spin_pair(x1, xn, c(2.0, 0.0), c(2.0, 0.0), 2, 0.3, 0.0);
    // Charge 0.3 * 4 + 0.7 * 4 = 4 stays; the moment is the read-back's, 0.
    EXPECT_NEAR(std::abs(x1 - c(2.0, 0.0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(xn - c(2.0, 0.0)), 0.0, 1e-15);

    c a1(3.0, 0.0), an(1.0, 0.0);
    mix_spin_pair(a1, an, c(1.0, 0.0), c(1.0, 0.0), 2, 0.5, 0.5);
    EXPECT_EQ(a1, c(2.0, 0.0));  // equal admixing: each spin mixes on its own
    EXPECT_EQ(an, c(1.0, 0.0));

    c s(4.0, 2.0);
    // With one spin the same variable is passed twice, so it must be mixed only once: 0.25 * (4 +
    // 2i) + 0.75 * 2 = 2.5 + 0.5i. The factor 0.9 has no effect.
    mix_spin_pair(s, s, c(2.0, 0.0), c(2.0, 0.0), 1, 0.25, 0.9);
    EXPECT_EQ(s, c(2.5, 0.5));
}

TEST(DensityConverged, BoundariesAndNonFiniteMeasures) {
    // A measure equal to its limit counts as converged.
    EXPECT_TRUE(density_converged(1e-7, 0.0, 1e-7, 1e-6, "Mixing"));
    EXPECT_FALSE(density_converged(1.1e-7, 0.0, 1e-7, 1e-6, "Mixing"));
    // The magnetisation measure can be negative and is judged by its size: 2e-6 is over 1e-6.
    EXPECT_FALSE(density_converged(0.0, -2e-6, 1e-7, 1e-6, "Mixing"));
    auto o = run_until_stop([] { density_converged(std::nan(""), 0.0, 1e-7, 1e-6, "Mixing"); });
    ASSERT_TRUE(o.stopped);
    EXPECT_NE(o.printed.find("Step Mixing: the charge density measure is not a finite number."), std::string::npos);
    o = run_until_stop([] { density_converged(0.0, INFINITY, 1e-7, 1e-6, "Mixing"); });
    EXPECT_NE(o.printed.find("magnetisation measure"), std::string::npos);
}

}  // namespace
}  // namespace bandmode
