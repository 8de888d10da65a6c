// Semicore states and panels, the valence basis and the orbital tables.

#include "ini_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zivazo::test {
namespace {

// Checks how semicore states, valence lists and tail energies of an INIFILE become energy panels
// and basis tables. Each test edits the iron INIFILE as text, reads it with read_ok and compares
// r.ini, so the tables are seen after the whole read and not step by step. Table indices run from
// 0, with panel 0 for the valence and the semicore panels after it, while the band, atom and sort
// numbers stored in the tables count from 1. This helper puts a semicore subsection directly ahead
// of the valence one.
std::string with_semi(const std::string& semi) {
    return patched(iron_ini(), {{"<subsection=lmto>", "<subsection=semi>\n" + semi + "<subsection=lmto>"}});
}

TEST(Semicore, StatePanelAndElectronCounts) {
    IniRun r;
    r.write_ini(with_semi("nsem = 1\nlsem = 3P\nesem = (-4.0,0.0)\n"));
    r.read_ok();
    const IniSettings& s = r.ini;
    const SortSettings& fe = s.sorts[0];
    ASSERT_EQ(fe.semicore.size(), 1u);
    // 3P gives l = 1 and 3 - 1 - 1 = 1 radial node; the capital letter reads like the small one.
    EXPECT_EQ(fe.semicore[0].l, 1);
    EXPECT_EQ(fe.semicore[0].nodes, 1);
    // A full 3p shell holds 2 * (2 * 1 + 1) = 6 electrons. They leave the core, 18 - 6 = 12, and
    // with 8 valence electrons the sum stays 26.
    EXPECT_DOUBLE_EQ(fe.zsem, 6.0);
    EXPECT_DOUBLE_EQ(fe.zcor, 12.0);
    ASSERT_EQ(s.npanel, 2);
    EXPECT_EQ(s.nkap, (std::vector<int>{1, 1}));
    EXPECT_EQ(s.ek(0, 1), cplx(-4.0, 0.0));
    const PanelOrbitals& o = s.orbitals;
    // Only the 2l + 1 = 3 functions of 3p enter the semicore panel, and its 6 electrons fill all 3
    // bands.
    EXPECT_EQ(o.nbdim[1], 3);
    EXPECT_EQ(o.nbmax[1], 3);
    // An empty window has its first band one past the last: 3 - 4 + 1 = 0 bands.
    EXPECT_EQ(o.nbmin[1], 4);
    EXPECT_EQ(o.nbwin[1], 0);
    EXPECT_EQ(o.basatm(1, 0, 0, 1), -1);
    EXPECT_EQ(s.valence.mnu(1, 0, 0, 1), 2);
    EXPECT_EQ(s.valence.mqn(1, 0, 0, 1), 1);
    // The linearisation energy is the real part of ESEM; the last index is the spin, so spin 2
    // must have it too.
    EXPECT_DOUBLE_EQ(s.valence.enu(1, 0, 0, 1, 1), -4.0);
    EXPECT_EQ(o.nlinclass(1, 0, 1), 1);
    EXPECT_DOUBLE_EQ(s.zsem_cell, 6.0);
    EXPECT_DOUBLE_EQ(s.zval_cell, 8.0);
    int level3p = 0;
    // The level is looked up by its quantum numbers, since the data file sets the order of the
    // list. With several 3p records the last one decides.
    for (const auto& level : fe.conf)
        if (level.n == 3 && level.l == 1) level3p = level.cls;
    EXPECT_EQ(level3p, SEMICORE_LEVEL);
}

TEST(Semicore, FourFStateRaisesTheBasisCutOff) {
    IniRun r;
    // The raised cut-off asks the valence subsection for four values.
    r.write_ini(patched(with_semi("nsem = 1\nlsem = 4f\nesem = (-0.8,0.0)\n"), {{"bas(:) = 1 1 1", "bas(:) = 1 1 1 0"}}));
    r.read_ok();
    const SortSettings& fe = r.ini.sorts[0];
    EXPECT_EQ(fe.semicore.at(0).l, 3);
    EXPECT_EQ(fe.semicore.at(0).nodes, 0);
    // The state has l = 3, above iron's default cut-off of 2, so the cut-off grows to take it in.
    EXPECT_EQ(fe.lmaxb, 3);
    EXPECT_DOUBLE_EQ(fe.zsem, 0.0);  // iron has no 4f electrons
    const AngularSizes& a = r.ini.sizes;
    // With a cut-off of 3 there are (3 + 1)^2 = 16 orbitals. The block sizes are sums of (2l +
    // 1)^2: 1 + 9 + 25 + 49 = 84 up to l = 3, and 455 up to l = 6.
    EXPECT_EQ((std::array{a.lmaxb_max, a.lmax_max, a.lmax_all1, a.nlm_bas, a.nblk_bas, a.nblk_max}),
              (std::array{3, 6, 7, 16, 84, 455}));
}

TEST(Semicore, PanelsShareEqualEnergiesAcrossSorts) {
    // Energies 1e-11 apart count as equal and share one semicore panel, giving 2 with the valence
    // panel; -3 and -2 need a panel each, giving 3.
    const std::pair<std::string, int> cases[] = {{"(-3.00000000001,0.0)", 2}, {"(-2.0,0.0)", 3}};
    for (const auto& [second, npanel] : cases) {
        IniRun r;
        r.write_ini(patched(iron_ini(),
                            {{"natom = 1", "natom = 2"},
                             {"nsort = 1", "nsort = 2"},
                             {"is(:) = 1", "is(:) = 1 2"},
                             {"<subsection=lmto>", "<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = (-3.0,0.0)\n<subsection=lmto>"},
                             {"<section=ffts>", "<section=sort>\nznuc = 26\n<subsection=semi>\nnsem = 1\nlsem = 3p\nesem = " +
                                                    second + "\n<section=ffts>"}}));
        r.read_ok();
        EXPECT_EQ(r.ini.npanel, npanel) << second;
        // Both sorts bring 6 electrons of 3p, whether or not they share a panel.
        EXPECT_DOUBLE_EQ(r.ini.zsem_cell, 12.0);
    }
}

TEST(Semicore, NsemZeroDropsTheDataFilesStates) {
    // Potassium's data file carries a 3p semicore state.
    for (const auto& [semi, states] : {std::pair{std::string(), 1u}, std::pair{std::string("nsem = 0\n"), 0u}}) {
        IniRun r;
        // An empty text leaves a semicore subsection without nsem, and the data file's state then
        // stands; an explicit nsem = 0 removes it.
        r.write_ini(patched(with_semi(semi), {{"znuc = 26", "znuc = 19"}}));
        r.read_ok();
        EXPECT_EQ(r.ini.sorts[0].semicore.size(), states);
        EXPECT_EQ(r.ini.npanel, static_cast<int>(states) + 1);
    }
}

TEST(ValenceBasis, CompletionAboveTheCutOff) {
    IniRun r;
    // lmaxt = 4 lies above the basis cut-off of 2, so l = 3 and 4 have no typed values and must be
    // completed. The lists still need only three values.
    r.write_ini(patched(iron_ini(), {{"znuc = 26", "znuc = 26\nlmaxt = 4"},
                                     {"bas(:) = 1 1 1", "mqn(:) = 4 4 3\nenu(:) = -0.1 -0.2 -0.4"}}));
    r.read_ok();
    const ValenceTables& v = r.ini.valence;
    EXPECT_EQ((std::array{v.mqn(0, 0, 0, 0), v.mqn(1, 0, 0, 0), v.mqn(2, 0, 0, 0), v.mqn(3, 0, 0, 0), v.mqn(4, 0, 0, 0)}),
              (std::array{3, 2, 0, 0, 0}));
    // Above the cut-off the logarithmic derivative is -(l + 1), hence -4 for l = 3 and -5 for l =
    // 4.
    EXPECT_DOUBLE_EQ(v.dnu(3, 0, 0, 0, 0), -4.0);
    EXPECT_DOUBLE_EQ(v.dnu(4, 0, 0, 0, 1), -5.0);
    // The typed energies are weighted by 2l + 1: (-0.1 - 0.6 - 2.0) / 9 = -0.3.
    const double average = (-0.1 + 3 * -0.2 + 5 * -0.4) / 9.0;
    EXPECT_NEAR(v.enu(3, 0, 0, 0, 0), average, 1e-15);
    EXPECT_NEAR(v.enu(4, 0, 0, 0, 1), average, 1e-15);
    EXPECT_DOUBLE_EQ(v.enu(2, 0, 0, 0, 1), -0.4);  // spin 2 copies spin 1
}

TEST(ValenceBasis, SecondTailEnergyKeepsTheFilesValues) {
    IniRun r;
    // One bas list is typed for two tail energies, so it covers the first and the second falls
    // back on the data file.
    r.write_ini(patched(iron_ini(), {{"nkap = 1", "nkap = 2"}, {"bas(:) = 1 1 1", "bas(:) = 1 1 0"}}));
    r.read_ok();
    const ValenceTables& v = r.ini.valence;
    EXPECT_EQ(v.bas(2, 0, 0, 0), 0);
    EXPECT_EQ(v.bas(2, 0, 1, 0), 1);  // from lmt.fe
    // 3d is in the basis through the second tail energy and counted once.
    EXPECT_DOUBLE_EQ(r.ini.sorts[0].zval, 8.0);
    // The first tail energy gives s and p, 1 + 3 = 4 functions, the second s, p and d, 1 + 3 + 5 =
    // 9.
    EXPECT_EQ(r.ini.orbitals.nbdim[0], 4 + 9);
}

// One sort of two atoms: numbering of the basis functions.
TEST(PanelOrbitals, BasisFunctionNumbering) {
    struct Case {
        const char* what;
        const char* bas;
        // nbdim counts one spin only: 2 atoms * 9 orbitals * 2 tail energies = 36, while nspin = 2
        // leaves it at 18.
        int nkap, nspin, nbdim;
    };
    const Case cases[] = {
        {"s p d", "bas(:) = 1 1 1", 1, 1, 18},
        {"s p", "bas(:) = 1 1 0", 1, 1, 8},
        {"spin 2", "bas(:) = 1 1 1", 1, 2, 18},
        {"two tail energies", "bas(:) = 1 1 1\nbas(:) = 1 1 1", 2, 1, 36},
    };
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(patched(iron_ini(), {{"natom = 1", "natom = 2"},
                                         {"is(:) = 1", "is(:) = 1 1"},
                                         {"nspin = 2", "nspin = " + std::to_string(c.nspin)},
                                         {"nkap = 1", "nkap = " + std::to_string(c.nkap)},
                                         {"bas(:) = 1 1 1", c.bas}}));
        r.read_ok();
        const PanelOrbitals& o = r.ini.orbitals;
        EXPECT_EQ(o.nbdim[0], c.nbdim) << c.what;
        const int per_atom = c.nbdim / 2 / c.nkap;
        // atom 1 then atom 2 within a tail energy; tail energies in order; spins last.
        EXPECT_EQ(o.basidx(0, 0, 0, 0, 0), 1) << c.what;
        EXPECT_EQ(o.basidx(0, 1, 0, 0, 0), per_atom + 1) << c.what;
        if (c.nkap == 2) {
            // The second tail energy starts after both atoms of the first: 2 * 9 + 1 = 19.
            EXPECT_EQ(o.basidx(0, 0, 1, 0, 0), 2 * per_atom + 1) << c.what;
        }
        if (c.nspin == 2) {
            // The ninth orbital of atom 2 is number 18 for spin 1; spin 2 goes on after all 18, so
            // here it is 36.
            EXPECT_EQ(o.basidx(8, 1, 0, 1, 0), 36) << c.what;
        }
        EXPECT_EQ(o.atmpan(1, 0), 2);
        EXPECT_EQ(o.srtpan(0, 0), 1);
        EXPECT_EQ(o.nflast[0], c.nbdim);
    }
}

