// Wigner rotation matrices: reference blocks from the matrix exponential, the
// vector rotation for l = 1, unitarity, the group law, the action on the
// harmonics, and axes next to z.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "kernels/specfun.h"

using namespace kernels;

namespace {

constexpr double pi = 3.141592653589793;
using Vec = std::array<double, 3>;
using Mat = std::array<std::array<double, 3>, 3>;

// The field mp is the row and m the column of the block, both running from -l to l.
struct DCase {
    int mp, m;
    double re, im;
};

// From tests/reference/specfun_reference.py: expm(-i w n.L) in the
// Condon-Shortley basis.
const DCase d2_cases[] = {  // l = 2, axis (1,2,-0.5), w = 0.9
    {-2, -2, 0.6136572433023515, -0.27411141149128276},
    {-2, -1, 0.44857011226131899, -0.44261661489891407},
    {-2, 0, 0.15197396434254692, -0.32837331604319475},
    {-2, 1, 0.010354739713754215, -0.13811831111959813},
    {-2, 2, -0.0090907311817223866, -0.031168221194476771},
    {-1, -2, -0.62323535927592255, -0.093286120869706696},
    {-1, -1, 0.22390712722725103, -0.047735073444542225},
    {-1, 0, 0.50740157483376258, -0.32427789571830817},
    {-1, 1, 0.24641375992466716, -0.3285516798995563},
    {-1, 2, 0.03892560914202458, -0.13292360758718538},
    {0, -2, 0.27268567338555383, 0.23783953426093957},
    {0, -1, -0.56386326147490384, -0.21135452243602501},
    {0, 0, 0.11368700609594939, -2.0816681711721685e-17},
    {0, 1, 0.56386326147490384, -0.21135452243602507},
    {0, 2, 0.27268567338555383, -0.23783953426093957},
    {1, -2, -0.038925609142024586, -0.13292360758718536},
    {1, -1, 0.24641375992466719, 0.32855167989955625},
    {1, 0, -0.50740157483376258, -0.32427789571830812},
    {1, 1, 0.22390712722725092, 0.047735073444542225},
    {1, 2, 0.62323535927592266, -0.09328612086970664},
    {2, -2, -0.0090907311817223953, 0.031168221194476764},
    {2, -1, -0.010354739713754224, -0.13811831111959819},
    {2, 0, 0.15197396434254701, 0.32837331604319486},
    {2, 1, -0.44857011226131888, -0.44261661489891413},
    {2, 2, 0.61365724330235127, 0.27411141149128276},
};
// The list holds all 49 elements of the l = 3 block and is tied to the axis and angle named beside
// it; MatchesTheMatrixExponential repeats them, so both places must change together.
const DCase d3_cases[] = {  // l = 3, axis (-0.2,0.1,0.7), w = 2.4
    {-3, -3, 0.53241281737670387, 0.56672201282351975},
    {-3, -2, 0.41582077705077347, 0.38002751250954475},
    {-3, -1, 0.20740570326731556, 0.16240381245544688},
    {-3, 0, 0.074844682049651112, 0.049912918792125491},
    {-3, 1, 0.020087036542649341, 0.011288809581452171},
    {-3, 2, 0.0039070606883147771, 0.0018196285742680192},
    {-3, 3, 0.00048709013515571645, 0.00018317919612693533},
    {-2, -3, -0.054529543777171646, 0.56067312914634593},
    {-2, -2, 0.0091007988400928393, -0.43741084651293966},
    {-2, -1, -0.033191713041903631, -0.59909799921502194},
    {-2, 0, -0.044573387004257517, -0.33701667036512056},
    {-2, 1, -0.025080969473188813, -0.11904685500231586},
    {-2, 2, -0.0081834167503629148, -0.028057428858387141},
    {-2, 3, -0.0015180765613723385, -0.0040338089846049183},
    {-1, -3, -0.21398125687207739, 0.15363640764909786},
    {-1, -2, 0.45936337154687507, -0.38601216996253596},
    {-1, -1, -0.19229029708901629, 0.18833110851943022},
    {-1, 0, -0.39131864301618541, 0.44648164483882402},
    {-1, 1, -0.21661191171577734, 0.28881588228770322},
    {-1, 2, -0.065380280387719841, 0.1025993550276052},
    {-1, 3, -0.010868525181773213, 0.020317515084408776},
    {0, -3, -0.087623969813301589, -0.020373163907952279},
    {0, -2, 0.33601655191170765, 0.051574216178146441},
    {0, -1, -0.59197650168077043, -0.045165927509653925},
    {0, 0, 0.2184665266053506, 3.2200804522819482e-17},
    {0, 1, 0.59197650168077043, -0.045165927509654043},
    {0, 2, 0.33601655191170782, -0.051574216178146587},
    {0, 3, 0.08762396981330163, -0.020373163907952307},
    {1, -3, -0.010868525181773217, -0.020317515084408756},
    {1, -2, 0.065380280387719841, 0.10259935502760514},
    {1, -1, -0.2166119117157774, -0.28881588228770305},
    {1, 0, 0.3913186430161853, 0.44648164483882385},
    {1, 1, -0.19229029708901635, -0.18833110851943013},
    {1, 2, -0.45936337154687557, -0.38601216996253612},
    {1, 3, -0.21398125687207759, -0.15363640764909781},
    {2, -3, 0.0015180765613723324, -0.0040338089846049131},
    {2, -2, -0.0081834167503629079, 0.028057428858387121},
    {2, -1, 0.025080969473188709, -0.11904685500231584},
    {2, 0, -0.044573387004257475, 0.33701667036512045},
    {2, 1, 0.03319171304190368, -0.59909799921502216},
    {2, 2, 0.0091007988400926554, 0.43741084651294027},
    {2, 3, 0.054529543777171785, 0.56067312914634626},
    {3, -3, 0.00048709013515571504, -0.00018317919612693612},
    {3, -2, -0.0039070606883147754, 0.0018196285742680192},
    {3, -1, 0.020087036542649331, -0.011288809581452194},
    {3, 0, -0.074844682049651112, 0.049912918792125505},
    {3, 1, 0.20740570326731572, -0.16240381245544705},
    {3, 2, -0.41582077705077408, 0.38002751250954503},
    {3, 3, 0.53241281737670443, -0.56672201282352019},
};

// The axis may have any length, zero included, and the angle is in radians.
struct AxisAngle {
    Vec axis;
    double angle;
};

// Generic axes, axes along and next to +-z, and the zero axis.
const AxisAngle rotations[] = {
    {{1.0, 2.0, -0.5}, 0.9},   {{-0.2, 0.1, 0.7}, 2.4}, {{0.0, 1.0, 0.0}, pi},      {{1.0, -1.0, 0.0}, pi},
    {{0.0, 0.0, 1.0}, 0.7},    {{0.0, 0.0, -3.0}, 1.1}, {{1e-9, 1e-9, 1.0}, 0.8},   {{-2e-10, 0.0, -1.0}, 2.0},
    {{3e-10, -5e-9, 1.0}, -1.3}, {{0.0, 0.0, 0.0}, 0.5}, {{0.3, -0.4, 1e5}, 1.9},
};

// A zero axis stands for z, so {0,0,0} with angle 0.5 means a turn of 0.5 about z in all reference
// matrices here. The comparison is exact: a very short axis is still normalised.
Vec unit_axis(const Vec& a) {
    const double r = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (r == 0.0) return {0.0, 0.0, 1.0};
    return {a[0] / r, a[1] / r, a[2] / r};
}

// cos w 1 + (1 - cos w) n n^T + sin w [n]x
Mat rodrigues(const Vec& axis, double w) {
    // The result is an ordinary real 3 x 3 matrix indexed [row][column], unlike the Wigner blocks,
    // which are flat with the row index fastest.
    const Vec n = unit_axis(axis);
    const double c = std::cos(w), s = std::sin(w);
    // Multiplying this matrix by v gives the cross product n x v, which fixes the sense of
    // rotation.
    const Mat cross = {{{0.0, -n[2], n[1]}, {n[2], 0.0, -n[0]}, {-n[1], n[0], 0.0}}};
    Mat r{};
    // For the z axis and w = pi/2, r[1][0] = sin w = 1, so the x axis is carried onto the y axis:
    // the rotation turns vectors, not the frame.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0) + (1.0 - c) * n[i] * n[j] + s * cross[i][j];
    return r;
}

// With transpose set this applies the inverse, because a rotation matrix is orthogonal and its
// transpose undoes it.
Vec apply(const Mat& r, const Vec& v, bool transpose = false) {
    Vec out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i] += (transpose ? r[j][i] : r[i][j]) * v[j];
    return out;
}

