// The fixed spherical-to-cubic transformation, its inverse, its blocks and the
// harmonic labels.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kernels/specfun.h"

using namespace kernels;

TEST(CubicTransform, IsUnitaryPerMomentAndZeroOutsideIt) {
    std::array<Complex, trans_table_size> t{};
    t.fill(Complex(5.0, 5.0));  // every entry must be written
    LIB_SPH2CUB(t);
    for (int l = 0; l <= 3; ++l) {
        for (int i = 1; i <= 7; ++i)
            for (int m = -3; m <= 3; ++m) {
                // Each moment has a 7 x 7 slot sized for l = 3, so smaller moments leave unused
                // entries. For l = 1 those are i > 3 or |m| > 1, and they must be exactly 0, not
                // the 5+5i put there above.
                if (i > 2 * l + 1 || std::abs(m) > l) {
                    EXPECT_EQ(t[trans_index(i, m, l)], Complex(0.0, 0.0));
                }
            }
        for (int i = 1; i <= 2 * l + 1; ++i)
            for (int k = 1; k <= 2 * l + 1; ++k) {
                Complex overlap(0.0, 0.0);
                // Forms the (i,k) element of T times its conjugate transpose. Rows i and k must be
                // orthonormal over m, giving 1 for i = k and 0 otherwise.
                for (int m = -l; m <= l; ++m) overlap += t[trans_index(i, m, l)] * std::conj(t[trans_index(k, m, l)]);
                EXPECT_NEAR(std::abs(overlap - Complex(i == k ? 1.0 : 0.0, 0.0)), 0.0, 1e-15)
                    << "l=" << l << " i=" << i << " k=" << k;
            }
    }
}

// The inverse of a unitary matrix is its conjugate transpose, so the second table must repeat the
// first with i and m swapped and the imaginary sign turned. Conjugating 0 may give -0, which still
// compares equal to 0.
TEST(CubicTransform, InverseTableAndBlocksAgreeWithT) {
    std::array<Complex, trans_table_size> t{}, u{};
    LIB_SPH2CUB(t);
    u.fill(Complex(5.0, 5.0));
    LIB_CUB2SPH(u);
    for (int l = 0; l <= 3; ++l)
        for (int i = 1; i <= 7; ++i)
            for (int m = -3; m <= 3; ++m) EXPECT_EQ(u[inv_trans_index(m, i, l)], std::conj(t[trans_index(i, m, l)]));

    using Fill = void (*)(std::span<Complex>, int);
    // Two routines are listed for l = 3, and both must reproduce the same block of the full table.
    const struct {
        int l;
        Fill fill;
    } blocks[] = {{1, LIB_TRANSP}, {2, LIB_TRANSD}, {3, LIB_TRANSF}, {3, LIB_SPH2CUB_F}};
    for (const auto& b : blocks) {
        const int n = 2 * b.l + 1;
        std::vector<Complex> to_cubic(n * n, Complex(9.0, 9.0)), to_spherical(n * n, Complex(9.0, 9.0));
        // Mode 2 writes the block that takes spherical to cubic and mode 1 writes its inverse.
        b.fill(to_cubic, 2);
        b.fill(to_spherical, 1);
        for (int i = 1; i <= n; ++i)
            for (int m = -b.l; m <= b.l; ++m) {
                // Blocks are packed n x n with the first index fastest. For l = 2, i = 3, m = -1
                // the cubic block is read at 2 + 5*1 = 7, and the inverse, whose first index is m,
                // at 1 + 5*2 = 11.
                EXPECT_EQ(to_cubic[(i - 1) + n * (m + b.l)], t[trans_index(i, m, b.l)]) << b.l;
                EXPECT_EQ(to_spherical[(m + b.l) + n * (i - 1)], u[inv_trans_index(m, i, b.l)]) << b.l;
            }
        std::vector<Complex> untouched(n * n, Complex(9.0, 9.0));
        // Modes just outside 1 and 2 must return without writing anything.
        b.fill(untouched, 0);
        b.fill(untouched, 3);
        for (const auto& z : untouched) EXPECT_EQ(z, Complex(9.0, 9.0));
    }
}

TEST(CubNames, LabelsSitWhereTheHarmonicsAreNumbered) {
    // The one-character start value has the wrong width, so any slot that is not given a label
    // fails the length check below.
    std::vector<std::string> names(cubnames_count, "?");
    LIB_CUBNAMES(names);
    for (const auto& s : names) EXPECT_EQ(s.size(), static_cast<std::size_t>(cubnames_width));

    // Cubic harmonic i of moment l at m = i - l - 1.
    const char* l3[] = {" x(5x2-3) ", " y(5y2-3) ", " z(5z2-3) ", " y(x2-z2) ",
                        " z(x2-y2) ", " x(y2-z2) ", "    xyz   "};
    // Cubic labels are stored under m although they are numbered by i: for l = 3, i = 1 to 7 sits
    // at m = -3 to 3.
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(names[cubnames_index(i - 4, 3, 1)], l3[i - 1]);
    const char* l2[] = {"     yz   ", "     zx   ", "     xy   ", "   x2-y2  ", "   3z2-1  "};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(names[cubnames_index(i - 3, 2, 1)], l2[i - 1]);
    EXPECT_EQ(names[cubnames_index(-1, 1, 1)], "     x    ");
    EXPECT_EQ(names[cubnames_index(1, 1, 1)], "     z    ");
    EXPECT_EQ(names[cubnames_index(0, 0, 1)], "     s    ");

    // The last index picks the kind of label: 1 is cubic and 2 is spherical, where the text is the
    // signed m itself.
    EXPECT_EQ(names[cubnames_index(0, 0, 2)], "     s    ");
    EXPECT_EQ(names[cubnames_index(-1, 1, 2)], "    -1    ");
    EXPECT_EQ(names[cubnames_index(0, 2, 2)], "     0    ");
    EXPECT_EQ(names[cubnames_index(3, 3, 2)], "    +3    ");

    const std::string error = "  error!  ";
    // Slots with |m| > l belong to no harmonic and must carry the error text in both kinds.
    EXPECT_EQ(names[cubnames_index(3, 0, 1)], error);
    EXPECT_EQ(names[cubnames_index(-2, 1, 1)], error);
    EXPECT_EQ(names[cubnames_index(3, 2, 2)], error);
    EXPECT_EQ(names[cubnames_index(1, 0, 2)], error);
    int used = 0;
    for (const auto& s : names) used += s != error;
    // The moments 0 to 3 contribute 1 + 3 + 5 + 7 = 16 labels.
    EXPECT_EQ(used, 2 * 16);  // 16 harmonics of l <= 3 in each kind
}
