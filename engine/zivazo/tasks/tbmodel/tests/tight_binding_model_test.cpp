// The Bloch sums of the bond list: the derivative against finite
// differences, the zone fold as the exact inverse of the sum, and the
// Peierls phase of a bond.

#include "model_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace tbmodel {
namespace {

using testing::ModelFixture;
using testing::Site;

// Two atoms (s and p) on a tetragonal lattice with random hoppings to a few
// neighbours: nothing special about it, so that the identities are tested
// on every kind of element.
void random_model(ModelFixture& f, std::mt19937& gen) {
    const std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0.4, 0.3}};
    std::vector<std::vector<Site>> sites(2);
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (const Vec3& L : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1.2}, Vec3{-1, 0, 0}})
                sites[static_cast<std::size_t>(a - 1)].push_back(
                    {b, {tau[static_cast<std::size_t>(b - 1)][0] + L[0] - tau[static_cast<std::size_t>(a - 1)][0],
                         tau[static_cast<std::size_t>(b - 1)][1] + L[1] - tau[static_cast<std::size_t>(a - 1)][1],
                         tau[static_cast<std::size_t>(b - 1)][2] + L[2] - tau[static_cast<std::size_t>(a - 1)][2]}});
    f.build(1, 1, {0, 1}, {{0}, {1}}, tau, sites);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto& h : f.hop.hop.hoppings) h = {u(gen), u(gen)};
}

TEST(TightBindingModel, DerivativeIsTheSlopeOfTheBlochSum) {
    std::mt19937 gen(7);
    ModelFixture f;
    random_model(f, gen);
    const int n = f.run.model.order();
    const std::vector<cplx>& t = f.hop.hop.hoppings;
    const Vec3 k{0.13, -0.27, 0.41};
    const double h = 1e-5;
    for (int dir = 0; dir < 3; ++dir) {
        std::vector<cplx> d(static_cast<std::size_t>(n * n)), plus(d.size()), minus(d.size());
        f.run.model.bloch_derivative(k, dir, t, d);
        Vec3 kp = k, km = k;
        kp[static_cast<std::size_t>(dir)] += h;
        km[static_cast<std::size_t>(dir)] -= h;
        f.run.model.bloch_sum(kp, t, plus);
        f.run.model.bloch_sum(km, t, minus);
        for (std::size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(std::abs((plus[i] - minus[i]) / (2 * h) - d[i]), 0.0, 1e-7) << dir;
    }
}

TEST(TightBindingModel, ZoneFoldInvertsTheBlochSum) {
    // On a mesh that tells every bond vector apart, the zone sum of the
    // Bloch sums gives back each hopping: sum_k w e^{-ik.T} e^{ik.T'} = delta.
    ModelFixture g;
    g.build(1, 1, {0}, {{0}}, {{0, 0, 0}}, {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}, Site{1, {0, 2, 0}}}});
    g.set(1, 0, 0, 0, 0, 0, -0.3);
    g.set(1, 1, 0, 0, 0, 0, {0.1, 0.05});
    g.set(1, 2, 0, 0, 0, 0, {0.1, -0.05});
    g.set(1, 3, 0, 0, 0, 0, 0.02);
    const std::vector<cplx> t1 = g.hop.hop.hoppings;
    std::vector<cplx> b1(t1.size());
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const Vec3 k{i / 8.0, j / 8.0, 0.0};
            cplx H[1] = {};
            g.run.model.bloch_sum(k, t1, H);
            g.run.model.fold(k, 1.0 / 64, H, b1, i == 0 && j == 0);
        }
    for (int nb = 0; nb <= 3; ++nb) {
        const auto at = g.hop.hop.at(1, 1, 1, nb, 1, 1);
        EXPECT_NEAR(std::abs(b1[at] - t1[at]), 0.0, 1e-15) << nb;
    }
}

TEST(TightBindingModel, PeierlsPhaseOfABond) {
    // A field along z through the Peierls substitution: the bond along +x
    // from an atom at y = 0.25 takes pi prls (2 y) (-R_x) ... with e = z:
    // phi = pi prls (2 tau_x + R_x)(-R_y) = 0 for R along x; along y it is
    // -pi prls (2 tau_x + 0) R_y.
    ModelFixture f;
    f.build(1, 1, {0}, {{0}}, {{0.25, 0.0, 0.0}}, {{Site{1, {0, 1, 0}}}});
    f.hop.prls(0, 1) = 0.2;
    f.run.model = TightBindingModel(model_geometry(f.run.basis, f.hop, f.run.s.tau, f.env));
    f.set(1, 1, 0, 0, 0, 0, 1.0);
    cplx H[1] = {}, O[1] = {};
    f.run.model.bloch_sum({0, 0, 0}, f.hop.hop, H, O);
    const double phi = std::numbers::pi * 0.2 * (2 * 0.25) * (-1.0);
    EXPECT_NEAR(std::abs(H[0] - std::polar(1.0, phi)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(O[0] - 1.0), 0.0, 1e-15);  // the overlap takes no field
}

}  // namespace
}  // namespace tbmodel
