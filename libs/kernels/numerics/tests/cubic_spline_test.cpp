#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numkernels/cubic_spline.h"

namespace {

using numkernels::LIB_SPLINE;
using numkernels::LIB_SPLINT;
using numkernels::LIB_SPLVAL;
using numkernels::SplineCursor;

struct Table {
    std::vector<double> x, y, b, c, d;
    explicit Table(std::vector<double> xs, double (*f)(double)) : x(std::move(xs)) {
        for (double v : x) y.push_back(f(v));
        b.assign(x.size(), -99.0);
        c.assign(x.size(), -99.0);
        d.assign(x.size(), -99.0);
        LIB_SPLINE(static_cast<int>(x.size()), x, y, b, c, d);
    }
    int n() const { return static_cast<int>(x.size()); }
    double at(double v, SplineCursor& cur) const { return LIB_SPLVAL(n(), v, x, y, b, c, d, cur); }
};

double cubic(double x) { return 0.7 - 1.3 * x + 0.4 * x * x - 0.25 * x * x * x; }
double cubic_d1(double x) { return -1.3 + 0.8 * x - 0.75 * x * x; }
double cubic_d2(double x) { return 0.8 - 1.5 * x; }
double quadratic(double x) { return 2.0 - x + 0.3 * x * x; }
double wiggly(double x) { return std::sin(3.0 * x) + 0.2 * x; }

TEST(CubicSpline, ReproducesACubicExactlyInsideAndBeyondTheTable) {
    const std::vector<std::vector<double>> meshes = {
        {0.0, 1.0, 2.0, 3.0},
        {-1.0, -0.2, 0.1, 1.7, 2.0, 3.4, 5.0},
        {0.5, 0.6, 1.9, 2.0, 4.5},
    };
    for (const auto& mesh : meshes) {
        Table t(mesh, cubic);
        SplineCursor cur;
        for (int i = 0; i < t.n(); ++i) {
            // The coefficients are the Taylor coefficients of the cubic at each node.
            EXPECT_NEAR(t.b[i], cubic_d1(mesh[i]), 1e-11);
            EXPECT_NEAR(t.c[i], cubic_d2(mesh[i]) / 2.0, 1e-11);
            EXPECT_NEAR(t.d[i], -0.25, 1e-11);
        }
        for (double v = mesh.front() - 1.0; v <= mesh.back() + 1.0; v += 0.137)
            EXPECT_NEAR(t.at(v, cur), cubic(v), 1e-11) << v;
        // Exact integral of the cubic over the table.
        auto prim = [](double x) { return 0.7 * x - 0.65 * x * x + 0.4 / 3.0 * x * x * x - 0.0625 * x * x * x * x; };
        EXPECT_NEAR(LIB_SPLINT(t.n(), t.x, t.y, t.b, t.c, t.d), prim(mesh.back()) - prim(mesh.front()), 1e-11);
    }
}

TEST(CubicSpline, DerivativesAreContinuousAtInteriorNodes) {
    Table t({0.0, 0.3, 0.5, 1.1, 1.4, 2.2, 2.3, 3.0}, wiggly);
    for (int i = 1; i < t.n() - 1; ++i) {
        const double h = t.x[i] - t.x[i - 1];
        const double d1_left = t.b[i - 1] + 2.0 * t.c[i - 1] * h + 3.0 * t.d[i - 1] * h * h;
        const double d2_left = 2.0 * t.c[i - 1] + 6.0 * t.d[i - 1] * h;
        const double y_left = t.y[i - 1] + h * (t.b[i - 1] + h * (t.c[i - 1] + h * t.d[i - 1]));
        EXPECT_NEAR(y_left, t.y[i], 1e-12) << i;
        EXPECT_NEAR(d1_left, t.b[i], 1e-11) << i;
        EXPECT_NEAR(d2_left, 2.0 * t.c[i], 1e-10) << i;
    }
}

TEST(CubicSpline, SmallTables) {
    // np = 1: untouched.
    std::vector<double> x{1.0}, y{2.0}, b{-9.0}, c{-9.0}, d{-9.0};
    LIB_SPLINE(1, x, y, b, c, d);
    EXPECT_EQ(b[0], -9.0);
    EXPECT_EQ(c[0], -9.0);
    EXPECT_EQ(d[0], -9.0);
    EXPECT_EQ(LIB_SPLINT(1, x, y, b, c, d), 0.0);

    // np = 2: the straight line, extrapolated on both sides.
    Table line({1.0, 3.0}, quadratic);
    SplineCursor cur;
    const double slope = (quadratic(3.0) - quadratic(1.0)) / 2.0;
    EXPECT_EQ(line.c, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(line.d, (std::vector<double>{0.0, 0.0}));
    for (double v : {0.0, 2.0, 4.0}) EXPECT_NEAR(line.at(v, cur), quadratic(1.0) + slope * (v - 1.0), 1e-14);

    // np = 3: zero third derivative at both ends, so a parabola is exact.
    Table three({0.0, 0.4, 1.5}, quadratic);
    for (double v = -0.5; v <= 2.0; v += 0.1) EXPECT_NEAR(three.at(v, cur), quadratic(v), 1e-13) << v;
    EXPECT_NEAR(three.d[0], 0.0, 1e-14);
}

TEST(CubicSpline, RememberedIntervalNeverChangesTheResult) {
    Table a({0.0, 0.3, 0.5, 1.1, 1.4, 2.2}, wiggly);
    Table b({-3.0, -1.0, 4.0, 9.0, 10.0}, wiggly);
    SplineCursor fresh;
    std::vector<double> reference;
    for (double v : a.x) reference.push_back(a.at(v, fresh = SplineCursor{}));
    // At the nodes the value is the ordinate, whichever interval the cursor
    // remembers (including the one that ends at the node) or which table
    // last moved it.
    SplineCursor cur;
    for (int round = 0; round < 2; ++round) {
        for (int i = a.n() - 1; i >= 0; --i) {
            b.at(9.5, cur);
            EXPECT_NEAR(a.at(a.x[i], cur), a.y[i], 1e-14);
            cur.ixsave = i;  // the interval that ends at this node
            EXPECT_NEAR(a.at(a.x[i], cur), a.y[i], 1e-14);
        }
    }
    for (double v = -0.3; v < 2.6; v += 0.05) {
        SplineCursor other{4};
        EXPECT_NEAR(a.at(v, other), a.at(v, fresh = SplineCursor{}), 1e-14) << v;
    }
    // The overload without a cursor gives the same values.
    for (double v : {-0.2, 0.31, 1.2, 2.5})
        EXPECT_NEAR(LIB_SPLVAL(a.n(), v, a.x, a.y, a.b, a.c, a.d), a.at(v, fresh = SplineCursor{}), 1e-14);
}

// The interval search as a plain bisection from the first point whenever the
// remembered interval misses: the search must settle where this one does.
int bisected_interval(const std::vector<double>& x, double v, int remembered) {
    const int np = static_cast<int>(x.size());
    if (remembered >= np || remembered < 1) remembered = 1;
    if (np >= 2 && x[remembered - 1] <= v && v <= x[remembered]) return remembered;
    int i = 1, j = np + 1;
    while (j > i + 1) {
        const int k = (i + j) / 2;
        if (v < x[k - 1])
            j = k;
        else
            i = k;
    }
    return i;
}

TEST(CubicSpline, IntervalSearchSettlesWhereBisectionDoes) {
    // A logarithmic mesh like the atomic one, arguments in rising runs (as a
    // sorted list of distances gives them), in jumps both ways, at the nodes,
    // below the first and beyond the last point.
    std::vector<double> mesh;
    for (int i = 0; i < 501; ++i) mesh.push_back(1e-5 * std::exp(0.03 * i));
    const Table t(mesh, wiggly);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> node(0, t.n() - 1);
    std::vector<double> args;
    for (int run = 0; run < 200; ++run) {
        double v = 40.0 * unit(gen) * unit(gen);
        for (int k = 0; k < 30; ++k) args.push_back(v += 0.3 * unit(gen));
        args.push_back(mesh[static_cast<std::size_t>(node(gen))]);
        args.push_back(mesh[static_cast<std::size_t>(node(gen))] * (1.0 + 1e-16 * (node(gen) % 3 - 1)));
        args.push_back(-1.0 * unit(gen));
        args.push_back(mesh.back() * (1.0 + unit(gen)));
    }
    SplineCursor cur;
    int remembered = 1;
    for (double v : args) {
        const int want = bisected_interval(mesh, v, remembered);
        const double got = t.at(v, cur);
        ASSERT_EQ(cur.ixsave, want) << v;
        const double dx = v - mesh[static_cast<std::size_t>(want - 1)];
        const auto w = static_cast<std::size_t>(want - 1);
        ASSERT_EQ(got, t.y[w] + dx * (t.b[w] + dx * (t.c[w] + dx * t.d[w]))) << v;
        remembered = want;
    }
}

}  // namespace
