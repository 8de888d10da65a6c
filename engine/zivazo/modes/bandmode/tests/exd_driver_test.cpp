// The basis switch of the exact-diagonalisation step: panel 1 on the
// tight-binding basis of the HOPFILE and back to the LMTO basis.

#include "bandmode/exd_driver.h"

#include <gtest/gtest.h>

namespace {

using zivazo::IniSettings;

// Two sorts (d basis on atom 1, p basis on atom 2), two spins, two panels,
// two tail energies in the valence panel; the orbital tables hold marked
// values a switch must not leave behind.
IniSettings two_atoms() {
    IniSettings ini;
    ini.natom = 2;
    ini.nsort = 2;
    ini.nspin = 2;
    ini.is = {1, 2};
    ini.sorts.resize(2);
    ini.sorts[0].lmaxb = 2;
    ini.sorts[1].lmaxb = 1;
    ini.npanel = 2;
    ini.nkap = {2, 1};
    auto& o = ini.orbitals;
    o.basatm.resize({4, 2, 2, 2}, -1);
    o.bassrt.resize({4, 2, 2, 2}, -1);
    o.basidx.resize({9, 2, 2, 2, 2}, 77);
    o.nbdim = {26, 3};
    o.nbmin = {2, 4};
    o.nbmax = {20, 3};
    o.nbwin = {11, 0};
    return ini;
}

// The HOPFILE basis: the d shell of atom 1 and the p shell of atom 2.
zivazo::HopModel hopping_basis() {
    zivazo::HopModel hop;
    hop.read = true;
    hop.inbasis.reset(2, 2, 0);
    hop.inbasis(2, 1) = -1;
    hop.inbasis(1, 2) = -1;
    hop.sortbasis = {{false, false, true}, {false, true}};
    hop.ntb = 8;
    return hop;
}

TEST(ExdAllocate, PanelOneTakesTheTightBindingBasisAndGetsItsOwnBack) {
    IniSettings ini = two_atoms();
    const IniSettings before = ini;
    const zivazo::HopModel hop = hopping_basis();
    bandmode::ExdSavedBasis saved;

    bandmode::EXD_ALLOCATE(1, ini, hop, saved);
    const auto& o = ini.orbitals;
    EXPECT_EQ(ini.npanel, 1);
    EXPECT_EQ(ini.nkap[0], 1);
    EXPECT_EQ(o.nbmin[0], 1);
    EXPECT_EQ(o.nbdim[0], 8);
    EXPECT_EQ(o.nbmax[0], 8);
    EXPECT_EQ(o.nbwin[0], 8);
    // Flags of tail energy 1, panel 1, up to each sort's lmaxb.
    const int atom_flags[2][3] = {{0, 0, -1}, {0, -1, 0}};
    for (int a = 0; a < 2; ++a)
        for (int l = 0; l <= ini.sorts[static_cast<std::size_t>(a)].lmaxb; ++l) {
            EXPECT_EQ(o.basatm(l, a, 0, 0), atom_flags[a][l]) << "atom " << a + 1 << " l " << l;
            EXPECT_EQ(o.bassrt(l, a, 0, 0), atom_flags[a][l]) << "sort " << a + 1 << " l " << l;
        }
    // Spin 1: the five d orbitals, then the three p orbitals; spin 2 after.
    for (int spin = 0; spin < 2; ++spin) {
        for (int j = 0; j < 5; ++j) EXPECT_EQ(o.basidx(4 + j, 0, 0, spin, 0), 8 * spin + 1 + j);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(o.basidx(1 + j, 1, 0, spin, 0), 8 * spin + 6 + j);
        // Orbitals outside the new basis keep what they held.
        EXPECT_EQ(o.basidx(0, 0, 0, spin, 0), 77);
        EXPECT_EQ(o.basidx(0, 1, 0, spin, 0), 77);
    }
    // The other tail energy and panel are not touched.
    EXPECT_EQ(o.basatm(0, 0, 1, 0), -1);
    EXPECT_EQ(o.basatm(0, 0, 0, 1), -1);
    EXPECT_EQ(o.nbdim[1], 3);

    bandmode::EXD_ALLOCATE(2, ini, hop, saved);
    EXPECT_EQ(ini.npanel, before.npanel);
    EXPECT_EQ(ini.nkap, before.nkap);
    EXPECT_EQ(ini.orbitals.nbdim, before.orbitals.nbdim);
    EXPECT_EQ(ini.orbitals.nbmin, before.orbitals.nbmin);
    EXPECT_EQ(ini.orbitals.nbmax, before.orbitals.nbmax);
    EXPECT_EQ(ini.orbitals.nbwin, before.orbitals.nbwin);
    for (int a = 0; a < 2; ++a)
        for (int l = 0; l < 4; ++l) EXPECT_EQ(ini.orbitals.basatm(l, a, 0, 0), -1);
    for (int spin = 0; spin < 2; ++spin)
        for (int lm = 0; lm < 9; ++lm) EXPECT_EQ(ini.orbitals.basidx(lm, 0, 0, spin, 0), 77);

    // A restore without a switch, and any other code, change nothing.
    for (int code : {2, 0, 3}) {
        bandmode::EXD_ALLOCATE(code, ini, hop, saved);
        EXPECT_EQ(ini.npanel, 2) << code;
        EXPECT_EQ(ini.orbitals.nbdim[0], 26) << code;
    }
}

}  // namespace