std::vector<Complex> block(const AxisAngle& r, int l, double inv = 0.0) {
    // The table has room for all moments up to l, but LIB_WIGMAT fills just the block of l. That
    // block comes last, so the range from its offset to the end is exactly the (2l+1)^2 wanted
    // elements, 25 for l = 2.
    std::vector<Complex> table(wig_table_size(l));
    LIB_WIGMAT(r.axis, r.angle, l, inv, table);
    return {table.begin() + wig_block_offset(l), table.end()};
}

// Quaternion product, to find the axis and angle of R1 R2.
AxisAngle compose(const AxisAngle& r1, const AxisAngle& r2) {
    // A quaternion uses half the rotation angle: cos(w/2) first, then sin(w/2) times the unit
    // axis.
    auto quat = [](const AxisAngle& r) {
        const Vec n = unit_axis(r.axis);
        const double s = std::sin(r.angle / 2);
        return std::array<double, 4>{std::cos(r.angle / 2), s * n[0], s * n[1], s * n[2]};
    };
    const auto p = quat(r1), q = quat(r2);
    // The scalar part is p0*q0 - p.q and the vector part p0*q + q0*p + p x q. The cross product
    // makes the order count: r2 acts first and r1 second.
    const std::array<double, 4> pq = {
        p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
        p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
        p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1],
        p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0],
    };
    // Here s is |sin(w/2)| of the combined rotation and divides the axis, so the two rotations
    // must not cancel to the identity. Turns of 0.7 and 0.8 about z give s = sin 0.75, and atan2
    // returns 2 * 0.75 = 1.5.
    const double s = std::sqrt(pq[1] * pq[1] + pq[2] * pq[2] + pq[3] * pq[3]);
    return {{pq[1] / s, pq[2] / s, pq[3] / s}, 2.0 * std::atan2(s, pq[0])};
}

}  // namespace

