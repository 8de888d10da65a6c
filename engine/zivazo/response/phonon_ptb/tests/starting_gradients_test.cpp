// The starting gradient part of the interstitial density.

#include "phonon_ptb/starting_gradients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace phonon_ptb {
namespace {

// rho(r) = sum_G rho(G) exp(i k.r): the gradient part, summed at a point,
// against central differences of the sum in space, for every component,
// spin and orbital component; the zero vector gives exactly zero.
TEST(StartingGradients, InterstitialDensityAgainstTheGradientInSpace) {
    const double alat = 6.8;
    const std::vector<std::array<double, 3>> gplw{{0, 0, 0}, {1, 1, -1}, {-1, 1, 1}, {2, 0, 0}, {0, -2, 0}, {1, -1, 1}};
    const int nspin = 2, norbs = 2;
    const std::size_t ng = gplw.size();
    // One block of ng coefficients for each spin and orbital component, the wave index running
    // fastest: with 6 waves, block 3 starts at 18.
    std::vector<cplx> rho(ng * nspin * norbs);
    // The zero vector's coefficient is nonzero in each block (cos 0.2 is the first real part), so
    // the exact zero expected below has to come from the vector, not from the input.
    for (std::size_t e = 0; e < rho.size(); ++e) rho[e] = cplx(std::cos(1.3 * double(e) + 0.2), std::sin(0.7 * double(e)));
    const std::vector<int> task{1, 0, 2, 0, 3, 0};  // (-1, 1), (+1, 1), (0, 2)
    std::vector<std::pair<int, int>> got_perts;
    std::vector<std::vector<cplx>> got;
    auto write = [&](int m, int iptb, std::span<const cplx> g) {
        got_perts.emplace_back(m, iptb);
        got.emplace_back(g.begin(), g.end());
    };
    // Restart-like runs and other schemes write nothing.
    for (const auto& [mode, scheme] : std::vector<std::pair<int, int>>{{2, 2}, {4, 2}, {5, 2}, {1, 1}, {1, 3}})
        PHN_INIDPS({mode, 2, nspin, norbs, task}, scheme, alat, gplw, rho, write);
    EXPECT_TRUE(got.empty());
    PHN_INIDPS({3, 2, nspin, norbs, task}, kSchemePhonons, alat, gplw, rho, write);
    // An assertion that stops the test, because the loop below takes m from got_perts[t]; it also
    // keeps that loop from passing with no gradient written.
    ASSERT_EQ(got_perts, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 1}, {0, 2}}));

    // The vectors are in units of 2 pi / alat, so c makes the phases and derivatives those of a
    // position in the length unit of alat. The step d leaves a rounding error of about 1e-16 /
    // 1e-6 = 1e-10 of the sum's size, well under the 1e-7 tolerance.
    const double c = 2 * std::numbers::pi / alat, d = 1e-6;
    const std::array<std::array<double, 3>, 2> points{{{0.31, -1.2, 2.05}, {-3.0, 0.4, 0.9}}};
    for (std::size_t t = 0; t < got.size(); ++t) {
        const int m = got_perts[t].first;
        for (int j = 0; j < nspin * norbs; ++j) {
            const std::size_t off = ng * static_cast<std::size_t>(j);
            EXPECT_EQ(got[t][off], cplx{}) << "zero vector";
            auto field = [&](const std::vector<cplx>& f, double x, double y, double z) {
                cplx sum{};
                for (std::size_t g = 0; g < ng; ++g)
                    sum += f[off + g] * std::exp(cplx(0, c * (gplw[g][0] * x + gplw[g][1] * y + gplw[g][2] * z)));
                return sum;
            };
            for (const auto& p : points) {
                std::array<cplx, 3> gr{};
                for (std::size_t a = 0; a < 3; ++a) {
                    std::array<double, 3> u = p, w = p;
                    u[a] += d;
                    w[a] -= d;
                    gr[a] = (field(rho, u[0], u[1], u[2]) - field(rho, w[0], w[1], w[2])) / (2 * d);
                }
                // Spherical components from Cartesian ones: m = 0 is d/dz, m = +1 gives -(gx + i
                // gy) / sqrt 2 and m = -1 gives (gx - i gy) / sqrt 2.
                const cplx want = m == 0 ? gr[2] : -double(m) * (gr[0] + double(m) * cplx(0, 1) * gr[1]) / std::sqrt(2.0);
                const cplx have = field(got[t], p[0], p[1], p[2]);
                EXPECT_LT(std::abs(have - want), 1e-7 * (1 + std::abs(want))) << "m " << m << " block " << j;
            }
        }
    }
}

}  // namespace
}  // namespace phonon_ptb
