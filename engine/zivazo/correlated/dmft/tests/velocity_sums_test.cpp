// The Fermi-surface velocity sums of the DMFT bands on free electrons in a
// simple-cubic cell of side 2 pi, E(k) = |k|^2 folded into the zone: the
// Fermi-surface sum of v_x^2 of a free-electron gas is 2 n Omega, so that
// 8 pi VSQ / Omega = 16 pi n (n the electron density); with every band
// weight 1 the weighted sums are the plain ones, with weight g they are g
// times them, and the tensor of the cubic zone is a multiple of the unit
// matrix to the mesh's accuracy.

#include "dmft/velocity_sums.h"
#include "cubic_mesh.h"
#include "step_fixture.h"

#include "engine/testing/run_until_stop.h"
#include "hubfile/hub_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace dmft {
namespace {

struct FreeElectrons {
    impurity::testing::OneShell shell{0, 1, 1, zivazo::hub::SCHEME_RAT, 1};
    BandPassResults bands;
    LatticePass pass;
    PassContext c{shell.hub, shell.in, bands, pass, METHOD_FTB, {}, nullptr, ""};

    FreeElectrons(int n, double g) {
        auto& z = pass.z;
        z.nbnds = 1;
        z.iblow = z.ibtop = 1;
        z.nkx = z.nkf = n * n * n;
        bands.meshes = tetrahedra::testing::cubic_meshes(n, n);
        bands.meshes.lattice_constant = 2.0 * std::numbers::pi;
        bands.integration.bzint = 1;
        bands.integration.nspin = 1;
        bands.cell_volume = std::pow(2.0 * std::numbers::pi, 3);
        pass.sums.ebndv = pass.ebandf = impurity::BandTable<double>(1, z.nkx);
        pass.sums.zbndwt = impurity::BandTable<cplx>(1, z.nkx, g);
        for (int p = 1; p <= z.nkx; ++p) {
            double e = 0.0;
            for (double x : tetrahedra::testing::fractional(p, n)) e += (x > 0.5 ? x - 1.0 : x) * (x > 0.5 ? x - 1.0 : x);
            pass.sums.ebndv(1, p) = pass.ebandf(1, p) = e;
        }
    }
};

TEST(VelocitySums, FreeElectronPlasmaSumRuleAndTheBandWeights) {
    const double ef = 0.16;
    FreeElectrons m(24, 1.0);
    const auto out = engine::testing::run_until_stop([&] { VUR_TTRVEL(m.c, ef, 0); });
    ASSERT_FALSE(out.stopped) << out.printed;
    EXPECT_NE(out.printed.find(" EF,TOS,DOS=      0.1600000"), std::string::npos) << out.printed;
    EXPECT_NE(out.printed.find(" Quasiparticle plasma frequencies (in eV):"), std::string::npos);
    const VelocitySums r = VUR_TTRVEL(m.c, ef, 1);
    const double omega = m.bands.cell_volume, n = r.weighted.tost / omega;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(8.0 * std::numbers::pi * r.weighted.v2t[i] / omega, 16.0 * std::numbers::pi * n, 0.03 * 16.0 * std::numbers::pi * n);
        EXPECT_NEAR(r.weighted.v2t[i], r.plain.v2t[i], 1e-12);
        EXPECT_NEAR(r.weighted.vvt[i][(i + 1) % 3], 0.0, 1e-6);
    }
    EXPECT_NEAR(r.weighted.tost, r.plain.tost, 1e-12);
    EXPECT_NEAR(r.weighted.dost, r.plain.dost, 1e-12);

