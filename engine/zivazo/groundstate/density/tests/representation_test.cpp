// Allocation, reset and release of the density and potential arrays.

#include "density/representation.h"

#include "engine/testing/run_until_stop.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

namespace density {
namespace {

// Checks the numbering of the density components, the life cycle of the density arrays and two
// small helpers, i_power and spin_sum. The array tests start from make_cell, which has already
// allocated everything without a memory book, so later allocate_density calls act on existing
// arrays.
TEST(Representation, IPowerCyclesThroughFourValues) {
    const cplx expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int l = 0; l < 9; ++l) EXPECT_EQ(i_power(l), expected[l % 4]) << l;
}

TEST(Representation, ComponentsAreNumberedInLmOrderAndSphericalFirst) {
    // Atom 0: l = 0 and (2, 0) only; atom 1: everything up to l = 1.
    std::vector<bool> lmsym(9 * 2, false);
    // Flags are stored nine per atom at l*l + l + m, so (2, 0) is 4 + 2 + 0 = 6 and atom 1 starts
    // at 9. component() takes the same index counted from one, hence 7 below.
    lmsym[0] = lmsym[6] = true;
    for (int lm = 0; lm < 4; ++lm) lmsym[static_cast<std::size_t>(9 + lm)] = true;
    const SiteComponents c = components_from_lmsym(2, 2, lmsym);
    EXPECT_EQ(c.NLMC, 4);
    EXPECT_EQ(c.NLMC_AT, (std::vector<int>{2, 4}));
    EXPECT_EQ(c.component(1, 0), 0);
    EXPECT_EQ(c.component(7, 0), 1);
    EXPECT_EQ(c.component(2, 0), -1);
    EXPECT_EQ(c.component(4, 1), 3);
    EXPECT_EQ(c.component(10, 1), -1);  // beyond the table
    // Atom 1 loses its l = 0 component, which every atom must have.
    lmsym[9] = false;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { components_from_lmsym(2, 2, lmsym); }).stopped);
}

TEST(Representation, ResetZeroesTheUsedRangeAndCopiesTheSphericalPotential) {
    testing::Cell c = testing::make_cell({2.0, 2.5}, 2, 2, 2, 40, 0.05, 1, 3);
    // Every entry differs, so a misplaced copy would show.
    for (std::size_t k = 0; k < c.meshes.VSPH.size(); ++k) c.meshes.VSPH[k] = 0.5 + static_cast<double>(k);
    engine::MemoryBook book;
    // Nonzero filling makes the zeros below prove a reset.
    for (auto& v : c.rho.RHO_MT.data()) v = 3.0;
    for (auto& v : c.rho.RHO_PW.data()) v = 3.0;
    for (auto& v : c.rho.RHO_COR.data()) v = 3.0;
    allocate_density(c.rho, c.layout, c.comps, c.meshes.VSPH, &book);
    for (const cplx& v : c.rho.RHO_MT.data()) EXPECT_EQ(v, cplx(0.0));
    for (const cplx& v : c.rho.RHO_PW.data()) EXPECT_EQ(v, cplx(0.0));
    for (double v : c.rho.RHO_COR.data()) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(c.rho.VSPH_FRZ.data(), c.meshes.VSPH);
    const double once = book.current();
    EXPECT_GT(once, 0.0);
    EXPECT_EQ(book.peak_routine(), "<RHOFILES> Subroutine");
    // A second action A reuses the arrays and counts them again.
    const cplx* before = c.rho.RHO_MT.data().data();
    allocate_density(c.rho, c.layout, c.comps, c.meshes.VSPH, &book);
    EXPECT_EQ(c.rho.RHO_MT.data().data(), before);
    EXPECT_DOUBLE_EQ(book.current(), 2 * once);
    // Release takes off one count, not both: 2 * once falls back to once, though the arrays are
    // gone.
    release_density(c.rho, &book);
    EXPECT_FALSE(c.rho.RHO_MT.allocated());
    EXPECT_DOUBLE_EQ(book.current(), once);
}

TEST(Representation, WithoutPlaneWavesOnlySphereArraysExist) {
    // The default nplw = -1 means no plane waves; 0 would still mean one.
    testing::Cell c = testing::make_cell({2.0}, 1, 1, 1, 40, 0.05);
    EXPECT_TRUE(c.rho.RHO_MT.allocated());
    EXPECT_FALSE(c.rho.RHO_PW.allocated());
    EXPECT_FALSE(c.pot.V_PW.allocated());
    EXPECT_FALSE(c.pot.VTH_PW.allocated());
    // A sort without a mesh is passed over by the reset.
    c.layout.NRAD[0] = -1;
    // This marker survives only if the reset skips the sort.
    c.rho.RHO_MT(0, 0, 0, 0, 0) = 1.0;
    allocate_density(c.rho, c.layout, c.comps, c.meshes.VSPH, nullptr);
    EXPECT_EQ(c.rho.RHO_MT(0, 0, 0, 0, 0), cplx(1.0));
}

TEST(Representation, SpinSumIsTheSingleChannelOrTheSumOfBoth) {
    // With one spin the second argument is ignored: 0.3, not 0.6.
    EXPECT_DOUBLE_EQ(spin_sum(0.3, 0.3, 1), 0.3);
    EXPECT_DOUBLE_EQ(spin_sum(0.3, 0.5, 2), 0.8);
}

}  // namespace
}  // namespace density
