/*
 * Checks the rotation matrices of orbital moments and of spin 1/2, and the constant matrices that
 * lead between spherical, cartesian and cubic functions. Matrices are flat complex arrays by
 * columns, and a set holds the blocks of l = 0, 1, 2, ... one after another with (2l+1)^2 entries
 * each. Small helpers call the library on a prefilled set and cut one block out. The tests then
 * compare that block with an independent route such as a matrix exponential, with group
 * properties, or with values worked out by hand. The last test builds spherical blocks first,
 * since the cartesian and cubic forms are derived from them.
 */
#include "harmonics/basis_matrices.h"
#include "harmonics/rotation_blocks.h"

#include "test_support.h"

#include "kernels/specfun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace harmonics {
namespace {

constexpr double kPi = 3.141592653589793;
const cplx I(0.0, 1.0);

// Copies the block of l out of a set. The set must reach at least to the end of that block: l = 1
// takes the 9 entries from 1 to 9.
std::vector<cplx> block_of(const std::vector<cplx>& set, int l) {
    const int n = 2 * l + 1;
    return std::vector<cplx>(set.begin() + lblock_offset(l), set.begin() + lblock_offset(l) + n * n);
}

std::vector<cplx> lrotmat(int l, std::array<double, 3> axis, double phi, double finv = 0.0, double frot = 1.0) {
    // The set ends with the block of l, and the blocks of smaller l keep the filler 7. Comparisons
    // of whole sets therefore see equal fillers, while sums and products must skip them.
    std::vector<cplx> set(static_cast<std::size_t>(lblock_length(l)), cplx(7.0));
    LIB_LROTMAT(l, axis, phi, finv, frot, set, lblock_length(l));
    return set;
}

std::array<cplx, 4> yrotmat(std::array<double, 3> axis, double phi, double finv = 0.0, double frot = 1.0) {
    std::array<cplx, 4> u{};
    LIB_YROTMAT(axis, phi, finv, frot, u);
    return u;
}

// Takes c from 1 and m from -1 to 1; the last index argument selects l = 1 in the table.
cplx detail_cubic(int c, int m) {  // S(c, m) of the p functions
    std::array<cplx, kernels::trans_table_size> t{};
    kernels::LIB_SPH2CUB(t);
    return t[static_cast<std::size_t>(kernels::trans_index(c, m, 1))];
}

TEST(PolarAngles, Cases) {
    struct Case {
        double v[3], theta, phi;
    };
    // These pin the conventions at the degenerate points: the zero vector gives (0, 0), the -z
    // axis gets phi = 0, and -x gets +pi, not -pi. In the last case the length is 2, so cos(theta)
    // = sqrt(2)/2 and theta = pi/4.
    const Case cases[] = {
        {{0, 0, 0}, 0, 0},           {{0, 0, 5}, 0, 0},        {{0, 0, -2}, kPi, 0},
        {{-1, 0, 0}, kPi / 2, kPi},  {{0, -1, 0}, kPi / 2, -kPi / 2}, {{1, 1, 0}, kPi / 2, kPi / 4},
        {{1, -1, std::sqrt(2.0)}, kPi / 4, -kPi / 4},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an angle that is left unwritten fails.
        double t = -1, p = -1;
        LIB_POLANG(std::span<const double, 3>(c.v, 3), t, p);
        EXPECT_NEAR(t, c.theta, 1e-15);
        EXPECT_NEAR(p, c.phi, 1e-15);
    }
}

TEST(LRotMat, EqualsTheExponentialOfTheAngularMomentum) {
    // The axes are not normalised, so the length must drop out of the result. Both directions of z
    // are included because the azimuth is undefined there.
    const double axes[][3] = {{0.3, -0.5, 0.7}, {1, 0, 0}, {-1, 1, 0.2}, {0, 0, 1}, {0, 0, -1}, {0.2, 0.9, -0.4}};
    const double angles[] = {0.7, kPi, 2.0 * kPi / 3.0, -1.3};
    for (int l = 1; l <= 3; ++l)
        for (const auto& ax : axes)
            for (double phi : angles) {
                const auto got = block_of(lrotmat(l, {ax[0], ax[1], ax[2]}, phi), l);
                const auto want = test::rotation_by_exponential(l, ax, phi);
                EXPECT_LT(test::max_diff(got, want), 1e-13) << "l=" << l << " axis " << ax[0] << "," << ax[1] << "," << ax[2];
            }
}

TEST(LRotMat, UnitaryCompositionAndCharacters) {
    const std::array<double, 3> axis = {0.4, -0.3, 0.8};
    for (int l = 0; l <= 4; ++l) {
        const int n = 2 * l + 1;
        const auto a = block_of(lrotmat(l, axis, 0.9), l);
        const auto b = block_of(lrotmat(l, axis, 1.6), l);
        const auto ab = block_of(lrotmat(l, axis, 2.5), l);
        // Rotations about one axis add their angles, here 0.9 + 1.6 = 2.5.
        EXPECT_LT(test::max_diff(test::matmul(a, b, n), ab), 1e-13);
        std::vector<cplx> ah(a.size());
        // The conjugate transpose; for a unitary block it is also the inverse.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) ah[i + n * j] = std::conj(a[j + n * i]);
        std::vector<cplx> unit(a.size(), 0.0);
        for (int i = 0; i < n; ++i) unit[i + n * i] = 1.0;
        EXPECT_LT(test::max_diff(test::matmul(ah, a, n), unit), 1e-13);
        // the character of a rotation by w: sin((l+1/2)w)/sin(w/2)
        for (double w : {0.9, 2.5, 4.0}) {
            const auto d = block_of(lrotmat(l, axis, w), l);
            cplx tr = 0.0;
            for (int i = 0; i < n; ++i) tr += d[i + n * i];
            // For l = 1 the formula equals 1 + 2 cos(w), about 2.243 at w = 0.9. The angles must
            // avoid multiples of 2 pi, where the quotient becomes 0/0.
            EXPECT_NEAR(std::abs(tr - std::sin((l + 0.5) * w) / std::sin(0.5 * w)), 0.0, 1e-12);
        }
    }
}

TEST(LRotMat, SwitchesAndTheMinusZAxis) {
    // About z the block is diagonal with exp(-i m phi). At phi = pi/2 the entries for m = -1, 0, 1
    // are i, 1, -i, found at 0, 4 and 8.
    const auto z = block_of(lrotmat(1, {0, 0, 1}, kPi / 2), 1);
    EXPECT_NEAR(std::abs(z[0] - I), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(z[4] - 1.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(z[8] + I), 0.0, 1e-15);
    // a rotation about -z by phi is the rotation about +z by -phi
    for (int l = 1; l <= 3; ++l)
        EXPECT_LT(test::max_diff(lrotmat(l, {0, 0, -1}, 0.8), lrotmat(l, {0, 0, 1}, -0.8)), 1e-15);
    // Half a turn about x takes m to -m with the factor (-1)^l, which is -1 for l = 1, so just the
    // antidiagonal is filled.
    const auto x = block_of(lrotmat(1, {1, 0, 0}, kPi), 1);
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2) EXPECT_NEAR(std::abs(x[(m1 + 1) + 3 * (m2 + 1)] - (m1 == -m2 ? -1.0 : 0.0)), 0.0, 1e-15);

    // Inversion multiplies a block by (-1)^l, so the l = 0 block stays exactly 1.
    EXPECT_EQ(lrotmat(0, {0.3, 0.1, 0.2}, 1.1, 1.0)[0], cplx(1.0));
    // With frot = 0 the axis and angle have no effect. The inversion is still on, but its factor
    // for l = 2 is +1, which leaves the unit matrix.
    const auto off = lrotmat(2, {0.3, 0.1, 0.2}, 1.1, 1.0, 0.0);
    for (int m1 = -2; m1 <= 2; ++m1)
        for (int m2 = -2; m2 <= 2; ++m2) EXPECT_EQ(off[lblock_index(2, m1, m2)], cplx(m1 == m2 ? 1.0 : 0.0));
    const auto plain = lrotmat(1, {0.3, 0.1, 0.2}, 1.1), inverted = lrotmat(1, {0.3, 0.1, 0.2}, 1.1, 1.0);
    // Starts at 1 because entry 0 belongs to l = 0 and holds the filler 7 in both sets; the sum
    // there would be 14.
    for (int e = 1; e < 10; ++e) EXPECT_NEAR(std::abs(inverted[e] + plain[e]), 0.0, 1e-15);

    // only the block of l is written
    std::vector<cplx> set(static_cast<std::size_t>(lblock_length(3)), cplx(7.0));
    LIB_LROTMAT(2, std::array<double, 3>{1, 2, 3}, 0.4, 0.0, 1.0, set, lblock_length(3));
    // The block of l = 2 covers entries 10 to 34 of the 84, so 0 to 9 and 35 to 83 must still hold
    // 7.
    for (int e = 0; e < lblock_length(3); ++e)
        if (e < lblock_offset(2) || e >= lblock_offset(3)) {
            EXPECT_EQ(set[e], cplx(7.0));
        }
}

TEST(YRotMat, SpinRotationInversionAndConsistencyWithTheOrbitalBlock) {
    const double axes[][3] = {{0.3, -0.5, 0.7}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {-0.2, 0.6, 0.1}};
    const auto sq = LIB_SQ2MAT2();
    // Spin indices a and b count from 1, and mu = -1, 0, 1 selects one of three consecutive 2 x 2
    // matrices.
    auto sig = [&](int mu, int a, int b) { return sq[(a - 1) + 2 * (b - 1) + 4 * (mu + 1)]; };
    for (const auto& ax : axes)
        for (double phi : {0.7, kPi, -2.1}) {
            // exp(-i phi n.sigma/2) = cos(phi/2) - i sin(phi/2) n.sigma
            const double r = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
            const double nx = ax[0] / r, ny = ax[1] / r, nz = ax[2] / r, c = std::cos(phi / 2), s = std::sin(phi / 2);
            // Stored by columns, so the second entry is row 2, column 1 and carries nx + i ny.
            const std::array<cplx, 4> want = {c - I * s * nz, -I * s * (nx + I * ny), -I * s * (nx - I * ny), c + I * s * nz};
            const auto u = yrotmat({ax[0], ax[1], ax[2]}, phi);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(u[k] - want[k]), 0.0, 1e-15);
            // with the inversion the rotation stays: i times the rotation
            const auto ui = yrotmat({ax[0], ax[1], ax[2]}, phi, 1.0);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(std::abs(ui[k] - I * want[k]), 0.0, 1e-15);
            // U^H sigma(mu) U = sum_k conj(D1(mu,k)) sigma(k): spin and orbit describe one rotation
            const auto d1 = lrotmat(1, {ax[0], ax[1], ax[2]}, phi);
            for (int mu = -1; mu <= 1; ++mu)
                for (int a = 1; a <= 2; ++a)
                    for (int b = 1; b <= 2; ++b) {
                        cplx x = 0.0, y = 0.0;
                        // Conjugating u(p, a) with the row index p summed gives the element (a, p)
                        // of U^H.
                        for (int p = 1; p <= 2; ++p)
                            for (int q = 1; q <= 2; ++q) x += std::conj(u[(p - 1) + 2 * (a - 1)]) * sig(mu, p, q) * u[(q - 1) + 2 * (b - 1)];
                        for (int k = -1; k <= 1; ++k) y += std::conj(d1[lblock_index(1, mu, k)]) * sig(k, a, b);
                        EXPECT_NEAR(std::abs(x - y), 0.0, 1e-14);
                    }
        }
    // With frot = 0 the result is the exact unit matrix even though the inversion is on: the
    // factor i is not applied.
    const auto off = yrotmat({1, 2, 3}, 0.5, 1.0, 0.0);
    EXPECT_EQ(off, (std::array<cplx, 4>{1.0, 0.0, 0.0, 1.0}));
    const auto x = yrotmat({1, 0, 0}, kPi);
    // cos(kPi / 2) is a tiny nonzero number in floating point, so this is compared with a
    // tolerance.
    EXPECT_NEAR(std::abs(x[0]), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(x[1] + I), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(x[2] + I), 0.0, 1e-15);
}

