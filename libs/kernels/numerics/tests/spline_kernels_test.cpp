// The workbench's spline kernel, grid fit and axis rotation.  Expected
// numbers: the cubic x^3 and quadratics are exact; the random smooth
// function's splines come from tests/reference/spline_reference.py (mpmath,
// an independent solve of the not-a-knot and natural systems).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "numkernels/axis_rotation.h"
#include "numkernels/spline_grid_fit.h"
#include "numkernels/spline_interpolation.h"

namespace {

#include "reference/spline_reference.inc"

using namespace numkernels;

struct Outcome {
    std::vector<double> f, d1, d2;
    int status = -1;
    std::string text;
};

// One call with fresh work arrays; FOUT and DOUT start at -7 so that
// untouched outputs show.
Outcome Interpolate(std::vector<double> x, std::vector<double> f, std::vector<double> at, int mode = -1) {
    const int n = static_cast<int>(x.size()), m = static_cast<int>(at.size());
    std::vector<double> coef(2 * x.size() + 2, 0.0), fout(at.size(), -7.0), dout(2 * at.size(), -7.0);
    std::array<char, 60> text{};
    Outcome o;
    INTERPOLATE_1D(x, f, coef, n, n, at, fout, dout, m, m, mode, o.status, text);
    o.f = fout;
    o.d1.assign(dout.begin(), dout.begin() + m);
    o.d2.assign(dout.begin() + m, dout.end());
    o.text = std::string(TrimmedSplineText(text));
    return o;
}

std::vector<double> Cubes(const std::vector<double>& x) {
    std::vector<double> y;
    for (double v : x) y.push_back(v * v * v);
    return y;
}

TEST(Interpolate1D, CubeAtOneAndAHalf) {
    // Knots 0..3 with values x^3 at 1.5: not-a-knot gives the cubic itself,
    // natural ends force the second derivative to 0.
    const struct {
        int mode;
        double f, d1, d2;
    } cases[] = {{-1, 3.375, 6.75, 9.0}, {0, 3.15, 6.5, 10.8}};
    for (const auto& c : cases) {
        for (const std::vector<double>& x : {std::vector<double>{0, 1, 2, 3}, std::vector<double>{3, 2, 1, 0}}) {
            const Outcome o = Interpolate(x, Cubes(x), {1.5}, c.mode);
            ASSERT_EQ(o.status, 0) << c.mode;
            EXPECT_EQ(o.text, "");
            EXPECT_NEAR(o.f[0], c.f, 1e-13) << c.mode;
            EXPECT_NEAR(o.d1[0], c.d1, 1e-13) << c.mode;
            EXPECT_NEAR(o.d2[0], c.d2, 1e-13) << c.mode;
        }
    }
}

TEST(Interpolate1D, NotAKnotReproducesCubics) {
    const auto p = [](double x) { return 0.7 - 1.3 * x + 0.4 * x * x - 0.25 * x * x * x; };
    for (const std::vector<double>& x : {std::vector<double>{0, 1, 2, 3}, std::vector<double>{-1, -0.2, 0.1, 1.7, 2, 3.4, 5},
                                         std::vector<double>{0.5, 0.6, 1.9, 2.0, 4.5}}) {
        std::vector<double> y, at;
        for (double v : x) y.push_back(p(v));
        for (int k = 0; k <= 40; ++k) at.push_back(x.front() + (x.back() - x.front()) * k / 40.0);
        const Outcome o = Interpolate(x, y, at);
        ASSERT_EQ(o.status, 0);
        for (std::size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(o.f[k], p(at[k]), 1e-12) << at[k];
        // Natural ends do not reproduce it.
        const Outcome natural = Interpolate(x, y, {0.5 * (x[0] + x[1])}, 0);
        EXPECT_GT(std::fabs(natural.f[0] - p(0.5 * (x[0] + x[1]))), 1e-6);
    }
}

TEST(Interpolate1D, RandomSmoothFunctionAgainstReference) {
    std::vector<double> f;
    for (double x : kKnots1D) f.push_back(std::sin(1.3 * x + 0.4) + 0.3);
    const struct {
        int mode;
        const std::vector<double>&values, &first, &second;
    } cases[] = {{-1, kValues1DNotAKnot, kFirst1DNotAKnot, kSecond1DNotAKnot},
                 {0, kValues1DNatural, kFirst1DNatural, kSecond1DNatural}};
    for (const auto& c : cases) {
        const Outcome o = Interpolate(kKnots1D, f, kPoints1D, c.mode);
        ASSERT_EQ(o.status, 0);
        for (std::size_t k = 0; k < kPoints1D.size(); ++k) {
            EXPECT_NEAR(o.f[k], c.values[k], 1e-12) << c.mode << " " << k;
            EXPECT_NEAR(o.d1[k], c.first[k], 1e-11) << c.mode << " " << k;
            EXPECT_NEAR(o.d2[k], c.second[k], 1e-10) << c.mode << " " << k;
        }
    }
}

TEST(Interpolate1D, RangesAndOrder) {
    const std::vector<double> x{0, 1, 2, 3};
    // 5e-11 above X(N) is still on the last interval; 2e-10 is above range.
    Outcome o = Interpolate(x, Cubes(x), {3 + 5e-11});
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.f[0], 27.0, 1e-8);
    o = Interpolate(x, Cubes(x), {1.5, 3 + 2e-10});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.text, "Argument to be used in interpolation above range");
    EXPECT_NEAR(o.f[0], 3.375, 1e-13);
    EXPECT_EQ(o.f[1], 0.0);
    EXPECT_EQ(o.d1[1], 0.0);
    EXPECT_EQ(o.d2[1], 0.0);
    // Below range: 0 and status 4; the following points are evaluated and
    // the status stays.
    o = Interpolate(x, Cubes(x), {-0.5, 0.0, 2.5});
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.text, "Argument to be used in interpolation below range");
    EXPECT_EQ(o.f[0], 0.0);
    EXPECT_NEAR(o.f[1], 0.0, 1e-14);
    EXPECT_NEAR(o.f[2], 15.625, 1e-12);
    // A point at X(1) after one in a higher interval gives F(1).
    o = Interpolate({0, 1, 2, 3}, {4, 1, 8, 27}, {2.5, 0.0});
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.f[1], 4.0, 1e-14);
    // Descending knots and points: the caller's arrays come back in their
    // order and every output belongs to its point.
    std::vector<double> xs{3, 2, 1, 0}, fs = Cubes(xs), at{2.5, 1.5, 0.5};
    std::vector<double> coef(8), fout(3), dout(6);
    std::array<char, 60> text{};
    int status = 0;
    INTERPOLATE_1D(xs, fs, coef, 4, 4, at, fout, dout, 3, 3, -1, status, text);
    EXPECT_EQ(xs, (std::vector<double>{3, 2, 1, 0}));
    EXPECT_EQ(fs, Cubes(xs));
    EXPECT_EQ(at, (std::vector<double>{2.5, 1.5, 0.5}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(fout[static_cast<std::size_t>(k)], std::pow(at[static_cast<std::size_t>(k)], 3), 1e-12);
        EXPECT_NEAR(dout[static_cast<std::size_t>(k)], 3 * std::pow(at[static_cast<std::size_t>(k)], 2), 1e-12);
        EXPECT_NEAR(dout[static_cast<std::size_t>(k + 3)], 6 * at[static_cast<std::size_t>(k)], 1e-12);
    }
    // A reuse call with the same arrays evaluates the same spline.
    std::vector<double> again(3);
    INTERPOLATE_1D(xs, fs, coef, 4, 4, at, again, dout, 3, 3, 1, status, text);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(again, fout);
}

