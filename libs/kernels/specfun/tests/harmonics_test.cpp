// Spherical harmonics, their normalisation and polynomials, and the cubic
// harmonics, against mpmath values and explicit polynomial forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "kernels/specfun.h"

using namespace kernels;

namespace {

constexpr double pi = 3.141592653589793;

// The values hold for the direction (0.3, -0.5, 0.8) scaled to unit length, and for no other. The
// list covers each m of l = 0 to 4, 25 rows in total.
struct YlmCase {
    int l, m;
    double re, im;
};

// From tests/reference/specfun_reference.py (mpmath spherharm, which carries
// the Condon-Shortley phase).
const YlmCase ylm_cases[] = {
    {0, 0, 0.28209479177387814, 0.0},
    {1, -1, 0.10470053826491141, 0.17450089710818569},
    {1, 0, 0.39485045653866912, 0.0},
    {1, 1, -0.10470053826491141, 0.17450089710818569},
    {2, -2, -0.063065175840520748, 0.1182472047009764},
    {2, -1, 0.18919552752156224, 0.31532587920260374},
    {2, 0, 0.30251844014017225, 0.0},
    {2, 1, -0.18919552752156224, 0.31532587920260374},
    {2, 2, -0.063065175840520748, -0.1182472047009764},
    {3, -3, -0.08515206326929695, 0.0043006092560250985},
    {3, -2, -0.13483901773250398, 0.25282315824844496},
    {3, -1, 0.2218604245213806, 0.369767374202301},
    {3, 0, 0.080008902614259151, 0.0},
    {3, 1, -0.2218604245213806, 0.369767374202301},
    {3, 2, -0.13483901773250398, -0.25282315824844496},
    {3, 3, 0.08515206326929695, 0.0043006092560250985},
    {4, -4, -0.029674203866573179, -0.044234838061972441},
    {4, -3, -0.20643977612484277, 0.010426251319436504},
    {4, -2, -0.19505730132865573, 0.3657324399912295},
    {4, -1, 0.18206276944606111, 0.30343794907676852},
    {4, 0, -0.17610363640985906, 0.0},
    {4, 1, -0.18206276944606111, 0.30343794907676852},
    {4, 2, -0.19505730132865573, -0.3657324399912295},
    {4, 3, 0.20643977612484277, 0.010426251319436504},
    {4, 4, -0.029674203866573179, 0.044234838061972441},
};

// Only the modulus is kept, because that is what LIB_SPHYLMVAL returns. The direction is again
// (0.3, -0.5, 0.8).
struct LargeLCase {
    int l, m;
    double modulus;
};

// From tests/reference/specfun_reference.py.
const LargeLCase large_l_cases[] = {
    {30, 0, 0.37684138756401984},
    {30, 7, 0.27633583172250565},
    {30, 30, 8.9614871335891538e-8},
    {120, 3, 0.097879451812725295},
    {200, 150, 3.1563400368859673e-10},
    {500, 1, 0.11901679093967046},
};

// Includes both ends of the z axis, where x = y = 0 leaves the azimuth undefined, and vectors that
// are not of unit length.
const std::array<double, 3> directions[] = {
    {0.3, -0.5, 0.8}, {0.0, 0.0, 1.0}, {0.0, 0.0, -2.0}, {1.0, 0.0, 0.0}, {-0.6, 0.0, -0.8}, {0.1, 0.2, -0.3},
};

// The vector must not be zero, since its length is the divisor.
std::array<double, 3> unit(const std::array<double, 3>& v) {
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / r, v[1] / r, v[2] / r};
}

}  // namespace

