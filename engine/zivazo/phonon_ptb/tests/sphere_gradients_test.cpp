// The nucleus-safe gradient of the spherical potential channel.

#include "phonon_ptb/sphere_gradients.h"

#include "numkernels/radial_derivative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace phonon_ptb {
namespace {

struct Mesh {
    int n = 600;
    double h = 0.02, rmax = 2.4;
    std::vector<double> r;
    Mesh() {
        const double b = rmax / std::expm1(n * h);
        for (int i = 0; i <= n; ++i) r.push_back(b * std::expm1(i * h));
    }
};

// A pure Coulomb potential gives r^2 dV/dr = 2 sqrt(4 pi) Z at every mesh
// point, the nucleus included; a smooth part a r^2 adds 2 sqrt(4 pi) a r^3
// (to the accuracy of the five-point differences).
// Differentiating V itself fails next to the nucleus.
TEST(SphereGradients, CoulombChannelThroughItsSmoothPart) {
    const Mesh m;
    const double s4pi = std::sqrt(4 * std::numbers::pi);
    for (const double Z : {1.0, 29.0}) {
        for (const double a : {0.0, 0.75}) {
            SCOPED_TRACE(::testing::Message() << "Z = " << Z << ", a = " << a);
            std::vector<cplx> v(m.r.size()), G(m.r.size()), O(m.r.size());
            v[0] = 1e300;  // never read
            for (std::size_t i = 1; i < m.r.size(); ++i) v[i] = -2 * s4pi * Z / m.r[i] + s4pi * a * m.r[i] * m.r[i];
            spherical_potential_gradient(v, Z, m.n, m.h, m.r, G, O);
            EXPECT_EQ(G[0], cplx(-2 * s4pi * Z));
            for (std::size_t i = 0; i < m.r.size(); ++i) {
                const double r3 = m.r[i] * m.r[i] * m.r[i];
                const double want = 2 * s4pi * Z + 2 * s4pi * a * r3;
                EXPECT_NEAR(std::abs(O[i] - want), 0.0, (a == 0 ? 1e-12 : 1e-5) * want) << i;
                if (i > 0) {
                    EXPECT_NEAR(std::abs(G[i] - m.r[i] * v[i]), 0.0, 1e-15 * std::abs(G[i]));
                }
            }
        }
    }
    // The direct way: r^2 times the finite-difference derivative of V.
    std::vector<cplx> v(m.r.size()), dv(m.r.size());
    v[0] = -2 * s4pi / m.r[1] * 1e3;
    for (std::size_t i = 1; i < m.r.size(); ++i) v[i] = -2 * s4pi / m.r[i];
    numkernels::DRSUB(v, dv, m.n, m.h, m.r);
    EXPECT_GT(std::abs(m.r[1] * m.r[1] * dv[1] - 2 * s4pi), 1e-2 * 2 * s4pi);
}

}  // namespace
}  // namespace phonon_ptb
