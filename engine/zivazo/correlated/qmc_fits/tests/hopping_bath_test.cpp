// The bath of a correlated shell from a hand-written tight-binding model:
// which orbitals are kept, the levels and hoppings they carry, the shell
// side in cubic harmonics, and the models that cannot give a bath.

#include "qmc_fits/hopping_bath.h"

#include "hopping_model_fixture.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qmc_fits {
namespace {

using testing::HoppingModelFixture;

// An s shell on atom 1 with two ligand sites (s and p in the basis).  The
// shell hops to the first site's s orbital (t) and its p orbital m = 0 (tp);
// the second site and the p orbitals m = +-1 are not coupled and drop out.
// The ligand's on-site s-p element couples two kept orbitals of different
// shells: it stays out of the bath levels.  Spin down has its own values
// when the model is spin-polarised and repeats spin up otherwise.
TEST(HoppingBath, ShellKeepsTheOrbitalsItHopsTo) {
    for (int nspin : {1, 2}) {
        HoppingModelFixture m(nspin, {"Imp", "Ligand"}, {0, 1}, {{0}, {0, 1}}, {2, 2});
        const double ed[2] = {-0.3, -0.1}, es[2] = {0.2, 0.3}, ep[2] = {0.5, 0.6}, t[2] = {0.4, 0.35}, tp[2] = {0.25, 0.2};
        for (int s = 1; s <= nspin; ++s) {
            const int i = s - 1;
            m.set(1, 0, 0, 0, 0, 0, ed[i], s);
            m.set(2, 0, 0, 0, 0, 0, es[i], s);
            for (int mm = -1; mm <= 1; ++mm) m.set(2, 0, 1, mm, 1, mm, ep[i], s);
            m.set(2, 0, 0, 0, 1, 0, 0.05, s);
            m.set(2, 0, 1, 0, 0, 0, 0.05, s);
            m.set(1, 1, 0, 0, 0, 0, t[i], s);
            m.set(1, 1, 0, 0, 1, 0, tp[i], s);
        }
        const HoppingBath b = HYBLEV(0, 1, 2, m.model);
        ASSERT_EQ(b.nbath, 4) << nspin;
        EXPECT_EQ(b.nhyb_up, 2);
        EXPECT_EQ(b.nhyb_dn, 2);
        // Kept in order: spin up s, p0; spin down s, p0.
        const int up = 0, dn = nspin == 2 ? 1 : 0;
        const double level[4] = {es[up], ep[up], es[dn], ep[dn]};
        const double hopping[4] = {t[up], tp[up], t[dn], tp[dn]};
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(b.blab[static_cast<std::size_t>(k - 1)], "Ligand    ");
            for (int q = 1; q <= 4; ++q)
                EXPECT_LT(std::abs(b.e(k, q) - (k == q ? level[k - 1] : 0.0)), 1e-14) << nspin << ": " << k << "," << q;
            for (int row = 0; row < 2; ++row) {
                const bool coupled = row == (k - 1) / 2;
                EXPECT_LT(std::abs(b.vhyb[static_cast<std::size_t>(row + 2 * (k - 1))] - (coupled ? hopping[k - 1] : 0.0)), 1e-14)
                    << nspin << ": row " << row << " bath " << k;
            }
        }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_LT(std::abs(b.implev[static_cast<std::size_t>(i + 2 * j)] - (i == j ? ed[i == 0 ? up : dn] : 0.0)), 1e-14);
    }
}

// A p shell taken to cubic harmonics: the ligand s orbital that the shell's
// m = 0 orbital hops to couples to one real orbital (p_z) by t; one that
// m = 1 hops to couples to p_x and p_y, each by t / sqrt(2).  Either way the
// weight t^2 per spin is kept.
TEST(HoppingBath, ShellSideInCubicHarmonics) {
    const double t = 0.3;
    for (int mm : {0, 1}) {
        HoppingModelFixture m(1, {"Imp", "Ligand"}, {1, 0}, {{1}, {0}}, {2});
        m.set(1, 1, 1, mm, 0, 0, t);
        const HoppingBath b = HYBLEV(1, 1, 1, m.model);
        ASSERT_EQ(b.nbath, 2);
        for (int k = 0; k < 2; ++k) {
            int nonzero = 0;
            double weight = 0.0;
            for (int row = 0; row < 6; ++row) {
                const double v = std::abs(b.vhyb[static_cast<std::size_t>(row + 6 * k)]);
                weight += v * v;
                if (v < 1e-14) continue;
                ++nonzero;
                EXPECT_EQ(row / 3, k) << "the spin of bath orbital " << k;
                EXPECT_NEAR(v, mm == 0 ? t : t / std::sqrt(2.0), 1e-14) << mm;
            }
            EXPECT_EQ(nonzero, mm == 0 ? 1 : 2) << mm;
            EXPECT_NEAR(weight, t * t, 1e-14);
        }
    }
}