TEST(Interpolate1D, FewKnotsAndBadKnots) {
    // One to three knots: constant, line, parabola, extrapolated without a
    // range status.
    Outcome o = Interpolate({2}, {5}, {-1, 9});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.f, (std::vector<double>{5, 5}));
    o = Interpolate({1, 3}, {2, 6}, {0, 5});
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.f[0], 0.0, 1e-14);
    EXPECT_NEAR(o.f[1], 10.0, 1e-14);
    o = Interpolate({0, 1, 2}, {0, 1, 4}, {-2, 3});
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.f[0], 4.0, 1e-14);
    EXPECT_NEAR(o.f[1], 9.0, 1e-14);
    EXPECT_EQ(o.d1[0], -7.0);  // the low-order formulas give no derivatives
    // Equal or turning knots: status 2 for every count from 2 on, outputs
    // untouched, nothing divided by zero.
    for (const std::vector<double>& x : {std::vector<double>{1, 1}, std::vector<double>{0, 1, 1}, std::vector<double>{0, 1, 1, 2},
                                         std::vector<double>{0, 2, 1, 3}, std::vector<double>{0, 1, 2, 2, 3}}) {
        o = Interpolate(x, std::vector<double>(x.size(), 1.0), {0.5, 0.7});
        EXPECT_EQ(o.status, 2) << x.size();
        EXPECT_EQ(o.text, "The argument points not in increasing order");
        EXPECT_EQ(o.f, (std::vector<double>{-7, -7})) << x.size();
    }
    // Nothing to do: status 0, nothing written.
    o = Interpolate({}, {}, {1.0});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.f[0], -7.0);
}

