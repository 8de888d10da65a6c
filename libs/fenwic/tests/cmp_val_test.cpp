/*
 * Checks that a CCmpVal built from two numbers holds them in both pairs, and that copying carries
 * over each field separately.
 */
#include "fenwic/cmp_val.h"

#include <gtest/gtest.h>

using fenwic::CCmpVal;

namespace {

TEST(CCmpVal, ConstructionAndAssignmentKeepBothPairsAlike) {
    const CCmpVal zero;
    EXPECT_EQ(zero.re, 0.0);
    EXPECT_EQ(zero.im, 0.0);
    EXPECT_EQ(zero.re2, 0.0);
    EXPECT_EQ(zero.im2, 0.0);

    const CCmpVal v(1.5, -2.0);
    EXPECT_EQ(v.re, 1.5);
    EXPECT_EQ(v.im, -2.0);
    EXPECT_EQ(v.re2, 1.5);
    EXPECT_EQ(v.im2, -2.0);

    // Pairs are independent fields: assignment copies all four as they are.
    CCmpVal odd(1.0, 2.0);
    // Makes the pairs differ, so a copy that rebuilt re2 from re would give 9.0 instead of 1.0.
    odd.re = 9.0;
    CCmpVal copy;
    copy = odd;
    EXPECT_EQ(copy.re, 9.0);
    EXPECT_EQ(copy.re2, 1.0);
    const CCmpVal constructed_copy(odd);
    EXPECT_EQ(constructed_copy.re, 9.0);
    EXPECT_EQ(constructed_copy.re2, 1.0);
    const CCmpVal& same = copy;
    copy = same;  // assignment to itself
    EXPECT_EQ(copy.re, 9.0);
}

}  // namespace