TEST(WigMat, MatchesTheMatrixExponential) {
    const auto d2 = block({{1.0, 2.0, -0.5}, 0.9}, 2);
    for (const auto& c : d2_cases) {
        // Adding l shifts both indices to start at 0, and each column has 5 elements: mp = -1, m =
        // 1 is read at 1 + 5*3 = 16.
        const Complex got = d2[(c.mp + 2) + 5 * (c.m + 2)];
        EXPECT_NEAR(std::abs(got - Complex(c.re, c.im)), 0.0, 1e-13) << c.mp << "," << c.m;
    }
    const auto d3 = block({{-0.2, 0.1, 0.7}, 2.4}, 3);
    for (const auto& c : d3_cases) {
        const Complex got = d3[(c.mp + 3) + 7 * (c.m + 3)];
        EXPECT_NEAR(std::abs(got - Complex(c.re, c.im)), 0.0, 1e-13) << c.mp << "," << c.m;
    }
}

TEST(WigMat, IsUnitaryAndFiniteForEveryAxisIncludingThoseNextToZ) {
    for (const auto& r : rotations)
        for (int l = 0; l <= 8; ++l) {
            const int n = 2 * l + 1;
            const auto d = block(r, l);
            // Checked first so that an infinity or NaN stops the test here, before it spreads
            // through all the sums below. Axes almost along z are the likely source, as their x
            // and y parts nearly vanish.
            for (const auto& z : d) ASSERT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    Complex s(0.0, 0.0);
                    // Takes the inner product of columns a and b, which must be 1 for a = b and 0
                    // otherwise.
                    for (int k = 0; k < n; ++k) s += std::conj(d[k + n * a]) * d[k + n * b];
                    EXPECT_NEAR(std::abs(s - Complex(a == b ? 1.0 : 0.0, 0.0)), 0.0, 1e-12)
                        << "l=" << l << " axis " << r.axis[0] << "," << r.axis[1] << "," << r.axis[2];
                }
        }
}

