// FLX_MESHWGT and FLX_NODEPROJ on an uneven mesh.

#include "chiq/mesh_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace chiq {
namespace {

const std::vector<double> kMesh = {-0.3, -0.1, 0.0, 0.05, 0.2, 0.5};
constexpr int kN = 5;

// The weights interpolate linear functions exactly and add up to 1 inside
// the mesh; outside they are all 0.
TEST(MeshWeights, InterpolationWeights) {
    struct Case {
        double x;
        double total;
    };
    for (const Case& c : {Case{-0.3, 1}, Case{-0.25, 1}, Case{0.0, 1}, Case{0.07, 1}, Case{0.5, 1}, Case{-0.31, 0}, Case{0.51, 0}}) {
        std::vector<double> w(kN + 1, 7.0);
        FLX_MESHWGT(kN, kMesh, c.x, w);
        double total = 0.0, first = 0.0;
        for (int i = 0; i <= kN; ++i) {
            total += w[i];
            first += w[i] * (2.0 * kMesh[i] - 1.0);
        }
        EXPECT_NEAR(total, c.total, 1e-15) << c.x;
        if (c.total > 0) {
            EXPECT_NEAR(first, 2.0 * c.x - 1.0, 1e-14) << c.x;
        }
    }
    std::vector<double> w(kN + 1);
    FLX_MESHWGT(kN, kMesh, 0.05, w);  // an inner node
    EXPECT_EQ(w, (std::vector<double>{0, 0, 0, 1, 0, 0}));
}

// For f(x) = 1 + 3x the node integrals are those of f times the hat
// function (Simpson's rule is exact for the quadratic integrand); an
// interval sticking out of the window is left out; a point off the nodes
// collects nothing; m = 0 leaves r as it was.
TEST(MeshWeights, NodeProjection) {
    auto F0 = [](double a, double b) { return (b - a) + 1.5 * (b * b - a * a); };
    auto F1 = [](double a, double b) { return 0.5 * (b * b - a * a) + (b * b * b - a * a * a); };
    std::vector<double> D;
    for (int i = 0; i < kN; ++i) {
        D.push_back(F0(kMesh[i], kMesh[i + 1]));
        D.push_back(F1(kMesh[i], kMesh[i + 1]));
    }
    // The integral of f times the hat function of node j over [lo, hi].
    auto hat = [&](int j, double lo, double hi) {
        double s = 0.0;
        for (int i = 0; i < kN; ++i) {
            const double a = kMesh[i], b = kMesh[i + 1];
            if (!(lo <= a && b <= hi) || (j != i && j != i + 1)) continue;
            auto g = [&](double x) { return (1 + 3 * x) * (j == i ? (b - x) / (b - a) : (x - a) / (b - a)); };
            s += (b - a) / 6.0 * (g(a) + 4.0 * g(0.5 * (a + b)) + g(b));
        }
        return s;
    };
    for (int j = 0; j <= kN; ++j) {
        double r = 9.0;
        FLX_NODEPROJ(D, 1, -0.3 - 1e-12, 0.5 + 1e-12, kMesh, kN, kMesh[j], r);
        EXPECT_NEAR(r, hat(j, -1, 1), 1e-14) << j;
        FLX_NODEPROJ(D, 1, -0.1 - 1e-12, 0.2 + 1e-12, kMesh, kN, kMesh[j], r);
        EXPECT_NEAR(r, hat(j, -0.1 - 1e-12, 0.2 + 1e-12), 1e-14) << j;
    }
    double r = 9.0;
    FLX_NODEPROJ(D, 1, -1, 1, kMesh, kN, 0.01, r);
    EXPECT_EQ(r, 0.0);
    r = 9.0;
    FLX_NODEPROJ(D, 0, -1, 1, kMesh, kN, 0.0, r);
    EXPECT_EQ(r, 9.0);
}

}  // namespace
}  // namespace chiq
