// The pole fit of a solver's result whose answer is known: the half-filled
// atom, G = 1/2/(z + a) + 1/2/(z - a), whose self-energy is a^2/z.

#include "qmc_fits/sigrat.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace qmc_fits {
namespace {

constexpr double a = 0.8;

struct Fixture {
    QmcFile f;
    dmftmesh::FrequencyMeshes meshes;
    ImpurityWorkArrays w;
};

// s shell, spherical, sigint mom4; moments of one pole on each side.
Fixture atom(int grid, int krat) {
    Fixture x;
    x.f.shel.Lorb = 0;
    x.f.shel.kcrd = 2;
    x.f.shel.kint = 2;
    x.f.shel.Nrat = 4;
    x.f.shel.npol = 3;
    x.f.shel.Nmomx = 5;
    x.f.shel.krat = krat;
    x.f.shel.verboc = 1;
    x.f.shel.ImpLev.assign(4, 0.0);
    x.f.mesh.grid = grid;
    x.f.mesh.temp = 0.1;
    x.f.mesh.Nmsm = 4;
    for (int j = 0; j <= 4; ++j) {
        x.meshes.zfrq.push_back(grid == 2 ? cplx(0.0, (2 * j + 1) * std::numbers::pi * 0.1) : cplx(-1.0 + 0.5 * j, 0.0));
        x.meshes.sfrq.push_back(1.0);
    }
    QMC_ALLOCATE('A', x.f, x.w);
    for (int i = 0; i < 2; ++i)
        for (int k = -5; k <= 5; ++k) {
            x.w.ImpMom2[x.w.mom(i, i, k)] = 0.5 * std::pow(-a, k);
            x.w.ImpMom1[x.w.mom(i, i, k)] = 0.5 * std::pow(-a, k) + 0.5 * std::pow(a, k);
        }
    return x;
}

class Sigrat : public ::testing::Test {
protected:
    void SetUp() override { engine::set_output(&log); }
    void TearDown() override { engine::set_output(nullptr); }
    std::ostringstream log;
};

TEST_F(Sigrat, HalfFilledAtomGivesItsSelfEnergyOnTheMesh) {
    Fixture x = atom(2, 1);
    SIGRAT(x.f, x.meshes, x.w);
    const ImpurityWorkArrays& w = x.w;
    // One self-energy pole at 0 with residue a^2: couplings a, position 0.
    EXPECT_NEAR(w.ImpRat1[w.at(0, 0, 0)].real(), a, 1e-10);
    EXPECT_NEAR(w.ImpRat2[w.at(1, 1, 0)].real(), a, 1e-10);
    EXPECT_NEAR(std::abs(w.ImpRat3[w.at(0, 0, 0)]), 0.0, 1e-10);
    EXPECT_EQ(w.ImpRat4[w.at(0, 0, 0)], cplx(1.0));
    // Unused slots contribute nothing: zero couplings, pole 1, unit factor.
    EXPECT_EQ(w.ImpRat1[w.at(0, 0, 2)], cplx(0.0));
    EXPECT_EQ(w.ImpRat3[w.at(0, 0, 2)], cplx(1.0));
    EXPECT_EQ(w.ImpRat1[w.at(0, 1, 0)], cplx(0.0));
    for (int j = 0; j <= 4; ++j) {
        const cplx zj = x.meshes.zfrq[static_cast<size_t>(j)];
        EXPECT_NEAR(std::abs(w.ImpMsb2[w.at(0, 0, j)] - a * a / zj), 0.0, 1e-10) << j;
        EXPECT_EQ(w.ImpMsb2[w.at(0, 1, j)], cplx(0.0));
    }
    const std::string out = log.str();
    EXPECT_NE(out.find(" Green Function Pole Expansion Results:"), std::string::npos);
    EXPECT_NE(out.find("0.1000000E+01    0.0000000E+00    0.0000000E+00 ! Plane Atomic"), std::string::npos) << out;
    EXPECT_NE(out.find("0.1000000E+01    0.0000000E+00    0.0000000E+00 ! Rational Fit"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error in inversion program"), std::string::npos);
}

TEST_F(Sigrat, Refusals) {
    {
        Fixture x = atom(2, 0);
        x.f.shel.Nrat = 2;
        try {
            SIGRAT(x.f, x.meshes, x.w);
            FAIL();
        } catch (const engine::RunStop& stop) {
            EXPECT_EQ(stop.message(), "Nrat should be 4");
        }
    }
    // A real mesh point on a self-energy pole: with sigmaw a warning; with
    // ratint, where the rational form replaces the stored self-energy, a stop.
    // The empty slots (zero couplings, position 1) are singular at z = 1 and
    // only warn.
    Fixture first = atom(1, 0);
    SIGRAT(first.f, first.meshes, first.w);
    EXPECT_NE(log.str().find(" <IMP_SIGRAT>:: Error in inversion program"), std::string::npos);
    const double pole = first.w.ImpRat3[first.w.at(0, 0, 0)].real();
    Fixture x = atom(1, 1);
    x.meshes.zfrq[3] = cplx(pole, 0.0);
    try {
        SIGRAT(x.f, x.meshes, x.w);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<IMP_SIGRAT>:: singular matrix of pole 1 at mesh point 3");
    }
}

// One pole of the rational form on two orbitals, R1 (z F - E)^-1 R2, with
// F = f 1 and E = [[e, g], [g, e]]: E has the levels e -+ g on (1, -+1)/sqrt 2,
// so (z F - E)^-1 = [[d + s, s - d], [s - d, d + s]] / 2 with
// d = 1/(z f - e + g) and s = 1/(z f - e - g).  The diagonal R1 and R2 weigh
// rows and columns: element (a, b) gets R1(a, a) R2(b, b), and is added to
// what the matrix held.  A singular z F - E adds nothing and says so.
TEST(PoleTerm, TwoOrbitalsAgainstTheLevelsOfTheirMatrix) {
    const double f = 1.5, e = 0.2, g = 0.35;
    const cplx zs[] = {cplx(0.0, 0.9), cplx(0.4, 0.1), cplx(-1.3, 2.0)};
    for (const cplx zp : zs) {
        const std::vector<cplx> r1 = {1.0, 0.0, 0.0, 2.0}, r2 = {3.0, 0.0, 0.0, 5.0}, E = {e, g, g, e}, F = {f, 0.0, 0.0, f};
        std::vector<cplx> sigma = {0.5, -0.25, 0.125, 1.0};
        const std::vector<cplx> before = sigma;
        ASSERT_TRUE(add_pole_term(2, zp, r1, r2, E, F, sigma));
        const cplx d = 1.0 / (zp * f - e + g), s = 1.0 / (zp * f - e - g);
        const cplx diag = (d + s) / 2.0, off = (s - d) / 2.0;
        const cplx expected[4] = {1.0 * diag * 3.0, 2.0 * off * 3.0, 1.0 * off * 5.0, 2.0 * diag * 5.0};  // by columns
        for (int k = 0; k < 4; ++k)
            EXPECT_LT(std::abs(sigma[static_cast<std::size_t>(k)] - before[static_cast<std::size_t>(k)] - expected[k]), 1e-14)
                << zp << " element " << k;
    }
    // z F - E = 0 at z = (e + g) / f on the level's own vector: singular.
    const std::vector<cplx> E = {e + g, 0.0, 0.0, e + g}, F = {f, 0.0, 0.0, f}, r = {1.0, 0.0, 0.0, 1.0}, none(4, 0.0);
    std::vector<cplx> sigma(4, 0.5);
    EXPECT_FALSE(add_pole_term(2, cplx((e + g) / f, 0.0), r, r, E, F, sigma));
    EXPECT_EQ(sigma, std::vector<cplx>(4, 0.5));
    EXPECT_TRUE(pole_couples(r, none));
    EXPECT_TRUE(pole_couples(none, r));
    EXPECT_FALSE(pole_couples(none, none));
}

}  // namespace
}  // namespace qmc_fits