TEST(WigMat, FollowsTheGroupLaw) {
    // D(R1 R2) = D(R1) D(R2), with R1 R2 found through quaternions.
    for (const auto& r1 : rotations)
        for (const auto& r2 : {rotations[0], rotations[1], rotations[6]}) {
            // The combined angle can exceed pi and a quaternion's sign is not unique, but for
            // whole-number l a further turn of 2 pi leaves the block unchanged, so neither
            // matters.
            const AxisAngle r12 = compose(r1, r2);
            for (int l = 1; l <= 4; ++l) {
                const auto d1 = block(r1, l), d2 = block(r2, l), d12 = block(r12, l);
                std::vector<Complex> product(d1.size());
                // LIB_LBLKMUL reads its factors with the first index fastest, the order LIB_WIGMAT
                // writes, so the blocks go in without rearranging.
                LIB_LBLKMUL(d1, d2, product, l);
                for (std::size_t k = 0; k < product.size(); ++k)
                    EXPECT_NEAR(std::abs(product[k] - d12[k]), 0.0, 1e-12) << "l=" << l << " axis of R1 R2 " << r12.axis[0] << ","
                                                                      << r12.axis[1] << "," << r12.axis[2];
            }
        }
}

TEST(WigMat, StaysUnitaryAndKeepsTheGroupLawAtHighOrders) {
    // A closed sum over k of terms of alternating sign loses digits as l grows
    // (about 1e-11 at l = 20 and 1e-5 at l = 40); the block must stay unitary
    // and compose correctly well beyond the orders the engine uses.
    const AxisAngle r1{{1.0, 2.0, -0.5}, 0.9}, r2{{-0.3, 0.2, 0.9}, 2.7};
    const AxisAngle r12 = compose(r1, r2);
    for (int l : {20, 40, 60}) {
        const int n = 2 * l + 1;
        const auto d1 = block(r1, l), d2 = block(r2, l), d12 = block(r12, l);
        // The largest deviation over the whole block is kept and tested once per l; at l = 60 the
        // block has 121 * 121 elements, too many to report one by one.
        double unitarity = 0.0, group = 0.0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                Complex s(0.0, 0.0), p(0.0, 0.0);
                for (int k = 0; k < n; ++k) {
                    s += std::conj(d1[k + n * a]) * d1[k + n * b];
                    // The product is written out here, so this check rests on the rotation blocks
                    // alone and not on LIB_LBLKMUL.
                    p += d1[a + n * k] * d2[k + n * b];
                }
                unitarity = std::max(unitarity, std::abs(s - Complex(a == b ? 1.0 : 0.0, 0.0)));
                group = std::max(group, std::abs(p - d12[a + n * b]));
            }
        EXPECT_LT(unitarity, 1e-13) << "l=" << l;
        EXPECT_LT(group, 1e-12) << "l=" << l;
    }
}

