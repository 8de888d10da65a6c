// Gaunt and double-factorial tables, and the Clebsch-Gordan coefficient
// behind them.

#include "scfsetup/gaunt_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace scfsetup {
namespace {

// Packs (l, m) into one index counted from 1: (0, 0) gives 1, (1, -1) gives 2 and (2, 1) gives 8.
int lm(int l, int m) { return l * l + l + m + 1; }

TEST(GauntTablesTest, MatchesExactValues) {
    // reference/gaunt_reference.py (sympy.physics.wigner.gaunt).
    struct Case {
        int l1, m1, l2, m2, l;
        double value;
    } cases[] = {
        {0, 0, 0, 0, 0, 0.28209479177387814},
        {1, 0, 1, 0, 2, 0.25231325220201600},
        {2, 1, 1, 0, 1, 0.21850968611841581},
        {2, -2, 2, 1, 4, -0.23841361350444804},
        {3, 2, 1, -1, 2, 0},
        {4, 4, 4, -4, 8, 0.37994600577537371},
        {3, -3, 5, -2, 4, 0.17917854465802246},
        {6, 1, 4, -2, 6, -0.036204679158144788},
    };
    const auto t = MAKEGNT(6);
    // The first index is l / 2 because, for given l1 and l2, only every second l is tabulated: l1
    // = 2, l2 = 1 has l = 1 and 3, stored at 0 and 1. The case with value 0 has m1 - m2 = 3, which
    // exceeds its l = 2.
    for (const auto& c : cases)
        EXPECT_NEAR(t.GAUNT(c.l / 2, lm(c.l1, c.m1), lm(c.l2, c.m2)), c.value, 1e-14)
            << c.l1 << c.m1 << c.l2 << c.m2 << c.l;
}

TEST(GauntTablesTest, TableEqualsRacahFormula) {
    // The table comes from the harmonics library; the set-up's own formula
    // through Clebsch-Gordan coefficients must give every entry.
    const int lg = 5;
    const auto t = MAKEGNT(lg);
    for (int l1 = 0; l1 <= lg; ++l1)
        for (int m1 = -l1; m1 <= l1; ++m1)
            for (int l2 = 0; l2 <= lg; ++l2)
                for (int m2 = -l2; m2 <= l2; ++m2)
                    for (int l = std::abs(l1 - l2); l <= l1 + l2; l += 2) {
                        double expected = 0.0;
                        // Where |m1 - m2| > l no such harmonic exists, so the table must hold
                        // zero. Otherwise, l1 = l2 = 1, l = 2, all m zero gives sqrt(5 / (4 pi)) *
                        // (2/5) = 0.2523, the second case of the test above.
                        if (std::abs(m1 - m2) <= l)
                            expected = std::sqrt((2 * l + 1) * (2 * l2 + 1) / (2.0 * l1 + 1) * 0.25 / std::numbers::pi) *
                                       MAKEGNT_FACT(l2, l, 0, 0, l1, 0) * MAKEGNT_FACT(l2, l, m2, m1 - m2, l1, m1);
                        ASSERT_NEAR(t.GAUNT(l / 2, lm(l1, m1), lm(l2, m2)), expected, 1e-13)
                            << l1 << " " << m1 << " " << l2 << " " << m2 << " " << l;
                    }
}

// Arguments run j1, j2, m1, m2, j3, m3. Forbidden couplings are compared exactly, so they must
// return zero itself and not a rounding residue.
TEST(GauntTablesTest, ClebschGordanValuesAndSelectionRules) {
    EXPECT_NEAR(MAKEGNT_FACT(1, 1, 1, -1, 0, 0), 1.0 / std::sqrt(3.0), 1e-15);
    EXPECT_EQ(MAKEGNT_FACT(1, 1, 1, 0, 0, 0), 0.0);   // m1 + m2 != m3
    EXPECT_EQ(MAKEGNT_FACT(1, 1, 0, 0, 1, 0), 0.0);   // j sum odd, all m zero
    EXPECT_EQ(MAKEGNT_FACT(1, 1, 0, 0, 3, 0), 0.0);   // triangle fails
    // <1/2 1/2 1/2 -1/2 | 1 0> = 1/sqrt(2), <1 1 1 0 | 2 1> = 1/sqrt(2), <2 0 1 0 | 1 0> = -sqrt(2/5).
    EXPECT_NEAR(MAKEGNT_FACT(0.5, 0.5, 0.5, -0.5, 1, 0), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(MAKEGNT_FACT(1, 1, 1, 0, 2, 1), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(MAKEGNT_FACT(2, 1, 0, 0, 1, 0), -std::sqrt(0.4), 1e-15);
}

TEST(GauntTablesTest, DoubleFactorialCoefficients) {
    const auto t = MAKEGNT(3);
    // All zero leaves the bare prefactor; the next line has a = b = 1, c = 2, a ratio of 3!! /
    // (1!! 1!!) = 3.
    EXPECT_DOUBLE_EQ(t.dfcoef(0, 0, 0), -7.089815403622064);
    EXPECT_DOUBLE_EQ(t.dfcoef(1, 1, 1), -21.269446210866192);
    // a = 2, b = 3, c = 5: 9!! / (3!! 5!!) = 945 / 45 = 21.
    EXPECT_DOUBLE_EQ(t.dfcoef(2, 2, 3), -7.089815403622064 * 21.0);
    // (3 + 1)^2 = 16 pairs (l, m) up to l = 3, equal to lm(3, 3).
    EXPECT_EQ(t.NLMGNT, 16);
}

}  // namespace
}  // namespace scfsetup
