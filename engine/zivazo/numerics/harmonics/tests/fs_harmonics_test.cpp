/*
 * Checks the tight-binding and cubic harmonics and the matrices that carry them from a wave vector
 * to its rotated image. The group helper builds rotation data with WIGMAT, LIB_TBTRANSCUB turns
 * these into one column of l blocks per group entry, and harm evaluates the functions at a vector
 * and at its image so that both routes can be compared. WIGMAT has to run before LIB_TBTRANSCUB,
 * and lrotg has to be set before WIGMAT. Several output buffers start with a marker value, which
 * shows whether a routine wrote an element or left it alone.
 */
#include "harmonics/fs_harmonics.h"

#include "test_support.h"

#include "kernels/specfun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace harmonics {
namespace {

// Element 0 stands in front of the harmonics, so block l starts at 1 + l * l and the length is
// (lwav + 1)^2 + 1, for example 17 for lwav = 3. The fill value 9.0 makes an unwritten element
// visible in the exact comparisons.
std::vector<double> harm(double x, double y, double z, int lwav, int kind, double e0 = 0.0) {
    std::vector<double> h(static_cast<std::size_t>((lwav + 1) * (lwav + 1) + 1), 9.0);
    LIB_TBHARM(x, y, z, h, e0, lwav, kind);
    return h;
}

TEST(FsHarmonics, ValuesAtSpecialVectors) {
    EXPECT_EQ(harm(0, 0, 0, 3, 3), (std::vector<double>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(harm(0, 0, 0, 3, 5), harm(0, 0, 0, 3, 3));
    // Kind 1 adds e0 to element 0: at the zero vector that is 3 + 0.4 = 3.4.
    EXPECT_EQ(harm(0, 0, 0, 2, 1, 0.4), (std::vector<double>{3.4, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto h2 = harm(0, 0, 0, 2, 2);
    // Index 9 is 1 + 4 + 4, the last of the five l = 2 functions. For kind 2 it does not vanish at
    // the zero vector.
    for (int i = 0; i <= 9; ++i) EXPECT_NEAR(h2[i], i <= 1 ? 1.0 : i == 9 ? std::sqrt(3.0) : 0.0, 1e-15);
    for (int kind : {1, 2, 3, 5}) EXPECT_EQ(harm(0.3, 0.1, 0.2, 0, kind).size(), 2u);
    EXPECT_EQ(harm(0.3, 0.1, 0.2, 0, 1)[1], 1.0);
    // Kind -1 clears the whole array, element 0 included, so none of the 9.0 markers survives.
    EXPECT_EQ(harm(0.3, 0.1, 0.2, 2, -1), std::vector<double>(10, 0.0));
    EXPECT_EQ(test::stop_message([] { harm(0.1, 0.2, 0.3, 3, 1); }), "<LIB_TBHARM>:: LWAV.GT.2 NOT READY");
    // the solid form scales block l by |k|^l
    const auto unit = harm(0.36, 0.48, 0.8, 3, 3), solid = harm(0.72, 0.96, 1.6, 3, 5);
    // The first vector has length 1 (0.1296 + 0.2304 + 0.64 = 1) and the second is twice as long,
    // so block l must grow by 2^l, which is 8 for l = 3.
    for (int l = 0; l <= 3; ++l)
        for (int j = 0; j <= 2 * l; ++j) EXPECT_NEAR(solid[1 + l * l + j], std::pow(2.0, l) * unit[1 + l * l + j], 1e-14);
}

TEST(FsHarmonics, CubicHarmonicsAgreeWithTheSharedKernel) {
    const double x = 0.36, y = -0.48, z = 0.8;
    // The 25 = (4 + 1)^2 elements hold l = 0 to 4 without an extra leading element, so function i
    // of block l sits at l * l + i - 1.
    std::vector<cplx> yc(25, cplx(7.0));
    LIB_CUBYLM(x, y, z, yc, 4);
    for (int l = 0; l <= 3; ++l)
        for (int i = 1; i <= 2 * l + 1; ++i) {
            double v = 0.0;
            // Starts nonzero, so the 0 asserted below must come from the kernel.
            int flag = 1;
            kernels::LIB_CUBYLMVAL(l, i, x, y, z, v, flag);
            ASSERT_EQ(flag, 0);
            EXPECT_NEAR(yc[l * l + i - 1].real(), v, 1e-15);
            EXPECT_NEAR(yc[l * l + i - 1].imag(), 0.0, 1e-15);
        }
    // The call asks for l = 4, yet block 4 (elements 16 to 24) comes back as zeros and not as the
    // 7.0 it started with.
    for (int e = 16; e < 25; ++e) EXPECT_EQ(yc[e], cplx(0.0));
}

struct Group {
    RotationData rot;
    std::vector<int> irgrp;
};

Group group(char system) {
    Group g;
    // Sizes the Wigner blocks, so it must be set before WIGMAT; 3 covers the largest lwav used
    // with this helper.
    g.rot.lrotg = 3;
    test::captured_output([&] { WIGMAT(g.rot, 3, system); });
    for (int i = 1; i <= g.rot.NROT; ++i) g.irgrp.push_back(i);
    return g;
}

TEST(FsHarmonics, TransformationMatricesReproduceTheRotatedHarmonics) {
    const auto cubic = group('C'), hex = group('H');
    struct Case {
        const Group* g;
        int kind, lwav;
    };
    const Case cases[] = {{&cubic, 1, 2}, {&cubic, 3, 3}, {&cubic, 4, 3}, {&cubic, 5, 3}, {&hex, 2, 2}, {&hex, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
        const int nlb = lblock_length(c.lwav);
        // One column of nlb + 1 elements for each of 48 possible entries, also for the hexagonal
        // group with its 24. For lwav = 3 a column has 1 + 84 elements.
        std::vector<cplx> tmat(static_cast<std::size_t>((nlb + 1) * 48));
        const std::string printed = test::captured_output([&] { LIB_TBTRANSCUB(tmat, c.lwav, c.kind, c.g->rot, c.g->irgrp); });
        EXPECT_EQ(printed, "");  // the routine's own self-test is silent
        // an independent vector: sum_n T(l; m, n) f_n(k) = f_m(k rotated)
        const double k[3] = {0.37, -0.21, 0.52};
        const auto f = harm(k[0], k[1], k[2], c.lwav, c.kind);
        for (int h : c.g->irgrp) {
            double r[3];
            // subspan(1, 9) skips the one-element l = 0 block and hands over the 3 x 3 block of l
            // = 1, which is the one that rotates a vector.
            kernels::LIB_ROTVEC(k[0], k[1], k[2], r[0], r[1], r[2], c.g->rot.u(h).subspan(1, 9), 2);
            const auto fr = harm(r[0], r[1], r[2], c.lwav, c.kind);
            const auto col = std::span<const cplx>(tmat).subspan(static_cast<std::size_t>((nlb + 1) * (h - 1)), static_cast<std::size_t>(nlb + 1));
            for (int l = 0; l <= c.lwav; ++l)
                for (int m = -l; m <= l; ++m) {
                    double sum = 0.0;
                    for (int n = -l; n <= l; ++n) sum += col[1 + lblock_index(l, m, n)].real() * f[1 + l * l + n + l];
                    // the fit through test vectors on one line is good to a few 1e-7
                    EXPECT_NEAR(sum, fr[1 + l * l + m + l], c.kind <= 2 ? 1e-6 : 1e-12) << "entry " << h << " l " << l << " m " << m;
                }
        }
        // the identity is the unit matrix
        for (int l = 1; l <= c.lwav; ++l)
            for (int m = -l; m <= l; ++m)
                for (int n = -l; n <= l; ++n) EXPECT_EQ(tmat[1 + lblock_index(l, m, n)], cplx(m == n ? 1.0 : 0.0));
    }
}

TEST(FsHarmonics, InversionOfTheCubicTightBindingHarmonics) {
    const auto cubic = group('C');
    const int nlb = lblock_length(2);
    std::vector<cplx> tmat(static_cast<std::size_t>((nlb + 1) * 48));
    LIB_TBTRANSCUB(tmat, 2, 1, cubic.rot, cubic.irgrp);
    // An offset of 24 columns selects entry 25, the inversion of the cubic table. It flips the
    // sign of the odd l = 1 functions and keeps the even l = 2 ones.
    const auto col = std::span<const cplx>(tmat).subspan(static_cast<std::size_t>((nlb + 1) * 24), static_cast<std::size_t>(nlb + 1));
    for (int l = 1; l <= 2; ++l)
        for (int m = -l; m <= l; ++m)
            for (int n = -l; n <= l; ++n) EXPECT_EQ(col[1 + lblock_index(l, m, n)], cplx(m == n ? (l == 1 ? -1.0 : 1.0) : 0.0));
}

TEST(FsHarmonics, DegenerateSettings) {
    const auto cubic = group('C');
    std::vector<cplx> tmat(11 * 48, cplx(4.0));
    LIB_TBTRANSCUB(tmat, -1, 1, cubic.rot, cubic.irgrp);
    // With lwav = -1 there is no block to build, and the caller's array must keep its contents.
    EXPECT_EQ(tmat, std::vector<cplx>(tmat.size(), cplx(4.0)));
    EXPECT_EQ(test::captured_output([&] { LIB_TBTRANSCUB(tmat, 1, 17, cubic.rot, cubic.irgrp); }), "");
    // A kind without harmonics of its own gives the start values: 1 in elements 0 and 1 of each
    // 11-element column and 0 in the l = 1 block.
    for (int h = 0; h < 48; ++h)
        for (int e = 0; e < 11; ++e) EXPECT_EQ(tmat[11 * h + e], cplx(e <= 1 ? 1.0 : 0.0));
    std::vector<cplx> t0(2 * 48);
    LIB_TBTRANSCUB(t0, 0, 3, cubic.rot, std::vector<int>{1, 5});
    EXPECT_EQ(t0[0], cplx(0.0));       // an entry of the group: element 0 = 0, block 0 from the Wigner matrix
    EXPECT_NEAR(std::abs(t0[1] - 1.0), 0.0, 1e-15);
    EXPECT_EQ(t0[2 * 1], cplx(1.0));   // entry 2 is not in the group: the start values stay
    std::vector<cplx> t3(85 * 48);
    // The stop comes from LIB_TBHARM, reached through LIB_TBTRANSCUB, and refuses lwav = 3 for
    // kind 1 just as in the direct call.
    EXPECT_EQ(test::stop_message([&] { LIB_TBTRANSCUB(t3, 3, 1, cubic.rot, cubic.irgrp); }), "<LIB_TBHARM>:: LWAV.GT.2 NOT READY");

    // d-wave cubic harmonics need the l = 2 Wigner blocks: rotation data that
    // end at l = 1 stop the run instead of lending another column's numbers.
    Group p_only;
    p_only.rot.lrotg = 1;
    test::captured_output([&] { WIGMAT(p_only.rot, 1, 'C'); });
    for (int i = 1; i <= p_only.rot.NROT; ++i) p_only.irgrp.push_back(i);
    std::vector<cplx> t2(36 * 48);
    std::string printed;
    // The stop message itself is a blank; the reason goes to the printed output, which is caught
    // through the last argument.
    EXPECT_EQ(test::stop_message([&] { LIB_TBTRANSCUB(t2, 2, 3, p_only.rot, p_only.irgrp); }, &printed), " ");
    EXPECT_NE(printed.find("Terminated in <LIB_TBTRANSCUB>:"), std::string::npos) << printed;
    EXPECT_NE(printed.find("up to l = 1, the Fermi-surface harmonics need l = 2"), std::string::npos) << printed;
}

}  // namespace
}  // namespace harmonics
