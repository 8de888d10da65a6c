#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "numkernels/complex_product.h"
#include "numkernels/plane_wave_convolution.h"

namespace {

using numkernels::cplx;
using numkernels::FFT_PLWMAP;
using numkernels::FFT_PLWMAPP;
using numkernels::PlaneWaveBox;

// The list: every integer vector with |k_i| <= 1 and |k| ^2 <= 2 (19 waves,
// G = 0 first), in a box of differences -2..2.
struct List {
    std::vector<int> kvec;
    std::vector<int> indg;
    PlaneWaveBox box;
    List() {
        kvec = {0, 0, 0};
        for (int z = -1; z <= 1; ++z)
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x)
                    if ((x || y || z) && x * x + y * y + z * z <= 2) kvec.insert(kvec.end(), {x, y, z});
        indg.assign(125, -1);
        for (int n = 0; n < count(); ++n)
            indg[static_cast<std::size_t>((kvec[3 * n] + 2) + 5 * (kvec[3 * n + 1] + 2) + 25 * (kvec[3 * n + 2] + 2))] = n;
        box = PlaneWaveBox{kvec, {-2, -2, -2}, {2, 2, 2}, indg};
    }
    int count() const { return static_cast<int>(kvec.size() / 3); }
    // Straight search of the list, independent of the box.
    int find(int x, int y, int z) const {
        for (int n = 0; n < count(); ++n)
            if (kvec[3 * n] == x && kvec[3 * n + 1] == y && kvec[3 * n + 2] == z) return n;
        return -1;
    }
};

std::vector<cplx> sample(int n, double seed) {
    std::vector<cplx> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = cplx(std::sin(seed * (i + 1)), std::cos(1.7 * seed * (i + 2)));
    return v;
}

TEST(PlaneWaveConvolution, MatchesADirectSumOverTheList) {
    const List list;
    const int n = list.count();
    ASSERT_EQ(n, 19);
    const auto pwf = sample(n, 0.37);
    const auto vin = sample(n, 1.13);
    for (const char* mode : {"R", "L", "Right"}) {
        std::vector<cplx> vout(n, cplx(9.0, 9.0));
        FFT_PLWMAP(list.box, pwf, vin, vout, mode, 2, 15, 1, 17);
        for (int i = 0; i < n; ++i) {
            if (i < 2 || i > 15) {
                EXPECT_EQ(vout[i], cplx(9.0, 9.0)) << i;
                continue;
            }
            cplx want = 0.0;
            for (int j = 1; j <= 17; ++j) {
                const int s = mode[0] == 'R' ? 1 : -1;
                const int k = list.find(s * (list.kvec[3 * i] - list.kvec[3 * j]),
                                        s * (list.kvec[3 * i + 1] - list.kvec[3 * j + 1]),
                                        s * (list.kvec[3 * i + 2] - list.kvec[3 * j + 2]));
                if (k >= 0) want += pwf[k] * vin[j];  // differences outside the list add nothing
            }
            EXPECT_LT(std::abs(vout[i] - want), 1e-14) << mode << " " << i;
        }
    }
    EXPECT_EQ(list.box.difference(5, 5), 0);  // G_i - G_i is G = 0
}

// A box narrower than the differences of the list: (1,0,0) - (-1,0,0) =
// (2,0,0) leaves a box of -1..1 along x.  Through the linear index alone it
// would land on (-1,1,0) of the row above; it must count as absent.
TEST(PlaneWaveConvolution, DifferenceOutsideTheBoxIsAbsent) {
    const List list;
    std::vector<int> narrow(27, -1);
    for (int n = 0; n < list.count(); ++n)
        narrow[static_cast<std::size_t>((list.kvec[3 * n] + 1) + 3 * (list.kvec[3 * n + 1] + 1) +
                                        9 * (list.kvec[3 * n + 2] + 1))] = n;
    const PlaneWaveBox box{list.kvec, {-1, -1, -1}, {1, 1, 1}, narrow};
    const int plus_x = list.find(1, 0, 0), minus_x = list.find(-1, 0, 0);
    ASSERT_GE(plus_x, 0);
    ASSERT_GE(minus_x, 0);
    EXPECT_EQ(box.difference(plus_x, minus_x), -1);
    EXPECT_EQ(box.difference(minus_x, plus_x), -1);
    // Differences inside the box are found as before.
    EXPECT_EQ(box.difference(plus_x, 0), plus_x);
    EXPECT_EQ(box.difference(0, plus_x), minus_x);
    EXPECT_EQ(box.difference(list.find(1, 1, 0), list.find(0, 1, 0)), plus_x);
}

