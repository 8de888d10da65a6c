#include "chi_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace devuzu6 {
namespace {

// Two atoms in the cell, A at 0 and B at a/2 along x, bonded along x with
// t = -0.1; the on-site energies change places between the spins (A low
// for spin 1, B low for spin 2), so the two spins have different
// eigenvectors.  With the identity (no lattice shift of the images)
// FTBVEC's projections of spin s at k must be eigenvectors of that spin's
// Bloch matrix, whose bond phases exp(2 pi i k.(tau_a - tau_b + t_L)) give
// H(k) = [[e_A, t (exp(-i pi kx) + exp(-3 i pi kx))], [conj, e_B]],
// with the band energies of the pass, and those at k+q of H(k+q): a
// projection read from the other spin's record fails this by the on-site
// splitting.
TEST(OlderChiVectors, ProjectionsAreEigenvectorsOfTheirSpinAtKAndKPlusQ) {
    using testing::Site;
    const std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0, 0}};
    const std::vector<std::vector<Site>> sites{{{1, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {-1, 0, 0}}},
                                               {{2, {0, 0, 0}}, {1, {0, 0, 0}}, {1, {1, 0, 0}}}};
    testing::ModelFixture f(2, 1, tau, sites);
    const double t = -0.1, d = 0.2;
    for (int s = 1; s <= 2; ++s) {
        f.t(1, 0, s) = s == 1 ? -d : d;
        f.t(2, 0, s) = s == 1 ? d : -d;
        f.s(1, 0, s) = f.s(2, 0, s) = 1.0;
        for (int a = 1; a <= 2; ++a)
            for (int n = 1; n <= 2; ++n) f.t(a, n, s) = t;
    }
    const int N = 4;
    const auto dir = engine::testing::unique_temp_path("chi_vectors");
    std::filesystem::create_directories(dir);
    TbBandSettings b;
    b.nspin = 2;
    b.kmain = testing::cubic_points(N);
    b.vectors = dir / "vectors";
    TbBandPass pass(b, *f.model);
    pass.run();
    const kmesh::QTables qt = testing::identity_qtables(N, {1, 0, 0});
    const auto ops = testing::identity_operation(2, 0);
    double worst = 0.0, split = 0.0;
    for (int ik = 1; ik <= N * N * N; ++ik) {
        const ChiProjections z = FTBVEC(pass, qt, ops, ik, 1);
        for (const bool at_kq : {false, true}) {
            const int point = at_kq ? qt.ikq(ik, 1) : ik;
            const double kx = pass.kpoint(point, MESH_MAIN)[0];
            const cplx off = t * (std::exp(cplx(0.0, -std::numbers::pi * kx)) + std::exp(cplx(0.0, -3.0 * std::numbers::pi * kx)));
            for (int s = 1; s <= 2; ++s)
                for (int band = 1; band <= 2; ++band) {
                    const int j = (band - 1) * 2 + s;
                    const auto& v = at_kq ? z.zkq : z.zk;
                    const cplx zA = v[z.index(1, 1, 1, j)], zB = v[z.index(1, 2, 1, j)];
                    const double e = pass.energy(j, point, MESH_MAIN);
                    const double eA = s == 1 ? -d : d, eB = -eA;
                    const cplx rA = eA * zA + off * zB - e * zA, rB = std::conj(off) * zA + eB * zB - e * zB;
                    worst = std::max(worst, std::abs(rA) + std::abs(rB));
                    EXPECT_NEAR(std::norm(zA) + std::norm(zB), 1.0, 1e-10);
                    if (band == 1) split = std::max(split, s == 1 ? std::norm(zA) - std::norm(zB) : std::norm(zB) - std::norm(zA));
                }
        }
    }
    EXPECT_LT(worst, 1e-10);
    EXPECT_GT(split, 0.5);  // the low band sits on A for spin 1, on B for spin 2
    std::filesystem::remove_all(dir);
}

// At q = 0 with the identity the states at k+q are those at k.
TEST(OlderChiVectors, AtZeroQThePartnerStatesAreTheSame) {
    testing::CubicChi c(4, -0.125, 2);
    const kmesh::QTables qt = testing::identity_qtables(4, {0, 0, 0});
    const auto ops = testing::identity_operation(1, 0);
    for (int ik = 1; ik <= 64; ik += 7) {
        const ChiProjections z = FTBVEC(*c.pass, qt, ops, ik, 1);
        ASSERT_EQ(z.zk.size(), z.zkq.size());
        for (std::size_t i = 0; i < z.zk.size(); ++i) EXPECT_EQ(z.zk[i], z.zkq[i]);
    }
}

}  // namespace
}  // namespace devuzu6
