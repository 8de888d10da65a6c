// The free atom against published LDA references and exact identities.

#include "atomdata/free_atom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace atomdata {
namespace {

FreeAtomSettings non_relativistic() {
    FreeAtomSettings s;
    s.mode = 0;
    return s;
}

TEST(FreeAtom, CarbonAndNeonMatchTheLdaReference) {
    // Non-relativistic spherical LDA (VWN) atoms, Hartree: NIST atomic
    // reference data for electronic-structure calculations.
    struct Case {
        int z;
        double total;
        std::vector<double> eigenvalues;  // in level order; NaN: not compared
    };
    const double skip = std::nan("");
    const Case cases[] = {{6, -37.425749, {-9.947718, -0.500866, -0.199186}},
                          {10, -128.233481, {-30.305855, skip, -0.498034}}};
    for (const Case& c : cases) {
        const FreeAtom a = solve_free_atom(c.z, atom_levels(c.z, 0), non_relativistic());
        EXPECT_NEAR(a.total / 2.0, c.total, 2e-6) << c.z;
        ASSERT_EQ(a.levels.size(), c.eigenvalues.size());
        for (std::size_t i = 0; i < c.eigenvalues.size(); ++i)
            if (!std::isnan(c.eigenvalues[i])) {
                EXPECT_NEAR(a.levels[i].energy / 2.0, c.eigenvalues[i], 2e-6) << c.z << " level " << i;
            }
    }
}

TEST(FreeAtom, RelativisticMagnesiumMatchesTheRldaReference) {
    // Relativistic LDA (Dirac, VWN with the relativistic correction of the
    // exchange, point nucleus, c = 137.0359895), Hartree: the same NIST
    // tables.  Without the correction the s levels lie 0.058 Ha (1s) and
    // 0.0027 Ha (2s) too deep and the total energy 0.078 Ha.
    const FreeAtom a = solve_free_atom(12, atom_levels(12, 2), FreeAtomSettings{});
    EXPECT_NEAR(a.total / 2.0, -199.382965, 2e-6);
    ASSERT_EQ(a.levels.size(), 5u);
    EXPECT_NEAR(a.levels[0].energy / 2.0, -46.002462, 2e-6);  // 1s1/2
    EXPECT_NEAR(a.levels[1].energy / 2.0, -2.911524, 2e-6);   // 2s1/2
}

TEST(FreeAtom, DiracLevelsMatchAnIndependentDiracKohnShamSolver) {
    // Elk's species generation (reference/elk: inputs and how the numbers
    // were read), Perdew-Wang LDA without the relativistic exchange: the
    // j = l + 1/2 level of every (n, l), Hartree, printed to 4 decimals.
    struct Level {
        int n, l;
        double energy;
    };
    struct Case {
        int z;
        std::vector<Level> elk;
    };
    const Case cases[] = {
        {12, {{1, 0, -46.0599}, {2, 0, -2.9139}, {2, 1, -1.7134}, {3, 0, -0.1757}}},
        {29, {{1, 0, -324.5372}, {2, 0, -38.9555}, {2, 1, -33.4185}, {3, 0, -4.1938}, {3, 1, -2.6152},
              {4, 0, -0.1786}, {3, 2, -0.1918}}},
        {47, {{1, 0, -929.1744}, {2, 0, -136.8069}, {2, 1, -120.7767}, {3, 0, -25.0644}, {3, 1, -20.1068},
              {4, 0, -3.4920}, {3, 2, -13.0850}, {4, 1, -2.0961}, {5, 0, -0.1732}, {4, 2, -0.2735}}},
        {79, {{1, 0, -2961.6953}, {2, 0, -522.1897}, {2, 1, -433.4437}, {3, 0, -123.2247}, {3, 1, -98.7477},
              {4, 0, -26.7202}, {3, 2, -79.5653}, {4, 1, -19.0507}, {5, 0, -3.9878}, {4, 2, -11.6784},
              {5, 1, -2.0422}, {6, 0, -0.2241}, {4, 3, -2.9275}, {5, 2, -0.2406}}},
        {86, {{1, 0, -3615.4100}, {2, 0, -657.7439}, {2, 1, -531.8411}, {3, 0, -161.2624}, {3, 1, -127.1368},
              {4, 0, -38.4030}, {3, 2, -104.0357}, {4, 1, -27.6864}, {5, 0, -7.3834}, {4, 2, -18.5809},
              {5, 1, -4.3685}, {6, 0, -0.8085}, {4, 3, -7.8224}, {5, 2, -1.6273}, {6, 1, -0.2555}}},
    };
    FreeAtomSettings set;
    set.ilda = 5;
    set.relativistic_exchange = false;
    for (const Case& c : cases) {
        const FreeAtom a = solve_free_atom(c.z, atom_levels(c.z, 2), set);
        std::size_t k = 0;
        for (const AtomLevel& lv : a.levels) {
            if (lv.j2 != 2 * lv.l + 1) continue;
            ASSERT_LT(k, c.elk.size()) << "Z = " << c.z;
            const Level& want = c.elk[k++];
            ASSERT_EQ(lv.n, want.n);
            ASSERT_EQ(lv.l, want.l);
            // 1e-4 Ha, the deep levels of the heavy atoms to a few 1e-7 of
            // their value (Elk's deeper: Rn 1s by 8e-4 Ha).
            EXPECT_NEAR(lv.energy / 2.0, want.energy, 1e-4 + 5e-7 * std::fabs(want.energy))
                << "Z = " << c.z << " " << lv.n << " l = " << lv.l;
        }
        EXPECT_EQ(k, c.elk.size()) << "Z = " << c.z;
    }
}

TEST(FreeAtom, VirialTheoremOfTheNonRelativisticAtom) {
    for (int z : {3, 26, 64}) {
        const FreeAtom a = solve_free_atom(z, atom_levels(z, 0), non_relativistic());
        EXPECT_NEAR(a.virial_ratio(), 0.0, 1e-6) << "Z = " << z;
    }
}

TEST(FreeAtom, TotalEnergyConvergesWithTheMesh) {
    for (int mode : {0, 1, 2}) {
        FreeAtomSettings coarse;
        coarse.mode = mode;
        coarse.nrad = 700;
        coarse.h = 0.025;
        FreeAtomSettings standard;
        standard.mode = mode;
        FreeAtomSettings fine = coarse;
        fine.nrad = 1400;
        fine.h = 0.0125;
        const FreeAtom a = solve_free_atom(26, atom_levels(26, mode), coarse);
        const FreeAtom b = solve_free_atom(26, atom_levels(26, mode), standard);
        const FreeAtom c = solve_free_atom(26, atom_levels(26, mode), fine);
        EXPECT_LT(std::fabs(b.total - c.total), std::fabs(a.total - c.total));
        EXPECT_LT(std::fabs(b.total - c.total), 1e-5 * std::fabs(c.total)) << mode;
    }
}

TEST(FreeAtom, RelativisticLevelsSplitByJ) {
    const FreeAtom a = solve_free_atom(64, atom_levels(64, 2), FreeAtomSettings{});
    double electrons = 0.0;
    for (const AtomLevel& lv : a.levels) {
        electrons += lv.occupation;
        EXPECT_LE(lv.occupation, lv.j2 + 1.0 + 1e-12);
        if (lv.l > 0 && lv.j2 == 2 * lv.l - 1) {
            // The j = l − 1/2 partner lies deeper for the inner shells.
            for (const AtomLevel& up : a.levels)
                if (up.n == lv.n && up.l == lv.l && up.j2 == 2 * lv.l + 1 && lv.n <= 3) {
                    EXPECT_LT(lv.energy, up.energy);
                }
        }
    }
    EXPECT_NEAR(electrons, 64.0, 1e-12);
}

}  // namespace
}  // namespace atomdata
