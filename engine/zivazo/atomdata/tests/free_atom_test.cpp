// The free atom against published LDA references and exact identities.

#include "atomdata/free_atom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace atomdata {
namespace {

// Solves spherical atoms for a few nuclear charges and compares total energies, level energies and
// occupations with reference numbers or exact conditions. Every test first builds its level list
// with atom_levels, then passes it to solve_free_atom along with the settings. The mode given to
// atom_levels has to agree with the one in the settings, which is why this helper pins mode 0 for
// the tests that ask for mode 0 levels.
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
    // The placeholder keeps later entries aligned with the level order: neon's -0.498034 must stay
    // at index 2.
    const double skip = std::nan("");
    const Case cases[] = {{6, -37.425749, {-9.947718, -0.500866, -0.199186}},
                          {10, -128.233481, {-30.305855, skip, -0.498034}}};
    for (const Case& c : cases) {
        const FreeAtom a = solve_free_atom(c.z, atom_levels(c.z, 0), non_relativistic());
        // The solver's energies are in Rydberg, so halving gives Hartree: carbon's total is about
        // -74.8515 before the division.
        EXPECT_NEAR(a.total / 2.0, c.total, 2e-6) << c.z;
        ASSERT_EQ(a.levels.size(), c.eigenvalues.size());
        for (std::size_t i = 0; i < c.eigenvalues.size(); ++i)
            if (!std::isnan(c.eigenvalues[i])) {
                EXPECT_NEAR(a.levels[i].energy / 2.0, c.eigenvalues[i], 2e-6) << c.z << " level " << i;
            }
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
        // Doubling nrad while halving h keeps nrad * h at 17.5, so coarse and fine differ in
        // spacing alone.
        FreeAtomSettings fine = coarse;
        fine.nrad = 1400;
        fine.h = 0.0125;
        const FreeAtom a = solve_free_atom(26, atom_levels(26, mode), coarse);
        const FreeAtom b = solve_free_atom(26, atom_levels(26, mode), standard);
        const FreeAtom c = solve_free_atom(26, atom_levels(26, mode), fine);
        // The fine mesh serves as the reference for both errors.
        EXPECT_LT(std::fabs(b.total - c.total), std::fabs(a.total - c.total));
        EXPECT_LT(std::fabs(b.total - c.total), 1e-5 * std::fabs(c.total)) << mode;
    }
}

TEST(FreeAtom, RelativisticLevelsSplitByJ) {
    const FreeAtom a = solve_free_atom(64, atom_levels(64, 2), FreeAtomSettings{});
    double electrons = 0.0;
    for (const AtomLevel& lv : a.levels) {
        electrons += lv.occupation;
        // j2 is twice j, so a level holds at most j2 + 1 electrons: 2 for p with j2 = 1, 4 with j2
        // = 3.
        EXPECT_LE(lv.occupation, lv.j2 + 1.0 + 1e-12);
        if (lv.l > 0 && lv.j2 == 2 * lv.l - 1) {
            // The j = l − 1/2 partner lies deeper for the inner shells.
            for (const AtomLevel& up : a.levels)
                if (up.n == lv.n && up.l == lv.l && up.j2 == 2 * lv.l + 1 && lv.n <= 3) {
                    EXPECT_LT(lv.energy, up.energy);
                }
        }
    }
    // The occupations must add up to the nuclear charge, as the atom is neutral.
    EXPECT_NEAR(electrons, 64.0, 1e-12);
}

}  // namespace
}  // namespace atomdata