// Input frames: a local system turned by pi about z multiplies the m = +-1
// orbitals by -1 and leaves m = 0 alone (whichever way the turn is taken).
// Turning the shell's frame flips its hopping from m = 1 and its on-site
// element between m = 1 and m = 0; turning the ligand's p frame flips the
// hopping to its m = 1 orbital.  The output frames stay at rest and do not
// enter.
TEST(HoppingBath, InputFramesTurnBothSides) {
    const double t = 0.3, t0 = 0.2, a = 0.07;
    const double pi = std::acos(-1.0);
    {
        HoppingModelFixture m(1, {"Imp", "Ligand"}, {1, 0}, {{1}, {0}}, {2});
        m.hop.inpanglev(1, 1) = pi;
        m.hop.inpsysv(1, 1) = 1.0;
        m.set(1, 1, 1, 1, 0, 0, t);
        m.set(1, 1, 1, 0, 0, 0, t0);
        m.set(1, 0, 1, 1, 1, 0, a);
        m.set(1, 0, 1, 0, 1, 1, a);
        const HoppingBath b = HYBLEV(1, 1, 2, m.model);
        ASSERT_EQ(b.nbath, 2);
        for (int k = 0; k < 2; ++k) {
            const auto v = [&](int mm) { return b.vhyb[static_cast<std::size_t>(3 * k + mm + 1 + 6 * k)]; };
            EXPECT_LT(std::abs(v(1) + t), 1e-14) << "spin " << k;
            EXPECT_LT(std::abs(v(0) - t0), 1e-14) << "spin " << k;
            EXPECT_LT(std::abs(v(-1)), 1e-14) << "spin " << k;
            const auto e = [&](int m1, int m2) { return b.implev[static_cast<std::size_t>(3 * k + m1 + 1 + 6 * (3 * k + m2 + 1))]; };
            EXPECT_LT(std::abs(e(1, 0) + a), 1e-14) << "spin " << k;
            EXPECT_LT(std::abs(e(0, 1) + a), 1e-14) << "spin " << k;
        }
    }
    {
        HoppingModelFixture m(1, {"Imp", "Ligand"}, {0, 1}, {{0}, {1}}, {2});
        m.hop.inpanglev(1, 2) = pi;
        m.hop.inpsysv(1, 2) = 1.0;
        m.set(1, 1, 0, 0, 1, 1, t);
        const HoppingBath b = HYBLEV(0, 1, 2, m.model);
        ASSERT_EQ(b.nbath, 2);
        EXPECT_LT(std::abs(b.vhyb[0] + t), 1e-14);
        EXPECT_LT(std::abs(b.vhyb[3] + t), 1e-14);
    }
}

// A shell without any hopping gives an empty bath.  A spin-polarised model
// whose spin-down hopping vanishes gives spin up a bath spin down lacks, and
// a shell outside the basis has no hoppings at all: both stop naming the file.
TEST(HoppingBath, ModelsWithoutAFittingBath) {
    HoppingModelFixture none(1, {"Imp", "Ligand"}, {0, 0}, {{0}, {0}}, {2});
    const HoppingBath b = HYBLEV(0, 1, 2, none.model);
    EXPECT_EQ(b.nbath, 0);
    EXPECT_TRUE(b.vhyb.empty());
    EXPECT_TRUE(b.blab.empty());

    HoppingModelFixture half(2, {"Imp", "Ligand"}, {0, 0}, {{0}, {0}}, {2});
    half.set(1, 1, 0, 0, 0, 0, 0.4, 1);
    const auto uneven = engine::testing::run_until_stop([&] { HYBLEV(0, 1, 2, half.model); });
    EXPECT_NE(uneven.message.find("<HYBLEV>: Nhyb_up.ne.Nhyb_dn (HOPFILE case.hop: 1 spin-up and 0 spin-down"),
              std::string::npos)
        << uneven.message;

    HoppingModelFixture outside(1, {"Imp", "Ligand"}, {1, 0}, {{0}, {0}}, {2});
    const auto missing = engine::testing::run_until_stop([&] { HYBLEV(1, 1, 2, outside.model); });
    EXPECT_NE(missing.message.find("shell l = 1 of atom 1 is not in the tight-binding basis of the HOPFILE case.hop"),
              std::string::npos)
        << missing.message;
}

}  // namespace
}  // namespace qmc_fits