TEST(Interpolate1D, KeepsNoStateBetweenCallers) {
    // Two threads with splines of different knot counts: each evaluates its
    // own spline.
    auto run = [](int n, double* result) {
        std::vector<double> x(static_cast<std::size_t>(n)), y;
        std::iota(x.begin(), x.end(), 0.0);
        y = Cubes(x);
        for (int k = 0; k < 2000; ++k) {
            const Outcome o = Interpolate(x, y, {n - 1.5});
            *result = o.f[0];
        }
    };
    double a = 0, b = 0;
    std::thread first(run, 4, &a), second(run, 9, &b);
    first.join();
    second.join();
    EXPECT_NEAR(a, 2.5 * 2.5 * 2.5, 1e-12);
    EXPECT_NEAR(b, 7.5 * 7.5 * 7.5, 1e-10);
}

// ---- the grid fit ----------------------------------------------------------

struct GridOutcome {
    std::vector<double> f;
    int status = -1;
    std::string text;
};

GridOutcome Fit(const std::vector<double>& xin, const std::vector<double>& fin, std::array<int, 3> nin,
                const std::vector<double>& xout, std::array<int, 3> nout, int ndim) {
    std::size_t count = 1;
    for (int d = 0; d < std::min(ndim, 3); ++d) count *= static_cast<std::size_t>(nout[static_cast<std::size_t>(d)]);
    GridOutcome o;
    o.f.assign(count, -7.0);
    std::array<char, 60> text{};
    SPLINE_FIT_ND(xin, fin, nin, xout, o.f, nout, ndim, o.status, text);
    o.text = std::string(TrimmedSplineText(text));
    return o;
}

std::vector<double> Steps(int n, double lo, double hi) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(k == n - 1 ? hi : lo + (hi - lo) * k / (n - 1));
    return v;
}

TEST(SplineGridFit, QuadraticOnTheUnitCube) {
    // 11 x 6 x 16 onto 21 x 11 x 31: polynomials up to degree three are
    // reproduced along each dimension.
    const auto q = [](double x, double y, double z) { return 1 + x - 2 * y + 0.5 * z + x * y - z * z + 3 * x * x + y * z; };
    const std::array<int, 3> nin{11, 6, 16}, nout{21, 11, 31};
    std::array<std::vector<double>, 3> in, out;
    std::vector<double> xin, xout, fin;
    for (std::size_t d = 0; d < 3; ++d) {
        in[d] = Steps(nin[d], 0, 1);
        out[d] = Steps(nout[d], 0, 1);
        xin.insert(xin.end(), in[d].begin(), in[d].end());
        xout.insert(xout.end(), out[d].begin(), out[d].end());
    }
    for (double z : in[2])
        for (double y : in[1])
            for (double x : in[0]) fin.push_back(q(x, y, z));
    const GridOutcome o = Fit(xin, fin, nin, xout, nout, 3);
    ASSERT_EQ(o.status, 0);
    std::size_t p = 0;
    for (double z : out[2])
        for (double y : out[1])
            for (double x : out[0]) EXPECT_NEAR(o.f[p++], q(x, y, z), 1e-10) << x << " " << y << " " << z;
}

TEST(SplineGridFit, RandomSmoothFunctionAgainstReference) {
    GridOutcome o = Fit(kIn2D, kValuesIn2D, {7, 5, 0}, kOut2D, {9, 8, 0}, 2);
    ASSERT_EQ(o.status, 0);
    for (std::size_t k = 0; k < kValuesOut2D.size(); ++k) EXPECT_NEAR(o.f[k], kValuesOut2D[k], 1e-12) << k;
    o = Fit(kIn3D, kValuesIn3D, {5, 4, 6}, kOut3D, {6, 5, 7}, 3);
    ASSERT_EQ(o.status, 0);
    for (std::size_t k = 0; k < kValuesOut3D.size(); ++k) EXPECT_NEAR(o.f[k], kValuesOut3D[k], 1e-12) << k;
    // Onto its own grid a fit returns its input.
    o = Fit(kIn2D, kValuesIn2D, {7, 5, 0}, kIn2D, {7, 5, 0}, 2);
    ASSERT_EQ(o.status, 0);
    for (std::size_t k = 0; k < kValuesIn2D.size(); ++k) EXPECT_NEAR(o.f[k], kValuesIn2D[k], 1e-13);
}

