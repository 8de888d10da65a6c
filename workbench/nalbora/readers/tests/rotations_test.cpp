/*
 * Checks the rotation matrices for spherical harmonics and for spin, and the routine that applies
 * them to a block of coefficients. The harmonics are compared with a rotation of the argument
 * vector worked out independently, special angles with their closed forms, and the block routine
 * by rotating there and back. The blocks for l = 0 to 3 lie one after another in a single array,
 * and the tests share the helpers that fill and index it. Angles are in radians, and axes need not
 * have unit length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "harmonics/ylm.h"
#include "readers/rotations.h"

namespace nalbora::readers {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kLmax = 3;
// The sum of (2l+1)^2 over l = 0 to 3: 1 + 9 + 25 + 49 = 84, which is also 4 * 7 * 9 / 3.
constexpr int kLd = (kLmax + 1) * (2 * kLmax + 1) * (2 * kLmax + 3) / 3;

// Number of elements in the blocks below l, for example 2 * 3 * 5 / 3 = 10 for l = 2 (1 + 9).
// offset(kLmax + 1) equals kLd, so offset(l + 1) serves as the end of block l up to the last one.
int offset(int l) { return l * (2 * l - 1) * (2 * l + 1) / 3; }
// The first index m runs fastest and both indices start at -l: element (1, -1) of l = 1 is at 1 +
// 2 + 0 = 3.
cplx& at(std::vector<cplx>& d, int l, int m, int n) {
    return d[static_cast<std::size_t>(offset(l) + (m + l) + (n + l) * (2 * l + 1))];
}

std::vector<cplx> wigner(const std::array<double, 3>& axis, double alpha, double inversion = 0.0) {
    std::vector<cplx> d(kLd);
    // WIGROT fills one l per call, so the loop is needed to complete the array.
    for (int l = 0; l <= kLmax; ++l) WIGROT(l, axis, alpha, inversion, d);
    return d;
}

// Rodrigues: the vector v turned by `alpha` about the unit axis n.
std::array<double, 3> turned(const std::array<double, 3>& n, double alpha, const std::array<double, 3>& v) {
    const double c = std::cos(alpha), s = std::sin(alpha);
    const double dot = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
    const std::array<double, 3> cross = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
    std::array<double, 3> out{};
    // This form holds only for a unit axis, so callers must normalise first.
    for (int k = 0; k < 3; ++k) out[k] = v[k] * c + cross[k] * s + n[k] * dot * (1 - c);
    return out;
}

TEST(Rotations, TheWignerBlocksRotateTheHarmonics) {
    // (R Y_lm)(r) = Y_lm(R^-1 r) = sum_m' Y_lm'(r) D(m', m), for every axis,
    // the one along -z included.
    const std::array<double, 3> r = {0.3, -0.5, 0.81};
    for (const std::array<double, 3>& axis :
         {std::array<double, 3>{0.2, 0.7, -0.4}, std::array<double, 3>{0, 0, 1}, std::array<double, 3>{0, 0, -2}}) {
        const double alpha = 1.1;
        const double norm = std::hypot(axis[0], axis[1], axis[2]);
        // Only the comparison vector needs the unit axis; the rotation matrices get the axis as it
        // stands, so the length 2 of the last one also tests their normalisation.
        const std::array<double, 3> n = {axis[0] / norm, axis[1] / norm, axis[2] / norm};
        // Turning by -alpha gives R^-1 r. The length of r is not exactly 1, but the rotation keeps
        // it, so both sets of harmonics are taken at the same radius.
        const std::array<double, 3> back = turned(n, -alpha, r);
        std::vector<cplx> y((kLmax + 1) * (kLmax + 1)), yr(y.size());
        harmonics::LIB_YLM(r[0], r[1], r[2], kLmax, y);
        harmonics::LIB_YLM(back[0], back[1], back[2], kLmax, yr);
        std::vector<cplx> d = wigner(axis, alpha);
        for (int l = 0; l <= kLmax; ++l)
            for (int m = -l; m <= l; ++m) {
                cplx sum = 0;
                // The harmonics are packed as l * l + l + m, so l = 2, m = -1 is element 5. The
                // sum runs over the first index of D; summing over the second would test the
                // transposed matrix.
                for (int mp = -l; mp <= l; ++mp) sum += y[static_cast<std::size_t>(l * l + l + mp)] * at(d, l, mp, m);
                EXPECT_NEAR(std::abs(sum - yr[static_cast<std::size_t>(l * l + l + m)]), 0.0, 1e-12)
                    << "axis " << axis[2] << " l " << l << " m " << m;
            }
    }
}

TEST(Rotations, SpecialRotationsAndTheInversion) {
    std::vector<cplx> d = wigner({0, 0, 1}, kPi / 2);
    // About z the block is diagonal with exp(-i m alpha), so a quarter turn gives i for m = -1, 1
    // for m = 0 and -i for m = 1.
    EXPECT_NEAR(std::abs(at(d, 1, -1, -1) - std::polar(1.0, kPi / 2)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(at(d, 1, 0, 0) - 1.0), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(at(d, 1, 1, 1) - std::polar(1.0, -kPi / 2)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(at(d, 1, 1, -1)), 0.0, 1e-14);

    std::array<cplx, 4> u{};
    // The spin matrix depends on half the angle: a half turn about x has cos(pi/2) = 0 on the
    // diagonal and -i sin(pi/2) = -i beside it.
    SPINROT({1, 0, 0}, kPi, 0.0, u);
    EXPECT_NEAR(std::abs(u[0]), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(u[3]), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(u[1] - cplx(0, -1)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(u[2] - cplx(0, -1)), 0.0, 1e-14);
    // A full turn changes the sign of a spin but returns harmonics of integer l to themselves,
    // hence -1 here and +1 for the blocks below.
    SPINROT({0.3, 0.1, 1}, 2 * kPi, 0.0, u);
    EXPECT_NEAR(std::abs(u[0] + 1.0), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(u[3] + 1.0), 0.0, 1e-14);
    const std::vector<cplx> full = wigner({0.3, 0.1, 1}, 2 * kPi);
    // A step of 2l + 2 moves one row and one column on, so the index runs along the diagonal.
    for (int l = 0; l <= kLmax; ++l)
        for (int m = -l; m <= l; ++m) EXPECT_NEAR(std::abs(full[static_cast<std::size_t>(offset(l) + (m + l) * (2 * l + 2))] - 1.0), 0.0, 1e-12);

    // The inversion: odd l change sign; the spin matrix is multiplied by i.
    const std::vector<cplx> plain = wigner({1, 2, 3}, 0.7), inverted = wigner({1, 2, 3}, 0.7, 1.0);
    for (int l = 0; l <= kLmax; ++l)
        for (std::size_t k = static_cast<std::size_t>(offset(l)); k < static_cast<std::size_t>(offset(l + 1)); ++k)
            EXPECT_NEAR(std::abs(inverted[k] - (l % 2 ? -1.0 : 1.0) * plain[k]), 0.0, 1e-14);
    std::array<cplx, 4> up{}, ui{};
    SPINROT({1, 2, 3}, 0.7, 0.0, up);
    SPINROT({1, 2, 3}, 0.7, 1.0, ui);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(ui[k] - cplx(0, 1) * up[k]), 0.0, 1e-14);
}

TEST(Rotations, ABlockRotatedThereAndBackIsUnchanged) {
    const int l = 2;
    const std::array<double, 3> axis = {0.4, -0.3, 0.8};
    for (int nspc : {1, 2}) {
        // Each of the 2 * nspc slices holds a full set of blocks, 84 elements apart; nspc = 2
        // gives 336 elements. The outputs start at zero, so writes outside the block can be
        // noticed.
        std::vector<cplx> x(static_cast<std::size_t>(kLd) * 2 * nspc), y(x.size()), z(x.size());
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = cplx(std::sin(0.3 * k), std::cos(0.7 * k));
        // The inverse rotation has the same axis and the opposite angle, for the harmonics and for
        // the spin alike.
        const std::vector<cplx> d1 = wigner(axis, 0.9), d2 = wigner(axis, -0.9);
        std::array<cplx, 4> u1{}, u2{};
        SPINROT(axis, 0.9, 0.0, u1);
        SPINROT(axis, -0.9, 0.0, u2);
        VIZ_ROTLBLK(y, x, l, d1, u1, kLd, 2, nspc);
        VIZ_ROTLBLK(z, y, l, d2, u2, kLd, 2, nspc);
        // Only elements 10 to 34 of each slice belong to l = 2; the rest of z cannot match x,
        // because the rotation does not copy the other blocks.
        const std::size_t begin = static_cast<std::size_t>(offset(l)), end = static_cast<std::size_t>(offset(l + 1));
        for (int slice = 0; slice < 2 * nspc; ++slice)
            for (std::size_t k = begin; k < end; ++k) {
                const std::size_t i = k + static_cast<std::size_t>(kLd * slice);
                EXPECT_NEAR(std::abs(z[i] - x[i]), 0.0, 1e-12) << nspc << " " << slice << " " << k;
            }
        // Outside the block of l nothing is written.
        EXPECT_EQ(y[0], cplx(0));
    }
}

}  // namespace
}  // namespace nalbora::readers