TEST(PanelOrbitals, LinearisationClasses) {
    struct Case {
        const char* items;
        int nlinclass;
    };
    // Two tail energies share a class when their mnu codes agree and so does the value that code
    // fixes: enu for 0, dnu for 1. With code 2 the starting energies -0.3 and -0.9 do not split
    // them.
    const Case cases[] = {
        {"mnu(:) = 0 0 0\nenu(:) = -0.3 -0.3 -0.3\nmnu(:) = 0 0 0\nenu(:) = -0.3 -0.3 -0.3", 1},
        {"mnu(:) = 0 0 0\nenu(:) = -0.3 -0.3 -0.3\nmnu(:) = 0 0 0\nenu(:) = -0.3 -0.3 -0.2", 2},
        {"mnu(:) = 2 2 2\nenu(:) = -0.3 -0.3 -0.3\nmnu(:) = 2 2 2\nenu(:) = -0.9 -0.9 -0.9", 1},
        {"mnu(:) = 1 1 1\ndnu(:) = -1 -2 -3\nmnu(:) = 1 1 1\ndnu(:) = -1 -2 -2.5", 2},
        {"mnu(:) = 7 7 7\nmnu(:) = 7 7 7", 2},  // a code outside 0..3 matches nothing
    };
    for (const auto& c : cases) {
        IniRun r;
        r.write_ini(patched(iron_ini(), {{"nkap = 1", "nkap = 2"}, {"bas(:) = 1 1 1", std::string(c.items)}}));
        r.read_ok();
        // Only l = 2 is examined, so the third value of each list decides, such as -0.3 against
        // -0.2.
        EXPECT_EQ(r.ini.orbitals.nlinclass(2, 0, 0), c.nlinclass) << c.items;
    }
}

}  // namespace
}  // namespace zivazo::test