TEST(PlaneWaveConvolution, SymmetricFunctionGivesEqualRightAndLeft) {
    const List list;
    const int n = list.count();
    std::vector<cplx> pwf(n);
    for (int k = 0; k < n; ++k) {
        const int x = list.kvec[3 * k], y = list.kvec[3 * k + 1], z = list.kvec[3 * k + 2];
        pwf[k] = cplx(1.0 + x * x + 2 * y * y + 3 * z * z, 0.5 * (x * x - z * z));  // even under G -> -G
    }
    const auto vin = sample(n, 0.71);
    std::vector<cplx> r(n), l(n);
    FFT_PLWMAP(list.box, pwf, vin, r, "R", 0, n - 1, 0, n - 1);
    FFT_PLWMAP(list.box, pwf, vin, l, "L", 0, n - 1, 0, n - 1);
    for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(r[i] - l[i]), 1e-13) << i;
}

TEST(PlaneWaveConvolution, ProductAccumulationAndItsUndo) {
    const List list;
    const int n = list.count();
    const auto left = sample(n, 0.29), right = sample(n, 0.83);
    std::vector<cplx> pwf = sample(n, 2.1);
    const auto start = pwf;
    FFT_PLWMAPP(list.box, pwf, left, right, "P", 0, n - 1, 3, 12);
    // Independent accumulation for one target: G = 0 collects the diagonal.
    cplx diag = start[0];
    for (int i = 3; i <= 12; ++i) diag += left[i] * right[i];
    EXPECT_LT(std::abs(pwf[0] - diag), 1e-13);
    FFT_PLWMAPP(list.box, pwf, left, right, "M", 0, n - 1, 3, 12);
    for (int k = 0; k < n; ++k) EXPECT_LT(std::abs(pwf[k] - start[k]), 1e-13) << k;
}

TEST(PlaneWaveConvolution, EmptyRangesAndUnknownCodes) {
    const List list;
    const int n = list.count();
    const auto pwf = sample(n, 0.4), vin = sample(n, 0.5);
    std::vector<cplx> vout(n, cplx(3.0, 3.0));
    FFT_PLWMAP(list.box, pwf, vin, vout, "X", 0, n - 1, 0, n - 1);
    FFT_PLWMAP(list.box, pwf, vin, vout, "", 0, n - 1, 0, n - 1);
    FFT_PLWMAP(list.box, pwf, vin, vout, "R", 5, 4, 0, n - 1);
    EXPECT_EQ(vout, std::vector<cplx>(n, cplx(3.0, 3.0)));
    FFT_PLWMAP(list.box, pwf, vin, vout, "R", 2, 4, 7, 6);  // empty j range: zeros
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(vout[i], cplx(0.0, 0.0));
    std::vector<cplx> acc = pwf;
    FFT_PLWMAPP(list.box, acc, vin, vin, "R", 0, n - 1, 0, n - 1);
    EXPECT_EQ(acc, pwf);
}

// A box carrying its table of differences gives the very numbers of the
// box alone (same pairs, same order): for ranges inside the table and for
// ranges that reach past it (those go back to the box), with differences
// that leave the box (the narrow box of -1..1) counted absent in both.
TEST(PlaneWaveConvolution, TabulatedDifferencesGiveTheBoxsNumbers) {
    const List list;
    const int n = list.count();
    std::vector<int> narrow(27, -1);
    for (int k = 0; k < n; ++k)
        narrow[static_cast<std::size_t>((list.kvec[3 * k] + 1) + 3 * (list.kvec[3 * k + 1] + 1) +
                                        9 * (list.kvec[3 * k + 2] + 1))] = k;
    const auto pwf = sample(n, 0.61), left = sample(n, 0.23), right = sample(n, 1.41);
    struct Case {
        bool narrow_box;
        int tabulated, i1, i2, j1, j2;
    };
    const Case cases[] = {
        {false, 19, 0, 18, 0, 18}, {false, 19, 2, 15, 1, 17}, {false, 12, 0, 11, 3, 11},
        {false, 12, 0, 18, 0, 18},  // past the table
        {true, 19, 0, 18, 0, 18},   {true, 10, 1, 9, 0, 9},
    };
    for (const Case& c : cases) {
        PlaneWaveBox plain = c.narrow_box ? PlaneWaveBox{list.kvec, {-1, -1, -1}, {1, 1, 1}, narrow} : list.box;
        const std::vector<int> table = numkernels::difference_table(plain, c.tabulated);
        ASSERT_EQ(table.size(), static_cast<std::size_t>(c.tabulated * c.tabulated));
        EXPECT_EQ(table[static_cast<std::size_t>(3 + c.tabulated * 5)], plain.difference(3, 5));
        PlaneWaveBox tab = plain;
        tab.differences = table;
        tab.tabulated = c.tabulated;
        for (const char* mode : {"R", "L"}) {
            std::vector<cplx> a(n, cplx(7.0, 7.0)), b = a;
            FFT_PLWMAP(plain, pwf, right, a, mode, c.i1, c.i2, c.j1, c.j2);
            FFT_PLWMAP(tab, pwf, right, b, mode, c.i1, c.i2, c.j1, c.j2);
            EXPECT_EQ(a, b) << mode << " " << c.tabulated << " " << c.i2 << " " << c.narrow_box;
        }
        for (const char* mode : {"P", "M"}) {
            std::vector<cplx> a = pwf, b = pwf;
            FFT_PLWMAPP(plain, a, left, right, mode, c.i1, c.i2, c.j1, c.j2);
            FFT_PLWMAPP(tab, b, left, right, mode, c.i1, c.i2, c.j1, c.j2);
            EXPECT_EQ(a, b) << mode << " " << c.tabulated << " " << c.i2 << " " << c.narrow_box;
            EXPECT_NE(a, pwf) << mode;
        }
    }
}

