// The switch to the tight-binding basis and back, and the LDA+U pair matrix.

#include "scfsetup/tight_binding_basis.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"

#include <gtest/gtest.h>

namespace scfsetup {
namespace {

// Two atoms of two sorts, LMAXB 2; the LMTO basis has two panels and two
// tail energies; the tight-binding shells are s, p of atom 1 and s, d of atom 2.
struct Fixture {
    BasisDescription b;
    TightBindingShells tb;
    Fixture() {
        b.natom = 2;
        b.nsort = 2;
        b.nspin = 2;
        b.lmaxbmx = 2;
        b.kmax = 2;
        b.pmax = 2;
        b.is = {1, 2};
        b.lmaxb_sort = {2, 2};
        b.allocate();
        b.NPAN = 2;
        b.NKAP = {2, 1};
        b.NBFIRST = {3, 1};
        b.NBFILL = {7, 2};
        b.NBWIN = {9, 2};
        b.NBTOT = {18, 4};
        b.NBOFF = {0, 18};
        for (int p = 1; p <= 2; ++p)
            for (int k = 1; k <= 2; ++k)
                for (int l = 0; l <= 2; ++l) {
                    b.basat(l, 1, k, p) = b.basat(l, 2, k, p) = (l + k + p) % 2;
                    b.bassort(l, 1, k, p) = b.bassort(l, 2, k, p) = (l + k + p) % 2;
                }
        tb.NTB = 10;
        tb.TBAS_ATOM = {1, 1, 0, 1, 0, 1};
        tb.TBAS_SORT = {1, 1, 0, 1, 0, 1};
    }
};

TEST(BasisSwitchTest, NumbersTheTightBindingOrbitalsAndRestoresTheBasis) {
    Fixture f;
    const auto before = f.b;
    BasisSwitch sw;
    sw.FTB_SWITCHBASIS(1, f.b, f.tb);
    EXPECT_EQ(f.b.NPAN, 1);
    EXPECT_EQ(f.b.NKAP[0], 1);
    EXPECT_EQ(f.b.NBTOT[0], 10);
    EXPECT_EQ(f.b.NBFIRST[0], 1);
    // Spin 1: atom 1 s (1), p (2..4); atom 2 s (5), d (6..10); spin 2 continues at 11.
    EXPECT_EQ(f.b.iorb(1, 1, 1, 1, 1), 1);
    EXPECT_EQ(f.b.iorb(4, 1, 1, 1, 1), 4);
    EXPECT_EQ(f.b.iorb(5, 2, 1, 1, 1), 6);
    EXPECT_EQ(f.b.iorb(9, 2, 1, 1, 1), 10);
    EXPECT_EQ(f.b.iorb(1, 1, 1, 2, 1), 11);
    EXPECT_EQ(f.b.iorb(9, 2, 1, 2, 1), 20);
    EXPECT_EQ(f.b.iorb_s(1, 1, 1, 2), 11);  // offset NTB + NBOFF = 10
    EXPECT_EQ(f.b.iorb_s(9, 2, 1, 2), 20);
    sw.FTB_SWITCHBASIS(2, f.b, f.tb);
    EXPECT_EQ(f.b.BASAT, before.BASAT);
    EXPECT_EQ(f.b.BASSORT, before.BASSORT);
    EXPECT_EQ(f.b.NPAN, 2);
    EXPECT_EQ(f.b.NKAP, before.NKAP);
    EXPECT_EQ(f.b.NBTOT, before.NBTOT);
    EXPECT_EQ(f.b.NBFIRST, before.NBFIRST);
    // Each panel numbers from 1: panel 2, k 1 holds s and d of each atom.
    EXPECT_EQ(f.b.iorb(1, 1, 1, 1, 2), 1);
    EXPECT_EQ(f.b.iorb(5, 1, 1, 1, 2), 2);
    EXPECT_EQ(f.b.iorb(1, 2, 1, 1, 2), 7);
    // Unbalanced switches are refused.
    EXPECT_TRUE(engine::testing::run_until_stop([&] { sw.FTB_SWITCHBASIS(2, f.b, f.tb); }).stopped);
    sw.FTB_SWITCHBASIS(7, f.b, f.tb);  // no effect
    EXPECT_FALSE(sw.switched());
}

TEST(BasisSwitchTest, PairMatrixCarriesTheOnSiteLdaPlusUPotentialOnly) {
    Fixture f;
    zivazo::hub::HubMatrices m;
    for (auto k : {zivazo::hub::VHUB, zivazo::hub::VDBC, zivazo::hub::VCNS}) m.local[static_cast<std::size_t>(k)] = zivazo::hub::LocalSet(35, 2, 2, 1);
    for (int e = 0; e < 35; ++e)
        for (int a = 1; a <= 2; ++a)
            for (int s = 1; s <= 2; ++s) {
                m.local[zivazo::hub::VHUB](e, a, s, 1) = {1.0 * e, 0.5};
                m.local[zivazo::hub::VDBC](e, a, s, 1) = {0.25 * a, 0.0};
                m.local[zivazo::hub::VCNS](e, a, s, 1) = {0.0, 0.125 * s};
            }
    PairMatrix v;
    v.allocate(9, 2, 1, 2, 1);
    for (auto& x : v.v) x = {9.0, 9.0};
    const std::vector<int> nenv{1, 0};
    const std::vector<std::vector<int>> jat{{1, 2}, {2}};
    HUBPOT_AUX(zivazo::hub::SCHEME_LDAU, 1, f.b, f.tb, nenv, jat, m, v);
    // p block of atom 1, spin 2, element (m = -1, m' = 1).
    const int el = harmonics::lblock_index(1, -1, 1);
    EXPECT_EQ(v(2, 4, 1, 0, 2, 1), std::complex<double>(el - 0.25, 0.5 + 0.25));
    EXPECT_EQ(v(1, 2, 1, 0, 1, 1), std::complex<double>(0.0, 0.0));  // s-p on site: another l
    EXPECT_EQ(v(1, 1, 1, 1, 1, 1), std::complex<double>(0.0, 0.0));  // neighbour site
    EXPECT_EQ(v(5, 5, 1, 0, 1, 1), std::complex<double>(9.0, 9.0));  // d of atom 1 is no tight-binding shell
}

}  // namespace
}  // namespace scfsetup