TEST(Ylm, TableMatchesReferenceIncludingCondonShortleyPhase) {
    // LIB_YLMTAB is given a unit vector in these tests; the routines for single values further
    // down take the raw vector and divide out its length themselves.
    const auto u = unit({0.3, -0.5, 0.8});
    std::vector<Complex> y(ylm_table_size(4));
    LIB_YLMTAB(u[0], u[1], u[2], 4, y);
    for (const auto& c : ylm_cases) {
        const Complex got = y[ylm_index(c.l, c.m)];
        EXPECT_NEAR(got.real(), c.re, 1e-14) << c.l << "," << c.m;
        EXPECT_NEAR(got.imag(), c.im, 1e-14) << c.l << "," << c.m;
    }
    // The phase written out: Y(1,1) = -sqrt(3/8pi)(x+iy), Y(1,-1) = +sqrt(3/8pi)(x-iy).
    const double c = std::sqrt(3.0 / (8.0 * pi));
    // With x and the root both positive, Y(1,1) has a negative real part: -0.3455 * 0.3030 =
    // -0.1047, as in the reference row. Losing the phase would flip this sign and leave Y(1,-1) as
    // it is.
    EXPECT_NEAR(std::abs(y[ylm_index(1, 1)] - (-c * Complex(u[0], u[1]))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(y[ylm_index(1, -1)] - (c * Complex(u[0], -u[1]))), 0.0, 1e-15);
}

TEST(Ylm, SumRuleAndConjugationHoldInEveryDirection) {
    // sum_m |Y(l,m)|^2 = (2l+1)/(4 pi);  Y(l,-m) = (-1)^m conj(Y(l,m)).
    const int lmax = 12;
    std::vector<Complex> y(ylm_table_size(lmax));
    for (const auto& d : directions) {
        const auto u = unit(d);
        LIB_YLMTAB(u[0], u[1], u[2], lmax, y);
        for (int l = 0; l <= lmax; ++l) {
            double sum = 0.0;
            for (int m = -l; m <= l; ++m) sum += std::norm(y[ylm_index(l, m)]);
            // The sum does not depend on the direction; for l = 12 it is 25/(4 pi), about 1.989. A
            // wrong normalisation of any single m would upset it.
            EXPECT_NEAR(sum, (2 * l + 1) / (4.0 * pi), 1e-12) << "l=" << l;
            for (int m = 1; m <= l; ++m) {
                // The sign is -1 for odd m, so m = 3 gives -conj(Y(l,3)). Both signs of m are read
                // from the same table.
                const Complex expected = (m % 2 ? -1.0 : 1.0) * std::conj(y[ylm_index(l, m)]);
                EXPECT_NEAR(std::abs(y[ylm_index(l, -m)] - expected), 0.0, 1e-13);
            }
        }
    }
}

TEST(Ylm, SmallerTableAfterLargerOneUsesTheCachedNormalisation) {
    // The normalisation cache grows to the largest lmax; a later call with a
    // smaller lmax must still give the same values.
    const auto u = unit({0.3, -0.5, 0.8});
    std::vector<Complex> big(ylm_table_size(9)), small(ylm_table_size(2));
    // The larger table is computed first on purpose: the second call then finds a cache that
    // reaches beyond its own lmax.
    LIB_YLMTAB(u[0], u[1], u[2], 9, big);
    LIB_YLMTAB(u[0], u[1], u[2], 2, small);
    // ylm_index depends on l and m alone, so the small table lines up with the leading entries of
    // the large one. The same factors must give the same bits, hence the exact comparison.
    for (int k = 0; k < ylm_table_size(2); ++k) EXPECT_EQ(small[k], big[k]);
}

TEST(Lmcoef, SignOnlyOnPositiveOddM) {
    // The factor is sqrt((2l+1)/(4 pi) * (l-|m|)!/(l+|m|)!). For l = 2, |m| = 2 that is sqrt(5/(4
    // pi) / 24) = sqrt(5/(96 pi)), positive for both signs of m because m is even; for l = 1 only
    // m = +1 turns negative.
    std::vector<double> n(ylm_table_size(2), -7.0);
    LIB_LMCOEF(2, n);
    EXPECT_NEAR(n[ylm_index(0, 0)], 1.0 / std::sqrt(4.0 * pi), 1e-16);
    EXPECT_NEAR(n[ylm_index(1, 1)], -std::sqrt(3.0 / (8.0 * pi)), 1e-16);
    EXPECT_NEAR(n[ylm_index(1, -1)], std::sqrt(3.0 / (8.0 * pi)), 1e-16);
    EXPECT_NEAR(n[ylm_index(2, 2)], std::sqrt(5.0 / (96.0 * pi)), 1e-16);
    EXPECT_NEAR(n[ylm_index(2, -2)], std::sqrt(5.0 / (96.0 * pi)), 1e-16);
    std::vector<double> untouched(1, -7.0);
    // A negative lmax asks for nothing, so the call must return without touching the element.
    LIB_LMCOEF(-1, untouched);
    EXPECT_EQ(untouched[0], -7.0);
}

TEST(Rlmpoly, ExplicitPolynomialsForANonUnitVector) {
    // Here r2 = 1.69 + 0.16 + 4.41 = 6.26. With a unit vector r2 would be 1, and a factor r2 left
    // out of a polynomial would go unnoticed.
    const double x = 1.3, y = -0.4, z = 2.1, r2 = x * x + y * y + z * z;
    std::vector<double> r(ylm_table_size(3));
    LIB_RLMPOLY(x, y, z, 3, r);
    const struct {
        int l, m;
        double value;
    } cases[] = {
        {0, 0, 1.0},
        {1, -1, y},
        {1, 0, z},
        {1, 1, x},
        {2, -2, 6 * x * y},
        {2, -1, 3 * y * z},
        {2, 0, (3 * z * z - r2) / 2},
        {2, 1, 3 * x * z},
        {2, 2, 3 * (x * x - y * y)},
        {3, 0, (5 * z * z * z - 3 * z * r2) / 2},
        {3, 1, 1.5 * x * (5 * z * z - r2)},
        {3, -1, 1.5 * y * (5 * z * z - r2)},
        {3, 2, 15 * z * (x * x - y * y)},
        {3, -2, 30 * x * y * z},
        {3, 3, 15 * (x * x * x - 3 * x * y * y)},
        {3, -3, 15 * (3 * x * x * y - y * y * y)},
    };
    // These polynomials carry neither normalisation nor the alternating phase, so (1,1) is +x.
    // Positive m holds the cosine part and negative m the sine part: (2,2) is 3 * (1.69 - 0.16) =
    // 4.59 and (2,-2) is 6 * 1.3 * -0.4 = -3.12.
    for (const auto& c : cases) EXPECT_NEAR(r[ylm_index(c.l, c.m)], c.value, 1e-12) << c.l << "," << c.m;
}

TEST(SphYlmVal, AgreesWithTheTableAndScalesOutTheLength) {
    // This is ten times the vector (0.3, -0.5, 0.8). The table gets the scaled direction and
    // LIB_SPHYLMVAL the raw one, so agreement shows that the length drops out for each l up to 10.
    const double x = 3.0, y = -5.0, z = 8.0;  // not a unit vector
    const auto u = unit({x, y, z});
    std::vector<Complex> table(ylm_table_size(10));
    LIB_YLMTAB(u[0], u[1], u[2], 10, table);
    for (int l = 0; l <= 10; ++l)
        for (int m = -l; m <= l; ++m) {
            double v = 0.0;
            int flag = 1;
            LIB_SPHYLMVAL(l, m, x, y, z, v, flag);
            ASSERT_EQ(flag, 0);
            EXPECT_NEAR(v, std::abs(table[ylm_index(l, m)]), 1e-13) << l << "," << m;
        }
}

TEST(SphYlmVal, LargeMomentsStayFinite) {
    // No upper limit on l: the modulus comes from the normalised Legendre
    // recursion, which neither overflows nor allocates a table of (l+1)^2.
    for (const auto& c : large_l_cases) {
        double v = -1.0;
        int flag = 1;
        LIB_SPHYLMVAL(c.l, c.m, 0.3, -0.5, 0.8, v, flag);
        ASSERT_EQ(flag, 0);
        // The tolerance follows the reference, because a fixed 1e-10 would be about a third of the
        // value 3.2e-10 at l = 200, m = 150. The added 1e-300 is negligible for these rows.
        EXPECT_NEAR(v, c.modulus, 1e-10 * c.modulus + 1e-300) << c.l << "," << c.m;
    }
}

TEST(SphYlmVal, ZeroVectorRoundingAndRefusals) {
    struct Case {
        double l, m, x, y, z;
        int flag;
        double value;  // when accepted
    };
    const double y00 = 0.28209479177387814;
    // The zero vector has no direction but is accepted: Y(0,0), which needs none, keeps its
    // constant value and l = 2 gives 0. A length of 1e-11 is treated in the same way.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, y00},
        {2, 1, 0, 0, 0, 0, 0.0},
        {0.4, -0.4, 0, 0, 1e-11, 0, y00},             // rounds to (0,0); length below 1e-10
        {1, -1.5, 0, 0, 1, 1, 0.0},                   // m rounds to -2
        {2, 3, 1, 0, 0, 1, 0.0},
        {-1, 0, 1, 0, 0, 1, 0.0},
        {std::nan(""), 0, 1, 0, 0, 1, 0.0},
        {1.4, 1, 0, 0, 5, 0, 0.0},                    // |Y(1,1)| vanishes on the z axis
        {1, 1, 0, 7, 0, 0, std::sqrt(3.0 / (8.0 * pi))},
    };
    for (const auto& c : cases) {
        double v = -99.0;
        int flag = -1;
        LIB_SPHYLMVAL(c.l, c.m, c.x, c.y, c.z, v, flag);
        EXPECT_EQ(flag, c.flag) << c.l << "," << c.m;
        // One line covers both outcomes: a refused call must leave -99 in place, and the value
        // column is then ignored.
        EXPECT_NEAR(v, c.flag ? -99.0 : c.value, 1e-15) << c.l << "," << c.m;
    }
}

