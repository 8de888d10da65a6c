// The nucleus-safe gradient of the spherical potential channel.

#include "phonon_ptb/sphere_gradients.h"

#include "harmonics/gaunt.h"
#include "harmonics/ylm.h"
#include "numkernels/radial_derivative.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Gauss-Legendre nodes and weights on [-1, 1].
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::abs(dz) < 1e-15) break;
        }
        x[static_cast<std::size_t>(i)] = z;
        w[static_cast<std::size_t>(i)] = 2 / ((1 - z * z) * dp * dp);
    }
}

// f = exp(-r) r^l i^l Y(l, m), channel (l, m) in the engine's i^l
// convention: the rule against the gradient of f taken by
// central differences in space and projected on the harmonics by
// quadrature over the sphere, at two radii, for every source channel,
// output channel and component up to lmax = 3.
TEST(SphereGradients, ProjectionRuleAgainstTheGradientInSpace) {
    const int lmax = 3, nl = (lmax + 1) * (lmax + 1);
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(lmax + 1);
    const std::vector<double> radii{0.3, 1.1};
    const int nrad = static_cast<int>(radii.size()) - 1;
    std::vector<double> ct, wt;
    gauss_legendre(16, ct, wt);
    const int nphi = 32;
    auto ylm = [&](double x, double y, double z, int lmx) {
        std::vector<cplx> v(static_cast<std::size_t>((lmx + 1) * (lmx + 1)));
        harmonics::LIB_YLM(x, y, z, lmx, v);
        return v;
    };
    double worst = 0;
    for (int l0 = 0; l0 <= lmax; ++l0)
        for (int m0 = -l0; m0 <= l0; ++m0) {
            const auto src = static_cast<std::size_t>(harmonics::ylm_index(l0, m0));
            auto f = [&](double x, double y, double z) {
                return std::exp(-std::sqrt(x * x + y * y + z * z)) * std::pow(cplx(0, 1), l0) * ylm(x, y, z, l0)[src];
            };
            std::vector<cplx> G(static_cast<std::size_t>(nl) * radii.size()), O(G.size());
            for (std::size_t i = 0; i < radii.size(); ++i) {
                const double r = radii[i], g = std::pow(r, l0) * std::exp(-r);
                G[src * radii.size() + i] = r * g;
                O[src * radii.size() + i] = r * r * (l0 / r - 1) * g;
            }
            for (int lp = 0; lp <= lmax; ++lp)
                for (int mp = -lp; mp <= lp; ++mp)
                    for (int k = -1; k <= 1; ++k) {
                        std::vector<cplx> P(radii.size());
                        gradient_projection(lp, mp, k, lmax, nrad, G, O, gnt, P);
                        for (std::size_t i = 0; i < radii.size(); ++i) {
                            const double r = radii[i], d = 1e-5;
                            cplx want = 0;
                            for (std::size_t a = 0; a < ct.size(); ++a)
                                for (int b = 0; b < nphi; ++b) {
                                    const double st = std::sqrt(1 - ct[a] * ct[a]), ph = 2 * std::numbers::pi * b / nphi;
                                    const double x = r * st * std::cos(ph), y = r * st * std::sin(ph), z = r * ct[a];
                                    const cplx gx = (f(x + d, y, z) - f(x - d, y, z)) / (2 * d);
                                    const cplx gy = (f(x, y + d, z) - f(x, y - d, z)) / (2 * d);
                                    const cplx gz = (f(x, y, z + d) - f(x, y, z - d)) / (2 * d);
                                    const cplx gk = k == 0 ? gz : -double(k) * (gx + double(k) * cplx(0, 1) * gy) / std::sqrt(2.0);
                                    const cplx yout = ylm(st * std::cos(ph), st * std::sin(ph), ct[a], lp)
                                        [static_cast<std::size_t>(harmonics::ylm_index(lp, mp))];
                                    want += wt[a] * (2 * std::numbers::pi / nphi) * std::conj(yout) * gk;
                                }
                            want *= std::pow(cplx(0, -1), lp) * r * r;  // channel (lp, mp) carries i^lp
                            worst = std::max(worst, std::abs(P[i] - want));
                            EXPECT_NEAR(std::abs(P[i] - want), 0.0, 1e-7)
                                << "source (" << l0 << "," << m0 << ") output (" << lp << "," << mp << ") k " << k << " r " << r
                                << ": " << P[i] << " vs " << want;
                        }
                    }
        }
    EXPECT_LT(worst, 1e-7);
}

}  // namespace
}  // namespace phonon_ptb