TEST(WigMat, RotatesTheHarmonicsActively) {
    // (R Y_m)(r) = Y_m(R^-1 r) = sum_m' Y_m'(r) D(m',m): ties the rotation
    // blocks to the harmonics of LIB_YLMTAB, phases included.
    const Vec r = unit_axis({0.4, 0.7, -0.2});
    const int lmax = 5;
    std::vector<Complex> y(ylm_table_size(lmax)), y_back(ylm_table_size(lmax));
    // The values at r do not depend on the rotation, so they are computed once; y_back is filled
    // again for each rotation.
    LIB_YLMTAB(r[0], r[1], r[2], lmax, y);
    for (const auto& rot : rotations) {
        // The rotated function at r equals the old one at R^-1 r, hence the transpose. Using R
        // itself would test the opposite sense of rotation.
        const Vec back = apply(rodrigues(rot.axis, rot.angle), r, /*transpose=*/true);
        LIB_YLMTAB(back[0], back[1], back[2], lmax, y_back);
        for (int l = 0; l <= lmax; ++l) {
            const auto d = block(rot, l);
            const int n = 2 * l + 1;
            for (int m = -l; m <= l; ++m) {
                Complex s(0.0, 0.0);
                // The sum runs over the row index mp with the column m fixed. Exchanging them
                // would use the transposed block, which is a different matrix for a general axis.
                for (int mp = -l; mp <= l; ++mp) s += y[ylm_index(l, mp)] * d[(mp + l) + n * (m + l)];
                EXPECT_NEAR(std::abs(s - y_back[ylm_index(l, m)]), 0.0, 1e-12) << "l=" << l << " m=" << m;
            }
        }
    }
}