TEST(BasisMatrices, PauliComponentsCartesianPAndAngularMomentum) {
    const auto s2 = LIB_SQ2MAT2(), s1 = LIB_SQ2MAT1();
    auto sig = [&](int mu, int a, int b) { return s2[(a - 1) + 2 * (b - 1) + 4 * (mu + 1)]; };
    for (int mu = -1; mu <= 1; ++mu)
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) {
                // The adjoint of component mu is (-1)^mu times component -mu. The test against 0
                // also works for mu = -1, where the remainder is -1.
                EXPECT_EQ(std::conj(sig(mu, b, a)), (mu % 2 == 0 ? 1.0 : -1.0) * sig(-mu, a, b));
                EXPECT_EQ(s1[(a - 1) + 2 * (b - 1) + 4 * (mu + 1)], std::conj(sig(mu, b, a)));
            }
    const auto p = LIB_P2CUB1(), pc = LIB_P2CUB1C(), ph = LIB_P2CUB2(), pt = LIB_P2CUB2C();
    std::vector<cplx> pv(p.begin(), p.end()), phv(ph.begin(), ph.end());
    std::vector<cplx> unit(9, 0.0);
    unit[0] = unit[4] = unit[8] = 1.0;
    EXPECT_LT(test::max_diff(test::matmul(pv, phv, 3), unit), 1e-15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(pc[i + 3 * j], std::conj(p[i + 3 * j]));
            // Swapping the indices on p alone makes this the adjoint, which is why the product
            // above gives the unit matrix.
            EXPECT_EQ(ph[i + 3 * j], std::conj(p[j + 3 * i]));
            EXPECT_EQ(pt[i + 3 * j], p[j + 3 * i]);
            // the cubic p functions are conj(P(c, m)) times Y(1, m)
            EXPECT_NEAR(std::abs(std::conj(p[i + 3 * j]) - detail_cubic(i + 1, j - 1)), 0.0, 1e-15);
        }
    // [Lx, Ly] = i Lz on the cartesian functions
    const auto lc = LIB_LCART1();
    // The three 3 x 3 matrices lie one after another: Lx in 0 to 8, Ly in 9 to 17, Lz from 18.
    std::vector<cplx> lx(lc.begin(), lc.begin() + 9), ly(lc.begin() + 9, lc.begin() + 18), lz(lc.begin() + 18, lc.end());
    const auto comm = test::add(test::matmul(lx, ly, 3), test::matmul(ly, lx, 3), -1.0);
    std::vector<cplx> ilz(lz);
    for (auto& v : ilz) v *= I;
    EXPECT_LT(test::max_diff(comm, ilz), 1e-15);
}