TEST(CubYlmVal, MatchesTheExplicitRealPolynomialsInTheirOrder) {
    // Cubic harmonic i of moment l as a positive multiple of its polynomial,
    // in the order s; x,y,z; yz,zx,xy,x2-y2,3z2-1; x(5x2-3), y(5y2-3),
    // z(5z2-3), y(x2-z2), z(x2-y2), x(y2-z2), xyz.
    auto expected = [](int l, int i, double x, double y, double z) {
        // These constants normalise the polynomials for x, y, z on the unit sphere, so callers of
        // the lambda must pass a unit vector; terms such as 3z2-1 also take the length to be 1.
        const double s1 = std::sqrt(3.0 / (4 * pi)), s2 = std::sqrt(15.0 / (4 * pi)),
                     s2b = std::sqrt(15.0 / (16 * pi)), s2c = std::sqrt(5.0 / (16 * pi)),
                     s3 = std::sqrt(7.0 / (16 * pi)), s3b = std::sqrt(105.0 / (16 * pi)),
                     s3c = std::sqrt(105.0 / (4 * pi));
        // Rows of the smaller moments are shorter than 7 and the rest is filled with zeros, so i
        // must stay within 1 to 2l+1 to name a real harmonic.
        const double table[4][7] = {
            {1.0 / std::sqrt(4 * pi)},
            {s1 * x, s1 * y, s1 * z},
            {s2 * y * z, s2 * z * x, s2 * x * y, s2b * (x * x - y * y), s2c * (3 * z * z - 1)},
            {s3 * x * (5 * x * x - 3), s3 * y * (5 * y * y - 3), s3 * z * (5 * z * z - 3), s3b * y * (x * x - z * z),
             s3b * z * (x * x - y * y), s3b * x * (y * y - z * z), s3c * x * y * z},
        };
        return table[l][i - 1];
    };
    for (const auto& d : directions) {
        const auto u = unit(d);
        for (int l = 0; l <= 3; ++l)
            for (int i = 1; i <= 2 * l + 1; ++i) {
                double v = -99.0;
                int flag = 1;
                // The raw direction goes in while the expected value uses the unit vector, which
                // checks the scaling too. For (0,0,-2) with l = 1, i = 3 the result is -0.4886:
                // unlike LIB_SPHYLMVAL, this routine keeps the sign.
                LIB_CUBYLMVAL(l, i, d[0], d[1], d[2], v, flag);
                ASSERT_EQ(flag, 0);
                EXPECT_NEAR(v, expected(l, i, u[0], u[1], u[2]), 1e-14) << "l=" << l << " i=" << i;
            }
    }
}

