// The tent and interpolation weights against exact integrals: a linear
// density on an uneven mesh, whose moments and tent integrals Simpson's rule
// gives exactly, and the linear functions interpolation reproduces.

#include "flex/flx_weights.h"

#include <gtest/gtest.h>

namespace flex {
namespace {

const std::vector<double> kMesh{-1.0, -0.4, 0.0, 0.1, 0.5, 1.3};
double density(double x) { return 0.7 + 0.3 * x; }

// Simpson's rule, exact for the cubics integrated here.
template <class F>
double simpson(F f, double a, double b) {
    return (b - a) / 6.0 * (f(a) + 4.0 * f(0.5 * (a + b)) + f(b));
}

std::vector<double> moments() {
    std::vector<double> m;
    for (std::size_t k = 0; k + 1 < kMesh.size(); ++k) {
        m.push_back(simpson(density, kMesh[k], kMesh[k + 1]));
        m.push_back(simpson([](double x) { return x * density(x); }, kMesh[k], kMesh[k + 1]));
    }
    return m;
}

double tent(std::size_t j, double x) {
    if (j > 0 && x >= kMesh[j - 1] && x <= kMesh[j]) return (x - kMesh[j - 1]) / (kMesh[j] - kMesh[j - 1]);
    if (j + 1 < kMesh.size() && x >= kMesh[j] && x <= kMesh[j + 1]) return (kMesh[j + 1] - x) / (kMesh[j + 1] - kMesh[j]);
    return 0.0;
}

TEST(FlxWeights, TentWeightsAreTheIntegralsOfTheTents) {
    const auto m = moments();
    double total = 0.0;
    for (std::size_t j = 0; j < kMesh.size(); ++j) {
        double exact = 0.0;
        for (std::size_t k = 0; k + 1 < kMesh.size(); ++k)
            exact += simpson([&](double x) { return tent(j, x) * density(x); }, kMesh[k], kMesh[k + 1]);
        const double got = FLX_TENTWGT(m, kMesh, -1.0, 1.3, kMesh[j]);
        EXPECT_NEAR(got, exact, 1e-14) << j;
        total += got;
    }
    // The tents are a partition of unity.
    double whole = 0.0;
    for (std::size_t k = 0; k + 1 < kMesh.size(); ++k) whole += simpson(density, kMesh[k], kMesh[k + 1]);
    EXPECT_NEAR(total, whole, 1e-14);
    // Only the intervals inside the window count; a node off the mesh gets nothing.
    const double inside = FLX_TENTWGT(m, kMesh, -0.4 - 1e-12, 0.1 + 1e-12, 0.0);
    EXPECT_NEAR(inside, FLX_TENTWGT(m, kMesh, -1.0, 1.3, 0.0), 1e-14);
    EXPECT_NEAR(FLX_TENTWGT(m, kMesh, 0.0 - 1e-12, 0.1 + 1e-12, 0.0),
                simpson([](double x) { return tent(2, x) * density(x); }, 0.0, 0.1), 1e-14);
    EXPECT_EQ(FLX_TENTWGT(m, kMesh, -1.0, 1.3, 0.05), 0.0);
}

TEST(FlxWeights, InterpolationReproducesLinearFunctions) {
    for (double p : {-1.0, -0.7, 0.0, 0.05, 0.9, 1.3}) {
        const auto w = FLX_LININTWGT(5, kMesh, p);
        double one = 0.0, x = 0.0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            one += w[k];
            x += w[k] * kMesh[k];
        }
        EXPECT_NEAR(one, 1.0, 1e-15) << p;
        EXPECT_NEAR(x, p, 1e-15) << p;
    }
    EXPECT_EQ(FLX_LININTWGT(5, kMesh, -1.0)[0], 1.0);
    for (double p : {-1.5, 1.31})
        for (double v : FLX_LININTWGT(5, kMesh, p)) EXPECT_EQ(v, 0.0) << p;
}

}  // namespace
}  // namespace flex