TEST(BasisMatrices, CartesianAndCubicFormsOfRotationBlocks) {
    std::vector<cplx> a(10, 0.0), b(10, cplx(5.0));
    // Entries 1, 5 and 9 are the diagonal of the l = 1 block, behind the single l = 0 entry.
    a[1] = I, a[5] = 1.0, a[9] = -I;  // pi/2 about z
    LIB_ROT3C1(a, b, 10);
    // Entry 0 is not touched and keeps 5. The first column (0, 1, 0) takes x to y, and the second
    // (-1, 0, 0) takes y to -x.
    const std::vector<cplx> want = {5.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    EXPECT_LT(test::max_diff(b, want), 1e-15);
    std::vector<cplx> back(10, 0.0);
    LIB_ROT3C2(b, back, 10, LIB_P2CUB1());
    EXPECT_LT(test::max_diff(std::vector<cplx>(back.begin() + 1, back.end()), std::vector<cplx>(a.begin() + 1, a.end())), 1e-15);
    // The l = 1 block needs a set of 10 entries; with a length of 9 nothing may be written.
    std::vector<cplx> c(10, cplx(3.0));
    LIB_ROT3C1(a, c, 9);
    EXPECT_EQ(c, std::vector<cplx>(10, cplx(3.0)));

    // the cubic form of the l = 1 block is the cartesian rotation matrix
    std::array<cplx, kernels::trans_table_size> s{};
    kernels::LIB_SPH2CUB(s);
    std::vector<cplx> d(84);
    // Each call writes just its own block, so four calls are needed to fill the 1 + 9 + 25 + 49 =
    // 84 entries.
    for (int l = 0; l <= 3; ++l) LIB_LROTMAT(l, std::array<double, 3>{0.2, -0.7, 0.4}, 1.2, 0.0, 1.0, d, 84);
    std::vector<cplx> cart(84, 0.0), cub(84, 0.0);
    LIB_ROT3C1(d, cart, 84);
    LIB_CUBWIG(d, cub, 1, s);
    EXPECT_LT(test::max_diff(std::vector<cplx>(cart.begin() + 1, cart.begin() + 10),
                             std::vector<cplx>(cub.begin() + 1, cub.begin() + 10)), 1e-15);
    // cubic blocks of a real rotation are real and orthogonal
    for (int l = 0; l <= 3; ++l) {
        LIB_CUBWIG(d, cub, l, s);
        const int n = 2 * l + 1;
        const auto w = block_of(cub, l);
        for (const auto& v : w) EXPECT_NEAR(v.imag(), 0.0, 1e-14);
        std::vector<cplx> wt(w.size());
        // A plain transpose is enough for the inverse, since the imaginary parts were just checked
        // to vanish.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) wt[i + n * j] = w[j + n * i];
        std::vector<cplx> unit(w.size(), 0.0);
        for (int i = 0; i < n; ++i) unit[i + n * i] = 1.0;
        EXPECT_LT(test::max_diff(test::matmul(wt, w, n), unit), 1e-14);
    }
    std::vector<cplx> dd(84, 0.0);
    dd[0] = 0.5;
    LIB_CUBWIG(dd, cub, 0, s);
    EXPECT_EQ(cub[0], cplx(0.5));
    // The cubic tables end at l = 3. If the call did not stop, the helper would return "<no stop>"
    // and the comparison would fail.
    EXPECT_EQ(test::stop_message([&] { LIB_CUBWIG(dd, cub, 4, s); }), "L>3 in LIB_CUBWIG");
}

}  // namespace
}  // namespace harmonics