TEST(SplineGridFit, StatusOfEveryPass) {
    const std::vector<double> xin{0, 1, 2, 3, 0, 1, 2, 3}, fin(16, 1.0);
    // Output beyond the grid along the first dimension only: the failure
    // of the first pass reaches the caller although the last pass is fine.
    GridOutcome o = Fit(xin, fin, {4, 4, 0}, {0.5, 3.5, 0.5, 1.5}, {2, 2, 0}, 2);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.text, "Argument to be used in interpolation above range");
    EXPECT_EQ(o.f[0], 1.0);
    EXPECT_EQ(o.f[1], 0.0);
    // Below range along the last dimension.
    o = Fit(xin, fin, {4, 4, 0}, {0.5, 1.5, -1.0, 1.5}, {2, 2, 0}, 2);
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.f[0], 0.0);
    EXPECT_NEAR(o.f[2], 1.0, 1e-14);
    // Coordinates that are not monotone in the first pass: status 2 and no
    // output written at all.
    o = Fit({0, 2, 1, 3, 0, 1, 2, 3}, fin, {4, 4, 0}, {0.5, 1.5, 0.5, 1.5}, {2, 2, 0}, 2);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.f, std::vector<double>(4, -7.0));
    // Three input points along a dimension: the parabola, no range status.
    o = Fit({0, 1, 2}, {0, 1, 4}, {3, 0, 0}, {3.0}, {1, 0, 0}, 1);
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.f[0], 9.0, 1e-13);
    // NDIM 4 and empty dimensions.
    o = Fit(xin, fin, {4, 4, 0}, {0.5}, {1, 1, 1}, 4);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.text, "NDIM > 3 NOT SUPPORTED");
    EXPECT_EQ(o.f, std::vector<double>(1, -7.0));
    o = Fit(xin, fin, {4, 0, 0}, {0.5, 0.5}, {1, 1, 0}, 2);
    EXPECT_EQ(o.status, 1);
}

// ---- the axis rotation ------------------------------------------------------

using Matrix = std::array<double, 9>;

Matrix Rotation(std::array<double, 3> axis, double angle) {
    Matrix r{};
    ROTATION_MATRIX_AXIS(axis, angle, r);
    return r;
}
double At(const Matrix& r, int i, int j) { return r[static_cast<std::size_t>(i + 3 * j)]; }

TEST(AxisRotation, KnownMatrices) {
    const Matrix r = Rotation({1, 1, 0}, 0.3);
    const double rows[3][3] = {{0.97767, 0.02233, 0.20896}, {0.02233, 0.97767, -0.20896}, {-0.20896, 0.20896, 0.95534}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(At(r, i, j), rows[i][j], 5e-6) << i << j;
    const Matrix half = Rotation({1, 1, 1}, 3.141592653589793);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(At(half, i, j), i == j ? -1.0 / 3 : 2.0 / 3, 1e-15);
    // About +z the x axis turns towards y.
    const Matrix z = Rotation({0, 0, 5}, 0.5);
    EXPECT_NEAR(At(z, 1, 0), std::sin(0.5), 1e-15);
}

TEST(AxisRotation, OrthogonalAndConsistent) {
    const std::array<double, 3> axes[] = {{1, 2, 3}, {-1, 0, 0}, {0, 0, -5}, {0, 0, 0}, {1e-11, 0, 1}, {0.3, -0.7, 0.2}};
    for (const auto& axis : axes) {
        for (double angle : {0.0, 0.3, -2.0, 7.5}) {
            const Matrix r = Rotation(axis, angle);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    double dot = 0;
                    for (int k = 0; k < 3; ++k) dot += At(r, k, i) * At(r, k, j);
                    EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
                }
            const double det = At(r, 0, 0) * (At(r, 1, 1) * At(r, 2, 2) - At(r, 1, 2) * At(r, 2, 1)) -
                               At(r, 0, 1) * (At(r, 1, 0) * At(r, 2, 2) - At(r, 1, 2) * At(r, 2, 0)) +
                               At(r, 0, 2) * (At(r, 1, 0) * At(r, 2, 1) - At(r, 1, 1) * At(r, 2, 0));
            EXPECT_NEAR(det, 1.0, 1e-14);
            if (angle == 0.0) {
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) EXPECT_EQ(At(r, i, j), i == j ? 1.0 : 0.0);
            }
        }
    }
    // The axis's length does not matter; a reversed axis is the inverse
    // rotation; the zero axis is +z.
    const Matrix a = Rotation({1, 2, 3}, 0.8), b = Rotation({2, 4, 6}, 0.8);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], 1e-15);
    const Matrix x = Rotation({1, 0, 0}, 0.8), minus_x = Rotation({-1, 0, 0}, 0.8);
    const Matrix z = Rotation({0, 0, 1}, 0.8), minus_z = Rotation({0, 0, -5}, 0.8), zero = Rotation({0, 0, 0}, 0.8);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(At(minus_x, i, j), At(x, j, i), 1e-15);
            EXPECT_NEAR(At(minus_z, i, j), At(z, j, i), 1e-15);
            EXPECT_EQ(At(zero, i, j), At(z, i, j));
        }
}

}  // namespace