TEST(WigMat, DiagonalAboutZAndInversionParity) {
    for (const double w : {0.3, 2.0, -1.2}) {
        const auto up = block({{0.0, 0.0, 1.0}, w}, 3), down = block({{0.0, 0.0, -1.0}, w}, 3);
        for (int mp = -3; mp <= 3; ++mp)
            for (int m = -3; m <= 3; ++m) {
                const Complex u = up[(mp + 3) + 7 * (m + 3)], d = down[(mp + 3) + 7 * (m + 3)];
                // About +z the block is diagonal with exp(-i m w), so m = 2 and w = 0.3 give
                // exp(-0.6i). About -z the angle changes sign, and with it the exponent.
                EXPECT_NEAR(std::abs(u - (mp == m ? std::polar(1.0, -m * w) : 0.0)), 0.0, 1e-15);
                EXPECT_NEAR(std::abs(d - (mp == m ? std::polar(1.0, m * w) : 0.0)), 0.0, 1e-15);
            }
    }
    const AxisAngle r{{1.0, 2.0, -0.5}, 0.9};
    for (int l = 0; l <= 3; ++l) {
        const auto plain = block(r, l), inverted = block(r, l, 1.0);
        const double parity = l % 2 ? -1.0 : 1.0;
        // Inversion multiplies the block by (-1)^l and nothing else, so the elements must match
        // exactly: unchanged for even l, negated for odd l.
        for (std::size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(inverted[k], parity * plain[k]);
    }
}

TEST(WigMat, WritesOnlyTheBlockOfItsMoment) {
    // No element of a unitary block has a modulus above 1, so the fill value 7+7i cannot be
    // produced by the routine and marks an untouched element reliably.
    std::vector<Complex> table(wig_table_size(3), Complex(7.0, 7.0));
    const double axis[3] = {1.0, 2.0, -0.5};
    LIB_WIGMAT(axis, 0.9, 2, 0.0, table);
    for (int k = 0; k < wig_table_size(3); ++k) {
        // Blocks lie one after another by moment, so that of l = 2 ends where that of l = 3
        // begins.
        const bool in_block = k >= wig_block_offset(2) && k < wig_block_offset(3);
        EXPECT_EQ(table[k] == Complex(7.0, 7.0), !in_block) << k;
    }
    // One element less than l = 2 needs must already be refused.
    std::vector<Complex> too_small(wig_table_size(2) - 1);
    EXPECT_THROW(LIB_WIGMAT(axis, 0.9, 2, 0.0, too_small), std::invalid_argument);
}

TEST(CubWigVal, MomentOneIsTheVectorRotationMatrix) {
    for (const auto& r : rotations) {
        // The cubic harmonics of l = 1 are x, y, z in that order, so their rotation block has to
        // be the plain vector matrix, row ip and column i.
        const Mat m = rodrigues(r.axis, r.angle);
        for (int ip = 1; ip <= 3; ++ip)
            for (int i = 1; i <= 3; ++i) {
                double v = -99.0;
                int flag = 1;
                LIB_CUBWIGVAL(1, ip, i, r.axis[0], r.axis[1], r.axis[2], r.angle, 0.0, v, flag);
                ASSERT_EQ(flag, 0);
                EXPECT_NEAR(v, m[ip - 1][i - 1], 1e-13) << ip << "," << i;
            }
    }
    double v = 0.0;
    int flag = 1;
    // Row 2, column 1 is the y component of the rotated x axis, sin(pi/2) = 1; exchanged indices
    // would give -1.
    LIB_CUBWIGVAL(1, 2, 1, 0, 0, 1, pi / 2, 0, v, flag);
    EXPECT_NEAR(v, 1.0, 1e-15);
}

TEST(CubWigVal, RotatesTheCubicHarmonics) {
    // cubic_i(R^-1 r) = sum_i' cubic_i'(r) W(i',i), and inversion adds (-1)^l.
    const Vec r = unit_axis({0.4, 0.7, -0.2});
    for (const auto& rot : rotations) {
        const Vec back = apply(rodrigues(rot.axis, rot.angle), r, true);
        for (int l = 1; l <= 3; ++l)
            for (int i = 1; i <= 2 * l + 1; ++i) {
                double want = 0.0, sum = 0.0, sum_inv = 0.0;
                int flag = 1;
                // The target is the cubic harmonic taken directly at the back-rotated point; the
                // loop below rebuilds it from the harmonics at r.
                LIB_CUBYLMVAL(l, i, back[0], back[1], back[2], want, flag);
                for (int ip = 1; ip <= 2 * l + 1; ++ip) {
                    double c = 0.0, w = 0.0, w_inv = 0.0;
                    LIB_CUBYLMVAL(l, ip, r[0], r[1], r[2], c, flag);
                    LIB_CUBWIGVAL(l, ip, i, rot.axis[0], rot.axis[1], rot.axis[2], rot.angle, 0.0, w, flag);
                    // Inversion is requested with -1 here and with +1 in the tests above, and both
                    // must have the same effect.
                    LIB_CUBWIGVAL(l, ip, i, rot.axis[0], rot.axis[1], rot.axis[2], rot.angle, -1.0, w_inv, flag);
                    ASSERT_EQ(flag, 0);
                    sum += c * w;
                    sum_inv += c * w_inv;
                }
                EXPECT_NEAR(sum, want, 1e-13) << "l=" << l << " i=" << i;
                EXPECT_NEAR(sum_inv, (l % 2 ? -1.0 : 1.0) * want, 1e-13) << "l=" << l << " i=" << i;
            }
    }
}

TEST(WignerValues, SphericalElementAndRefusals) {
    for (const double w : {0.0, 0.4, 2.9, -7.0}) {
        double v = 0.0;
        int flag = 1;
        // The element for mp = m = 0 about z is exp(0) = 1 at whatever angle, including negative
        // ones and those beyond a full turn.
        LIB_SPHWIGVAL(1, 0, 0, 0, 0, 1, w, 0, v, flag);
        EXPECT_EQ(flag, 0);
        EXPECT_NEAR(v, 1.0, 1e-15) << "a rotation about z leaves m = 0 alone";
    }
    const AxisAngle r{{1.0, 2.0, -0.5}, 0.9};
    const auto d = block(r, 4, 1.0);
    for (int mp = -4; mp <= 4; ++mp)
        for (int m = -4; m <= 4; ++m) {
            double v = 0.0;
            int flag = 1;
            LIB_SPHWIGVAL(4, mp, m, 1.0, 2.0, -0.5, 0.9, 1.0, v, flag);
            // Only the real part of the complex element is returned. With l = 4 the parity is +1,
            // so the inversion asked for in both calls leaves the sign as it is.
            EXPECT_NEAR(v, d[(mp + 4) + 9 * (m + 4)].real(), 1e-14);
        }

    struct Case {
        double l, a, b;
    };
    double high = 0.0;
    int high_flag = 1;
    LIB_SPHWIGVAL(40, 0, 0, 0, 0, 1, 0.7, 0, high, high_flag);  // largest order kept
    EXPECT_EQ(high_flag, 0);
    EXPECT_NEAR(high, 1.0, 1e-15);

    // LIB_SPHWIGVAL refuses l = 0, although LIB_WIGMAT builds that block. It also refuses l above
    // 40 and |m| > l after rounding: 2.5 becomes 3, too large for l = 2.
    const Case sph_refused[] = {{0, 0, 0}, {-1, 0, 0}, {41, 0, 0}, {1, 2, 0}, {1, 0, -2}, {2, 2.5, 0}, {std::nan(""), 0, 0}};
    for (const auto& c : sph_refused) {
        double v = -99.0;
        int flag = 0;
        LIB_SPHWIGVAL(c.l, c.a, c.b, 1, 0, 0, 1.0, 0, v, flag);
        EXPECT_EQ(flag, 1) << c.l << "," << c.a << "," << c.b;
        EXPECT_EQ(v, -99.0);
    }
    // The cubic form accepts l from 1 to 3 and indices from 1 to 2l+1, so 4 is too large for l =
    // 1, 8 for l = 3, and 5.5, rounded to 6, for l = 2.
    const Case cub_refused[] = {{0, 1, 1}, {4, 1, 1}, {1, 0, 1}, {1, 1, 4}, {3, 8, 1}, {2, 1, 5.5}};
    for (const auto& c : cub_refused) {
        double v = -99.0;
        int flag = 0;
        LIB_CUBWIGVAL(c.l, c.a, c.b, 1, 0, 0, 1.0, 0, v, flag);
        EXPECT_EQ(flag, 1) << c.l << "," << c.a << "," << c.b;
        EXPECT_EQ(v, -99.0);
    }
}

TEST(RotVec, ModeTwoRotatesAndModeOneRotatesBack) {
    std::vector<Complex> table(wig_table_size(1));
    const double about_z[3] = {0.0, 0.0, 1.0};
    LIB_WIGMAT(about_z, pi / 2, 1, 0.0, table);
    // The span points into the table and does not copy it. Each later LIB_WIGMAT call into the
    // same table therefore changes what m shows; resizing the table would leave m dangling.
    const std::span<const Complex> m(table.data() + wig_block_offset(1), 9);
    double x = 9, y = 9, z = 9;
    // A quarter turn about z takes x to +y in mode 2, and mode 1 applies the inverse and gives -y.
    // Swapped modes would show up in the sign.
    LIB_ROTVEC(1, 0, 0, x, y, z, m, 2);
    EXPECT_NEAR(x, 0.0, 1e-15);
    EXPECT_NEAR(y, 1.0, 1e-15);
    EXPECT_NEAR(z, 0.0, 1e-15);
    LIB_ROTVEC(1, 0, 0, x, y, z, m, 1);
    EXPECT_NEAR(x, 0.0, 1e-15);
    EXPECT_NEAR(y, -1.0, 1e-15);
    EXPECT_NEAR(z, 0.0, 1e-15);
    // A zero vector must give exact zeros, replacing the results left by the call before.
    LIB_ROTVEC(0, 0, 0, x, y, z, m, 2);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
    EXPECT_THROW(LIB_ROTVEC(1, 0, 0, x, y, z, m, 3), std::invalid_argument);

    const Vec v = {2.0, -1.5, 0.7};
    for (const auto& r : rotations) {
        // Refills the storage behind m for this rotation, so it has to come before both LIB_ROTVEC
        // calls.
        LIB_WIGMAT(r.axis, r.angle, 1, 0.0, table);
        const Mat rm = rodrigues(r.axis, r.angle);
        const Vec forward = apply(rm, v), back = apply(rm, v, true);
        LIB_ROTVEC(v[0], v[1], v[2], x, y, z, m, 2);
        // The three-argument hypot is the distance between the two vectors, so one check covers
        // all components.
        EXPECT_NEAR(std::hypot(x - forward[0], y - forward[1], z - forward[2]), 0.0, 1e-13);
        LIB_ROTVEC(v[0], v[1], v[2], x, y, z, m, 1);
        EXPECT_NEAR(std::hypot(x - back[0], y - back[1], z - back[2]), 0.0, 1e-13);
    }
}