// The matrix of the 'R' map against a vector, and its transpose, give
// FFT_PLWMAP's 'R' and 'L', and the transposed matrix is that transpose;
// with the box's table or without, and a function too short for a
// difference is refused.
TEST(PlaneWaveConvolution, MatrixOfTheMapGivesBothModes) {
    const List list;
    const int n = list.count();
    const auto pwf = sample(n, 0.29), vin = sample(n, 0.83);
    const std::vector<int> table = numkernels::difference_table(list.box, n);
    for (const bool tabulated : {false, true}) {
        PlaneWaveBox box = list.box;
        if (tabulated) {
            box.differences = table;
            box.tabulated = n;
        }
        std::vector<cplx> m;
        numkernels::convolution_matrix(box, pwf, n, m);
        ASSERT_EQ(m.size(), static_cast<std::size_t>(n * n));
        std::vector<cplx> r(n), l(n);
        FFT_PLWMAP(box, pwf, vin, r, "R", 0, n - 1, 0, n - 1);
        FFT_PLWMAP(box, pwf, vin, l, "L", 0, n - 1, 0, n - 1);
        int absent = 0;
        for (int i = 0; i < n; ++i) {
            cplx mr{}, ml{};
            for (int j = 0; j < n; ++j) {
                mr += m[static_cast<std::size_t>(i + n * j)] * vin[j];
                ml += m[static_cast<std::size_t>(j + n * i)] * vin[j];
                absent += list.box.difference(i, j) < 0 ? 1 : 0;
            }
            EXPECT_LT(std::abs(mr - r[i]), 1e-14) << i << " " << tabulated;
            EXPECT_LT(std::abs(ml - l[i]), 1e-14) << i << " " << tabulated;
        }
        EXPECT_GT(absent, 0);  // the matrix has its zeros where differences are missing
        // The 'L' map's matrix is the transpose, element for element.
        std::vector<cplx> t;
        numkernels::convolution_matrix(box, pwf, n, t, true);
        ASSERT_EQ(t.size(), m.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_EQ(t[static_cast<std::size_t>(i + n * j)], m[static_cast<std::size_t>(j + n * i)]) << i << " " << j;
    }
    std::vector<cplx> m;
    EXPECT_THROW(numkernels::convolution_matrix(list.box, std::span<const cplx>(pwf).first(3), n, m), std::invalid_argument);
}

// The written-out product gives the bits of std::complex's operator* for
// finite operands: signed zeros, subnormal and huge parts, cancellation.
TEST(ComplexProduct, SameBitsAsTheOperatorForFiniteOperands) {
    const double tiny = std::numeric_limits<double>::denorm_min(), big = 1e300;
    const cplx values[] = {{0.0, 0.0},   {-0.0, 0.0},     {0.0, -0.0},         {-0.0, -0.0},  {1.0, -1.0},
                           {0.1, 0.7},   {-3.25, 1e-17},  {tiny, -tiny},       {big, 1.0},    {1.0 / 3.0, 2.0 / 7.0},
                           {1e-300, big}, {-2.5e8, 2.5e8}, {1.0 + 1e-16, 1.0}, {-big, -big}};
    for (const cplx& x : values)
        for (const cplx& y : values) {
            const cplx want = x * y, got = numkernels::times(x, y);
            if (std::isnan(want.real()) && std::isnan(want.imag())) continue;  // the operator's own recovery
            EXPECT_EQ(std::memcmp(&want, &got, sizeof(cplx)), 0) << x << " * " << y << " = " << want << ", not " << got;
        }
}

}  // namespace
