/*
 * Exercises LIB_TETBARY on one fixed tetrahedron and ANA_SIMPLEX on short lists of complex values.
 * The barycentric tests go through a small helper and check that the weights rebuild the point,
 * stay correct for points outside and follow the corners when these are reordered. The ANA_SIMPLEX
 * tests pass a list that is changed in place, then compare moduli, phases and spacings with
 * offsets measured in units of the shared eps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "numkernels/simplex.h"

namespace {

using numkernels::ANA_SIMPLEX;
using numkernels::cplx;
using numkernels::LIB_TETBARY;

std::array<double, 4> bary(const std::array<double, 12>& v, std::array<double, 3> p) {
    std::array<double, 4> w{};
    LIB_TETBARY(v, p, w);
    return w;
}

// Corner c occupies entries 3c to 3c+2 as x, y, z. The corners must not be coplanar, or the
// weights would not be unique.
const std::array<double, 12> tet = {0.1, -0.2, 0.3, 1.4, 0.1, 0.2, 0.3, 1.1, -0.4, 0.2, 0.5, 1.7};

// The second point lies outside the tetrahedron and the third is corner 0, so the identities are
// checked beyond the interior too.
TEST(TetBary, WeightsReproduceThePointAndSumToOne) {
    for (std::array<double, 3> p : {std::array<double, 3>{0.4, 0.3, 0.5}, {2.0, -1.0, 0.7}, {0.1, -0.2, 0.3}}) {
        const auto w = bary(tet, p);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-14);
        for (int k = 0; k < 3; ++k) {
            double x = 0.0;
            for (int c = 0; c < 4; ++c) x += w[c] * tet[3 * c + k];
            EXPECT_NEAR(x, p[k], 1e-13);
        }
    }
}

TEST(TetBary, CornersCentroidOutsideAndOrientation) {
    for (int c = 0; c < 4; ++c) {
        const auto w = bary(tet, {tet[3 * c], tet[3 * c + 1], tet[3 * c + 2]});
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k], k == c ? 1.0 : 0.0, 1e-14) << c << k;
    }
    std::array<double, 3> centroid{};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) centroid[k] += 0.25 * tet[3 * c + k];
    for (double w : bary(tet, centroid)) EXPECT_NEAR(w, 0.25, 1e-14);

    // The weights still sum to 1 outside, so a negative one is what tells such a point from an
    // inner one.
    const auto outside = bary(tet, {3.0, 3.0, 3.0});
    EXPECT_LT(*std::min_element(outside.begin(), outside.end()), 0.0);

    // Swapping two corners flips the sign of the volume, not the weights.
    std::array<double, 12> swapped = tet;
    // Corners 1 and 2 trade places, so weight 1 of the original must equal weight 2 of the swapped
    // set and the reverse.
    for (int k = 0; k < 3; ++k) std::swap(swapped[3 + k], swapped[6 + k]);
    const auto w1 = bary(tet, {0.4, 0.3, 0.5});
    const auto w2 = bary(swapped, {0.4, 0.3, 0.5});
    EXPECT_NEAR(w1[0], w2[0], 1e-14);
    EXPECT_NEAR(w1[1], w2[2], 1e-14);
    EXPECT_NEAR(w1[2], w2[1], 1e-14);
    EXPECT_NEAR(w1[3], w2[3], 1e-14);
}

constexpr double eps = 1e-6;
constexpr double pi = std::numbers::pi;

TEST(AnaSimplex, EqualRealValuesBecomeDistinctAndRegular) {
    for (char code : {'4', '6'}) {
        const int n = code == '4' ? 4 : 6;
        std::vector<cplx> z(6, cplx(0.7, 0.0));
        ANA_SIMPLEX(z, code, eps);
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(z[i].imag(), 0.0) << code << i;
            EXPECT_LT(std::abs(z[i] - 0.7), 5 * eps) << code << i;
            // Distinct means more than 1e-8 apart here, while the check above keeps each value
            // within 5e-6 of 0.7.
            for (int j = 0; j < i; ++j) EXPECT_GT(std::abs(z[i] - z[j]), 0.01 * eps) << code << i << j;
        }
    }
}

TEST(AnaSimplex, ZeroPairGoesAboveTheOrigin) {
    std::vector<cplx> z = {0.0, 0.0, cplx(1.0, 1.0), cplx(-2.0, 0.5)};
    ANA_SIMPLEX(z, '4', eps);
    const double c[2] = {0.29289321881345254, 0.6909830056250525};
    // With eps = 1e-6 the two moduli become about 2.609e-6 and 1.809e-6, so the former zeros
    // differ in size as well as in phase.
    const double d[2] = {0.10899347581163221, -0.6909830056250525};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(std::arg(z[i]), pi / 2 - c[i] * eps, 1e-15) << i;
        EXPECT_NEAR(std::abs(z[i]), (2.5 + d[i]) * eps, 1e-18) << i;
    }
}

TEST(AnaSimplex, NegativeRealValueTakesTheSideOfItsPartner) {
    const double c1 = 0.29289321881345254, c3 = 1.156434465040231;
    struct Case {
        double partner_imag;
        double side;  // +1: just below pi, -1: just above -pi
    } cases[] = {{0.3, 1.0}, {0.5 * eps, 1.0}, {-0.3, -1.0}};
    for (const auto& k : cases) {
        // Entry 0 starts slightly above the axis, yet with partners at -0.3 it must end near -pi:
        // the partner's sign decides, not its own. For +0.3 its phase is pi - 2.293e-6.
        std::vector<cplx> z = {cplx(-0.8, 0.3 * eps), cplx(0.4, k.partner_imag), cplx(-0.5, 0.0),
                               cplx(0.9, k.partner_imag)};
        ANA_SIMPLEX(z, '4', eps);
        EXPECT_NEAR(std::arg(z[0]), k.side * (pi - 2 * eps - c1 * eps), 1e-15) << k.partner_imag;
        EXPECT_NEAR(std::arg(z[2]), k.side * (pi - 2 * eps - c3 * eps), 1e-15) << k.partner_imag;
    }
}

TEST(AnaSimplex, SecondSnappedMemberOfATripleStaysJustAboveTheAxis) {
    // The trailing ones bring the list to the six values that code '6' requires.
    std::vector<cplx> z = {cplx(-0.6, 0.0), cplx(-0.7, 0.0), cplx(0.5, -0.4), 1.0, 1.0, 1.0};
    ANA_SIMPLEX(z, '6', eps);
    EXPECT_LT(z[0].imag(), 0.0);                                               // took the side of z[2]
    EXPECT_NEAR(std::arg(z[1]), pi - 2 * eps - 1.8910065241883678 * eps, 1e-15);  // stays on top
    EXPECT_LT(z[2].imag(), 0.0);
}

TEST(AnaSimplex, RegularValuesMoveLittleAndOtherCodesNothing) {
    std::vector<cplx> z = {cplx(0.3, 0.4), cplx(-1.0, 2.0), cplx(0.5, -0.25), cplx(-3.0, -1.0), cplx(9, 9),
                           cplx(8, 8)};
    const auto orig = z;
    ANA_SIMPLEX(z, '4', eps);
    for (int i = 0; i < 4; ++i) EXPECT_LT(std::abs(z[i] - orig[i]), 5 * eps * std::abs(orig[i])) << i;
    EXPECT_EQ(z[4], orig[4]);
    EXPECT_EQ(z[5], orig[5]);
    // One list serves all three codes, so a change made by any of them would show.
    auto untouched = orig;
    for (char code : {'5', 'x', '\0'}) {
        ANA_SIMPLEX(untouched, code, eps);
        EXPECT_EQ(untouched, orig);
    }
    std::vector<cplx> short_list(4);
    EXPECT_THROW(ANA_SIMPLEX(short_list, '6', eps), std::invalid_argument);
}

}  // namespace
