// The stage's inputs from the set-up and the settings record.

#include "potpar/parameter_arrays.h"
#include "potpar/stage_input_from_setup.h"

#include "settings/ini_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace potpar {
namespace {

// Builds two sorts of different mesh length in shared padded arrays, so that a conversion that
// mixed up sorts, spins or the padding would show in the values read back.
TEST(StageInput, SpheresFromTheSetupMeshes) {
    scfsetup::RadialMeshes m;
    m.nsort = 2;
    m.NRADMAX = 12;
    m.NRAD = {12, 8};
    m.HRAD = {0.1, 0.15};
    const double s[2] = {2.5, 1.8};
    // Each sort has NRADMAX + 1 = 13 rows, since the mesh counts from the origin at 0; the shorter
    // sort leaves its last rows at zero.
    m.R.assign(2 * 13, 0.0);
    m.DRDX.assign(2 * 13, 0.0);
    m.VSPH.assign(2 * 13 * 2, 0.0);
    for (int t = 0; t < 2; ++t) {
        const int n = m.NRAD[static_cast<std::size_t>(t)];
        // This scale puts the last mesh point, i = n, exactly on the sphere radius s[t].
        const double b = s[t] / (std::exp(n * m.HRAD[static_cast<std::size_t>(t)]) - 1.0);
        for (int i = 0; i <= n; ++i) {
            m.R[m.at(i, t)] = b * (std::exp(i * m.HRAD[static_cast<std::size_t>(t)]) - 1.0);
            m.DRDX[m.at(i, t)] = m.R[m.at(i, t)] + b;
            // The value encodes its own indices: sort 1, spin 1, point 8 gives 20 + 1 + 0.08 =
            // 21.08.
            for (int sp = 0; sp < 2; ++sp) m.vsph(i, t, sp) = 10.0 * (t + 1) + sp + 0.01 * i;
        }
    }
    const SphericalPotentialInput in = spherical_input_from(m, 2);
    ASSERT_EQ(in.sorts.size(), 2u);
    EXPECT_EQ(in.sorts[1].mesh.nrad, 8);
    EXPECT_DOUBLE_EQ(in.sorts[1].smt(), 1.8);
    // R is zero at the origin, so DRDX = R + b there is b itself.
    EXPECT_NEAR(in.sorts[1].mesh.b, in.sorts[1].mesh.dr[0], 1e-15);
    // Points 0 to 8 of this sort, without the padding up to NRADMAX.
    EXPECT_EQ(in.sorts[1].rv[1].size(), 9u);
    EXPECT_DOUBLE_EQ(in.sorts[1].rv[1][8], 21.08);
    EXPECT_DOUBLE_EQ(in.sorts[0].rv[0][0], 10.0);
    // The spherical component of a full potential stores √(4π)·(−r·V).
    const std::vector<cplx> c1{cplx(3.5449077018110318 * 58.0, 0.0)};
    EXPECT_NEAR(spherical_rv(c1)[0], 58.0, 1e-12);
}

TEST(StageInput, ArraysGrowForLaterCallersAndKeepTheirEntries) {
    ParameterArrays a;
    OrbitalSetup s;
    s.nspin = 1, s.npan = 1, s.nkapmax = 1, s.lmaxtmax = 2;
    s.sorts = {{2, 2, 0, 2.0, 1}};
    s.allocate_tables();
    ensure_orbital_tables(a, s);
    a.ENU(2, 0, 0, 0, 0) = -0.25;
    // A later caller with a wider l range and a second panel.
    s.lmaxtmax = 3, s.npan = 2;
    s.allocate_tables();
    ensure_orbital_tables(a, s);
    // Extent 0 runs over l = 0..lmaxtmax and extent 3 over the panels; entries new to the grown
    // array read as zero.
    EXPECT_EQ(a.ENU.extent(0), 4);
    EXPECT_EQ(a.ENU.extent(3), 2);
    EXPECT_EQ(a.ENU(2, 0, 0, 0, 0), -0.25);
    EXPECT_EQ(a.ENU(3, 0, 0, 1, 0), 0.0);
}

TEST(StageInput, OrbitalSetupFromTheSettings) {
    zivazo::IniSettings ini;
    ini.nspin = 2, ini.norbs = 2, ini.npanel = 1, ini.nkap = {2}, ini.par = 6.8, ini.lmto = 2, ini.natom = 2;
    ini.is = {1, 1};
    zivazo::SortSettings so;
    so.lmaxb = 2, so.lmaxt = 3, so.lmaxv = 4, so.znuc = 26.0, so.lsco = 1.0, so.atoms = 2;
    ini.sorts = {so};
    ini.ek.resize({2, 1});
    ini.ek(1, 0) = cplx(-1.0, 0.0);
    // The five rows are l = 0..lmaxv, followed by sort, tail energy and panel, all counted from 0.
    ini.valence.mnu.resize({5, 1, 2, 1});
    ini.valence.mqn.resize({5, 1, 2, 1});
    ini.valence.mnu(2, 0, 1, 0) = 3;
    ini.valence.mqn(2, 0, 1, 0) = 3;
    ini.orbitals.bassrt.resize({5, 1, 2, 1});
    ini.orbitals.bassrt(1, 0, 0, 0) = -1;
    const OrbitalSetup s = orbital_setup_from(ini, 2.67);
    EXPECT_EQ(s.lmaxtmax, 4);  // lmaxv counts
    EXPECT_EQ(s.norbs, 2);
    EXPECT_EQ(s.lmto, 2);
    EXPECT_EQ(s.natom(), 2);
    // The settings code 3 arrives as the named constant, whereas the principal number 3 below
    // passes through unchanged.
    EXPECT_EQ(s.mnu(2, 0, 1, 0), kBandCentre);
    EXPECT_EQ(s.mqn(2, 0, 1, 0), 3);
    // A nonzero bassrt entry, even a negative one, marks a basis orbital; the entry at the second
    // tail energy was never set and gives none.
    EXPECT_TRUE(s.is_basis(1, 0, 0, 0));
    EXPECT_FALSE(s.is_basis(1, 0, 1, 0));
    EXPECT_EQ(s.ek(1, 0), cplx(-1.0, 0.0));
    EXPECT_EQ(s.sorts[0].znuc, 26.0);
}

}  // namespace
}  // namespace potpar