TEST(CubYlmVal, ZeroVectorAndRefusals) {
    struct Case {
        double l, i, x, y, z;
        int flag;
        double value;
    };
    // The vector (2,0,0) scales to x = 1, giving sqrt(3/(4 pi)) = 0.4886. The zero vector keeps
    // the constant for l = 0 and gives 0 for l = 3. Refused are i = 0, i above 2l+1 (6 for l = 2,
    // 2 for l = 0) and l outside 0 to 3.
    const Case cases[] = {
        {1, 1, 2, 0, 0, 0, 0.4886025119029199},
        {0, 1, 0, 0, 0, 0, 0.28209479177387814},
        {3, 7, 0, 0, 0, 0, 0.0},
        {2, 0, 1, 0, 0, 1, 0.0},
        {2, 6, 1, 0, 0, 1, 0.0},
        {4, 1, 1, 0, 0, 1, 0.0},
        {-1, 1, 1, 0, 0, 1, 0.0},
        {0, 2, 1, 0, 0, 1, 0.0},
        {1.5, 2.5, 0, 1, 0, 0, 0.0},  // (2,3) = xy vanishes on the y axis
    };
    for (const auto& c : cases) {
        double v = -99.0;
        int flag = -1;
        LIB_CUBYLMVAL(c.l, c.i, c.x, c.y, c.z, v, flag);
        EXPECT_EQ(flag, c.flag) << c.l << "," << c.i;
        EXPECT_NEAR(v, c.flag ? -99.0 : c.value, 1e-15) << c.l << "," << c.i;
    }
}