    FreeElectrons half(24, 0.5);
    const VelocitySums h = VUR_TTRVEL(half.c, ef, 1);
    EXPECT_NEAR(h.weighted.tost, 0.5 * h.plain.tost, 1e-12);
    EXPECT_NEAR(h.weighted.dost, 0.5 * h.plain.dost, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(h.weighted.v2t[i], 0.5 * h.plain.v2t[i], 1e-12);
    EXPECT_NEAR(h.plain.tost, r.plain.tost, 1e-12);
}

// The Fermi-surface harmonics norms of the free-electron sphere: with the
// cubic harmonics of the velocity direction (fscub), normalised on the unit
// sphere, every harmonic of l = 1 and 2 carries 1 / (4 pi) of the constant
// one's norm, which is the density of states at the level without the spin
// factor; the band-weighted norms are g times the plain ones.
TEST(VelocitySums, HarmonicsNormsOfTheFreeElectronSphere) {
    const double ef = 0.16;
    FreeElectrons m(24, 1.0), half(24, 0.5);
    for (FreeElectrons* x : {&m, &half}) x->bands.harmonics = {true, 2, 4};
    const auto out = engine::testing::run_until_stop([&] { VUR_TTRVEL(m.c, ef, 0); });
    ASSERT_FALSE(out.stopped) << out.printed;
    // Both sets, each with its normalisation block.
    std::size_t sets = 0, blocks = 0;
    for (std::size_t at = out.printed.find(" Calculated pairing symmetry polynomial norms:"); at != std::string::npos;
         at = out.printed.find(" Calculated pairing symmetry polynomial norms:", at + 1))
        ++sets;
    for (std::size_t at = out.printed.find(" Normalization constants for FS Harmonics (=1)"); at != std::string::npos;
         at = out.printed.find(" Normalization constants for FS Harmonics (=1)", at + 1))
        ++blocks;
    EXPECT_EQ(sets, 2u) << out.printed;
    EXPECT_EQ(blocks, 2u) << out.printed;
    EXPECT_NE(out.printed.find(" <Eta_av^2>="), std::string::npos);

    const VelocitySums r = VUR_TTRVEL(m.c, ef, 1), h = VUR_TTRVEL(half.c, ef, 1);
    const auto& eta = r.plain.etat;
    EXPECT_NEAR(eta[1], 0.5 * r.plain.dost, 1e-10 * r.plain.dost);
    for (std::size_t p = 2; p <= 9; ++p) {
        EXPECT_NEAR(4.0 * std::numbers::pi * eta[p] / eta[1], 1.0, 0.03) << p;
        EXPECT_NEAR(h.plain.etat2[p], 0.5 * eta[p], 1e-10 * eta[1]) << p;
        EXPECT_NEAR(r.plain.etat2[p], eta[p], 1e-10 * eta[1]) << p;
    }
    EXPECT_NEAR(h.plain.etat2[1], 0.5 * eta[1], 1e-10 * eta[1]);
}

// The simple-cubic s band E = -(cos kx + cos ky + cos kz) with the lattice
// harmonics of the cubic tight-binding kind: the extended s-wave harmonic
// cos kx + cos ky + cos kz is -E itself, so on the Fermi surface at mu it
// is the constant -mu.  Its shift against the constant harmonic is then mu
// (exact, since the tetrahedron weights integrate the linear energy
// exactly), and the shifted harmonic carries no Fermi-surface weight: its
// norm is what the unshifted norm exceeds mu^2 times the constant's by,
// and it vanishes as the mesh is refined (second order), leaving the
// band's Fermi surface pure s-wave.
TEST(VelocitySums, TheExtendedSWaveHarmonicOfTheNearestNeighbourBandIsConstantOnItsFermiSurface) {
    for (double mu : {-0.5, 0.8}) {
        SCOPED_TRACE(mu);
        double last = 0.0;
        for (int n : {12, 24}) {
            FreeElectrons m(n, 1.0);
            m.bands.meshes.lattice_constant = 1.0;
            m.bands.harmonics = {true, 0, 1};
            for (int p = 1; p <= m.pass.z.nkx; ++p)
                m.pass.sums.ebndv(1, p) = m.pass.ebandf(1, p) = tetrahedra::testing::sc_s_band(tetrahedra::testing::fractional(p, n));
            const VelocitySums r = VUR_TTRVEL(m.c, mu, 1);
            const auto& eta = r.plain.etat;
            const auto& unshifted = r.plain.etat2;
            ASSERT_GT(eta[1], 0.05);
            // The tetrahedron DOS weights with their corrections integrate
            // the linear energy to 1e-8.
            EXPECT_NEAR(r.plain.swave, mu, 1e-7);
            const double c = r.plain.swave;
            EXPECT_NEAR(unshifted[0] - eta[0], c * c * eta[1], 1e-12);
            EXPECT_GE(eta[0], 0.0);
            std::printf("mu %.2f, mesh %d: shifted extended-s norm %.3e, mu^2 times the constant's %.3e\n", mu, n, eta[0],
                        mu * mu * eta[1]);
            if (n == 24) {
                EXPECT_LT(eta[0], 0.3 * last);
                EXPECT_LT(eta[0], 0.1 * mu * mu * eta[1]);
            }
            last = eta[0];
        }
    }
}

}  // namespace
}  // namespace dmft
