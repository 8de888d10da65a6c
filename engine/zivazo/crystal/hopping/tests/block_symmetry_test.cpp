/*
 * Checks the block analysis on its own, with rotation matrices taken straight from the full cubic
 * group instead of from a crystal. CubicGroup supplies the matrices and picks the operations that
 * keep a direction, and the tests pass them through analyse_block, choose_irreducible and, where
 * values matter, complete_block, in that order. These calls mostly run inside run_until_stop, so
 * that a stop shows up as a failed expectation with the printed text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "harmonics/basis_matrices.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "hopping/block_symmetry.h"
#include "kernels/specfun.h"
#include "spin_orbit_bond.h"

namespace {

using namespace hopping;
using engine::testing::run_until_stop;

struct CubicGroup {
    harmonics::RotationData rot;
    CubicGroup() {
        // The highest l is set before the tables are built, and it limits the shells of these
        // tests to l = 2.
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
    }
    // Block l of element h in spherical harmonics, copied out by columns as LittleGroup takes it.
    std::vector<cplx> block(int h, int l) const {
        const auto u = rot.u(h);
        const auto off = static_cast<std::size_t>(harmonics::lblock_offset(l));
        return {u.begin() + static_cast<std::ptrdiff_t>(off), u.begin() + static_cast<std::ptrdiff_t>(off + static_cast<std::size_t>((2 * l + 1) * (2 * l + 1)))};
    }
    // Block l of element h in cubic harmonics.
    std::vector<cplx> cubic_block(int h, int l) const {
        const auto u = rot.u(h);
        std::vector<cplx> full(u.begin(), u.begin() + harmonics::lblock_length(l)), out(full.size());
        // The transformation table has to be filled before the conversion reads it.
        std::vector<cplx> s(kernels::trans_table_size);
        kernels::LIB_SPH2CUB(s);
        harmonics::LIB_CUBWIG(full, out, l, s);
        const auto off = static_cast<std::size_t>(harmonics::lblock_offset(l));
        return {out.begin() + static_cast<std::ptrdiff_t>(off), out.begin() + static_cast<std::ptrdiff_t>(off + static_cast<std::size_t>((2 * l + 1) * (2 * l + 1)))};
    }
    // The operations that keep the direction `axis` in place (all for 0).
    LittleGroup little(int l1, int l, std::array<double, 3> axis) const {
        LittleGroup g;
        for (int h = 1; h <= rot.NROT; ++h) {
            const auto u = rot.u(h);
            double x, y, z;
            // The nine values after the l = 0 one are the l = 1 block, which is enough to rotate a
            // vector.
            kernels::LIB_ROTVEC(axis[0], axis[1], axis[2], x, y, z, u.subspan(1, 9), 1);
            // The zero vector is kept by every operation, which gives the on-site group of 48;
            // [001] keeps 8.
            if (std::abs(x - axis[0]) + std::abs(y - axis[1]) + std::abs(z - axis[2]) > 1e-10) continue;
            g.d1.push_back(block(h, l1));
            g.d2.push_back(block(h, l));
        }
        return g;
    }
};

// Analysis with no element given, so that the choice of irreducible elements is left to the
// routine.
BlockAnalysis analysed(const LittleGroup& g, int l1, int l) {
    BlockAnalysis b;
    const auto r = run_until_stop([&] {
        b = analyse_block(l1, l, g, false);
        choose_irreducible(b, std::vector<bool>(static_cast<std::size_t>(b.elements()), false), {1});
    });
    // ASSERT_ macros need a function returning void, so a stop is recorded here without leaving
    // the helper.
    EXPECT_FALSE(r.stopped) << r.printed;
    return b;
}

// Counts the positive pointers, as a check on the count that the analysis itself reports.
int count_irreducible(const BlockAnalysis& b) {
    int n = 0;
    for (int p : b.pointer) n += p >= 1;
    return n;
}

TEST(BlockSymmetry, IrreducibleCountsOfCubicBlocks) {
    // On-site under Oh and along [001] under C4v: the numbers of independent
    // Slater-Koster-like parameters.
    const CubicGroup c;
    struct Case {
        int l1, l;
        std::array<double, 3> axis;
        std::size_t ops;
        int irreducible;
    };
    // On site the three p orbitals are equivalent (1) and the d orbitals split into t2g and eg
    // (2). Along [001] p-p has sigma and pi (2), and d-d has sigma, pi and two different delta
    // terms (4). Inversion forbids s-p on site (0), while the bond allows its sigma term (1).
    const Case cases[] = {
        {1, 1, {0, 0, 0}, 48, 1}, {2, 2, {0, 0, 0}, 48, 2}, {1, 1, {0, 0, 1}, 8, 2},
        {2, 2, {0, 0, 1}, 8, 4},  {0, 1, {0, 0, 1}, 8, 1},  {0, 1, {0, 0, 0}, 48, 0},
    };
    for (const auto& k : cases) {
        const LittleGroup g = c.little(k.l1, k.l, k.axis);
        // The group size is asserted first, since the counts below mean nothing for a wrong group.
        ASSERT_EQ(g.d1.size(), k.ops);
        const BlockAnalysis b = analysed(g, k.l1, k.l);
        EXPECT_EQ(b.irreducible(), k.irreducible) << k.l1 << k.l << " " << k.axis[2];
        EXPECT_EQ(count_irreducible(b), k.irreducible);
    }
}

TEST(BlockSymmetry, CompletedBlocksAreSymmetric) {
    // Any values at the irreducible elements complete to a block with
    // h = D1^H h D2 for every operation of the little group.
    const CubicGroup c;
    // On site, inversion forbids every d-p element, so the block has to complete to zeros. The
    // direction [111] is off the z axis of the harmonics, so there the relations are true linear
    // combinations and not just equalities.
    for (const auto& axis : {std::array<double, 3>{0, 0, 0}, std::array<double, 3>{0, 0, 1}, std::array<double, 3>{1, 1, 1}}) {
        const int l1 = 2, l = 1;
        const LittleGroup g = c.little(l1, l, axis);
        BlockAnalysis b = analysed(g, l1, l);
        std::vector<cplx> h(static_cast<std::size_t>(b.elements()));
        // Dependent and forbidden elements get arbitrary values too, so the check holds only if
        // complete_block overwrites them.
        for (std::size_t e = 0; e < h.size(); ++e) h[e] = cplx(std::sin(1.0 + e), std::cos(2.0 * e));
        complete_block(b, h);
        const int n1 = 2 * l1 + 1, n2 = 2 * l + 1;
        for (std::size_t k = 0; k < g.d1.size(); ++k)
            for (int a = 0; a < n1; ++a)
                for (int d = 0; d < n2; ++d) {
                    // Element (a, d) of D1^H h D2. The rotations are stored by columns and h by
                    // rows, hence the two kinds of index.
                    cplx s = 0.0;
                    for (int p = 0; p < n1; ++p)
                        for (int q = 0; q < n2; ++q)
                            s += std::conj(g.d1[k][static_cast<std::size_t>(p + n1 * a)]) * h[static_cast<std::size_t>(p * n2 + q)] *
                                 g.d2[k][static_cast<std::size_t>(q + n2 * d)];
                    EXPECT_LE(std::abs(s - h[static_cast<std::size_t>(a * n2 + d)]), 1e-10) << axis[2];
                }
    }
}

TEST(BlockSymmetry, GivenElementsComeFirstAndForbiddenOnesAreZeroed) {
    const CubicGroup c;
    const LittleGroup g = c.little(1, 1, {0, 0, 1});
    engine::testing::Stopped r;
    BlockAnalysis b;
    std::vector<int> zeroed;
    r = run_until_stop([&] {
        b = analyse_block(1, 1, g, true);
        // Elements are numbered (m1 + 1) * 3 + (m + 1), so (-1, 1) is 2 and (1, 1) is 8.
        std::vector<bool> given(9, false);
        given[2] = true;  // (m1, m) = (-1, 1): forbidden along [001]
        given[8] = true;  // (1, 1)
        choose_irreducible(b, given, {3}, &zeroed);
    });
    ASSERT_FALSE(r.stopped) << r.printed;
    EXPECT_EQ(zeroed, (std::vector<int>{2}));
    EXPECT_EQ(b.pointer[8], 1);   // the given element is the first irreducible one
    EXPECT_EQ(b.pointer[0], -1);  // (-1, -1) equals (1, 1) by symmetry
    EXPECT_EQ(b.pointer[4], 2);   // (0, 0)
    const auto lines = r.lines();
    // Along [001] only the three elements with m1 = m survive, and one condition ties (-1, -1) to
    // (1, 1), which leaves 3 - 1 = 2.
    EXPECT_EQ(lines[0], " Total ->  9, Actual ->  3,Conditions ->  1,Irreducible ->  2");
    EXPECT_EQ(lines[1], " Warning from <FindIRR>::");
    EXPECT_EQ(lines[2], " Input hopping will be set to zero due to symmetry");
    const auto table = pointer_table(b, 2);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1], " ---------------");
}

TEST(BlockSymmetry, IdentityGroupLeavesEveryElementFree) {
    LittleGroup g;
    // Unit matrices for l1 = 1 and l = 0: without conditions all three elements stay free and are
    // numbered in their own order.
    g.d1 = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    g.d2 = {{1}};
    const BlockAnalysis b = analysed(g, 1, 0);
    EXPECT_EQ(b.nv, 3);
    EXPECT_EQ(b.nc, 0);
    EXPECT_EQ(b.pointer, (std::vector<int>{1, 2, 3}));
}

// A p-p block of both spins along +x under the full cubic group: turned with
// the spin rotations the given elements of the independent model
// (spin_orbit_bond_oracle.py) complete to its block; turned with the
// orbitals alone, or with the conjugate spin rotations, to another one.
TEST(BlockSymmetry, SpinBlocksTurnWithTheSpinRotations) {
    const CubicGroup c;
    struct Case {
        const char* spin;
        bool matches;
    };
    for (const Case& k : {Case{"U", true}, Case{"conjugate", false}, Case{"unit", false}}) {
        SCOPED_TRACE(k.spin);
        LittleGroup g;
        for (int h = 1; h <= c.rot.NROT; ++h) {
            const auto u = c.rot.u(h);
            double x, y, z;
            kernels::LIB_ROTVEC(1.0, 0.0, 0.0, x, y, z, u.subspan(1, 9), 1);
            if (std::abs(x - 1.0) + std::abs(y) + std::abs(z) > 1e-10) continue;
            // Cubic harmonics, because the reference block is written for p orbitals x, y, z. Both
            // ends carry a p shell, so they share the matrix.
            g.d1.push_back(c.cubic_block(h, 1));
            g.d2.push_back(c.cubic_block(h, 1));
            const auto us = c.rot.uspin(h);
            std::array<cplx, 4> v{us[0], us[1], us[2], us[3]};
            // The first letter picks the variant: c conjugates the spin rotation, small u replaces
            // it by the unit matrix, and capital U leaves it as it is.
            if (k.spin[0] == 'c')
                for (cplx& e : v) e = std::conj(e);
            if (k.spin[0] == 'u') v = {1.0, 0.0, 0.0, 1.0};
            g.u1.push_back(v);
            g.u2.push_back(v);
        }
        ASSERT_EQ(g.d1.size(), 8u);
        BlockAnalysis b;
        // Six rows and six columns, three orbitals of spin 1 followed by three of spin 2, stored
        // by rows: row 3, column 1 is element 19.
        std::vector<cplx> h(36, 0.0);
        std::vector<bool> given(36, false);
        for (const auto& e : spin_orbit_bond::given) {
            h[static_cast<std::size_t>(e.row * 6 + e.col)] = e.value;
            given[static_cast<std::size_t>(e.row * 6 + e.col)] = true;
        }
        const auto r = run_until_stop([&] {
            b = analyse_block(1, 1, g, false);
            choose_irreducible(b, given, {1});
            complete_block(b, h);
        });
        // The wrong variants must run through as well; they are told apart by the completed values
        // and not by a stop.
        ASSERT_FALSE(r.stopped) << r.printed;
        ASSERT_EQ(b.nsp, 2);
        if (k.matches) {
            EXPECT_EQ(b.irreducible(), spin_orbit_bond::parameters);
        }
        // Largest deviation from the reference block. The two limits lie far apart, so a wrong
        // variant has to differ by much more than rounding.
        double worst = 0.0;
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 6; ++col)
                worst = std::max(worst, std::abs(h[static_cast<std::size_t>(row * 6 + col)] -
                                                 spin_orbit_bond::bond_x[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]));
        if (k.matches) {
            EXPECT_LT(worst, 1e-10);
        } else {
            EXPECT_GT(worst, 1e-2);
        }
    }
}

}  // namespace
