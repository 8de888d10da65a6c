#include "engine/testing/unique_temp_path.h"
#include "optics_tb/velocity_matrices.h"
#include "tb_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace devuzu6 {
namespace {

namespace fs = std::filesystem;
using testing::ModelFixture;
using testing::Site;

constexpr double kAlat = 3.5;

// Two orbitals on one site of a simple cubic lattice (two atoms at the same
// place, so that the bond vector is the translation alone), with their own
// hoppings and a hopping between them, on-site energies apart: two bands
// that never touch.
std::unique_ptr<ModelFixture> two_orbital_cube(int nspin) {
    std::vector<Site> s1{{1, {0, 0, 0}}, {2, {0, 0, 0}}}, s2{{2, {0, 0, 0}}, {1, {0, 0, 0}}};
    const std::vector<Vec3> dirs{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& d : dirs) {
        s1.push_back({1, d});
        s1.push_back({2, d});
        s2.push_back({2, d});
        s2.push_back({1, d});
    }
    auto f = std::make_unique<ModelFixture>(nspin, 1, std::vector<Vec3>{{0, 0, 0}, {0, 0, 0}},
                                            std::vector<std::vector<Site>>{s1, s2});
    for (int s = 1; s <= nspin; ++s) {
        f->t(1, 0, s) = -0.4 + 0.02 * s;
        f->t(2, 0, s) = 0.5;
        f->s(1, 0, s) = f->s(2, 0, s) = 1.0;
        for (int n = 0; n < 6; ++n) {
            // x bonds stronger than y, y than z: an anisotropic velocity.
            const double scale = n < 2 ? 1.0 : (n < 4 ? 0.8 : 0.6);
            f->t(1, 2 + 2 * n, s) = -0.1 * scale;
            f->t(1, 3 + 2 * n, s) = 0.03 * scale;
            f->t(2, 2 + 2 * n, s) = 0.12 * scale;
            f->t(2, 3 + 2 * n, s) = 0.03 * scale;
        }
    }
    return f;
}

struct Pass {
    fs::path dir = engine::testing::unique_temp_path("optics_vel");
    std::unique_ptr<TbBandPass> pass;
    Pass(const TbModel& m, int nspin, std::vector<Vec3> k) {
        fs::create_directories(dir);
        TbBandSettings s;
        s.nspin = nspin;
        s.kmain = std::move(k);
        s.vectors = dir / "vectors";
        pass = std::make_unique<TbBandPass>(s, m);
        pass->run();
    }
    ~Pass() { fs::remove_all(dir); }
};

// Hellmann-Feynman: the band-diagonal elements are i/2 times the spherical
// components of the band velocity dE/dK (Ry bohr), taken here from central
// differences of the band energies of the pass.
TEST(OlderOpticsVelocities, BandDiagonalIsTheSlopeOfTheBands) {
    auto f = two_orbital_cube(1);
    const Vec3 k{0.13, 0.21, 0.34};
    const double h = 1e-5;
    std::vector<Vec3> points{k};
    for (int x = 0; x < 3; ++x)
        for (double sign : {1.0, -1.0}) {
            Vec3 p = k;
            p[x] += sign * h;
            points.push_back(p);
        }
    Pass p(*f->model, 1, points);
    VelocityMatrices v;
    OPT_FTBDHK(*p.pass, 1, kAlat, v);
    OPT_BANDMAT(*p.pass, 1, v);
    const double dK = 2.0 * std::numbers::pi / kAlat * h;
    const cplx i(0.0, 1.0);
    for (int b = 1; b <= 2; ++b) {
        std::array<double, 3> u{};
        for (int x = 0; x < 3; ++x)
            u[x] = (p.pass->energy(b, 2 + 2 * x, MESH_MAIN) - p.pass->energy(b, 3 + 2 * x, MESH_MAIN)) / (2.0 * dK);
        const double r = std::sqrt(0.5);
        const std::array<cplx, 3> sph{(u[0] - i * u[1]) * r, u[2], -(u[0] + i * u[1]) * r};
        for (int c = -1; c <= 1; ++c) EXPECT_NEAR(std::abs(v.at(b, b, c) - 0.5 * i * sph[c + 1]), 0.0, 1e-8) << b << " " << c;
        EXPECT_GT(std::abs(u[0]), 1e-3);
    }
}

// The orbital-basis matrices already have the symmetry of an anti-Hermitian
// vector operator, V(c)(i, j) = -(-1)^c conj V(-c)(j, i), for a chain of
// two atoms apart (complex Bloch sums); the symmetrisation changes nothing.
// Two spins of one block: no element joins them.
TEST(OlderOpticsVelocities, SymmetryOfTheDerivativeAndNoSpinFlip) {
    const std::vector<Vec3> tau{{0, 0, 0}, {0.3, 0.1, 0.2}};
    ModelFixture f(2, 1, tau, {{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}, {2, {0, 1, 0}}},
                               {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}, {1, {0, -1, 0}}}});
    for (int s = 1; s <= 2; ++s) {
        f.t(1, 0, s) = -0.2;
        f.t(2, 0, s) = 0.3;
        f.s(1, 0, s) = f.s(2, 0, s) = 1.0;
        f.t(1, 1, s) = f.t(2, 1, s) = -0.15;
        f.t(1, 2, s) = f.t(2, 2, s) = {0.05, 0.02};
        f.t(2, 2, s) = {0.05, -0.02};
        f.t(1, 3, s) = f.t(2, 3, s) = -0.07;
    }
    Pass p(*f.model, 2, {{0.17, 0.05, 0.4}});
    VelocityMatrices v;
    OPT_FTBDHK(*p.pass, 1, kAlat, v);
    VelocityMatrices sym = v;
    symmetrise_velocity(sym);
    for (int c = -1; c <= 1; ++c)
        for (int a = 1; a <= 4; ++a)
            for (int b = 1; b <= 4; ++b) EXPECT_NEAR(std::abs(sym.at(a, b, c) - v.at(a, b, c)), 0.0, 1e-15);
    double largest = 0;
    for (const auto& m : v.V)
        for (const cplx& x : m) largest = std::max(largest, std::abs(x));
    EXPECT_GT(largest, 0.01);
    OPT_BANDMAT(*p.pass, 1, v);
    for (int c = -1; c <= 1; ++c)
        for (int b1 = 1; b1 <= 2; ++b1)
            for (int b2 = 1; b2 <= 2; ++b2) {
                EXPECT_EQ(v.at(2 * (b1 - 1) + 1, 2 * (b2 - 1) + 2, c), cplx{});
                EXPECT_EQ(v.at(2 * (b1 - 1) + 2, 2 * (b2 - 1) + 1, c), cplx{});
            }
}

// A model of on-site terms alone has no velocity.
TEST(OlderOpticsVelocities, OnSiteTermsHaveNoVelocity) {
    ModelFixture f(1, 1, {{0, 0, 0}}, {{{1, {0, 0, 0}}}});
    f.t(1, 0) = 0.7;
    f.s(1, 0) = 1.0;
    Pass p(*f.model, 1, {{0.2, 0.1, 0.3}});
    VelocityMatrices v;
    OPT_FTBDHK(*p.pass, 1, kAlat, v);
    for (const auto& m : v.V) EXPECT_EQ(m.at(0), cplx{});
}

}  // namespace
}  // namespace devuzu6
