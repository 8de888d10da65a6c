// The DMFT pass's local-matrix symmetrisation on a cubic site: without
// spin-orbit coupling each spin block is averaged on its own (a spin
// rotation would otherwise mix them), with it the stored spin-flip blocks
// are averaged as true blocks (the scalar l.s comes back unchanged).
#include "dmft_pass/local_symmetry.h"

#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"
#include "impurity_model/shell_basis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace devuzu6 {
namespace {

using harmonics::lblock_index;

// One atom at a cubic site, shells up to l = 2, p and d correlated; the
// group always carries the elements' spin rotations.
struct CubicSite {
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    numkernels::LocalMatrixShape shape;
    explicit CubicSite(int norbs) {
        engine::testing::CapturedOutput quiet;
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        std::array<double, 9> a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::vector<double> tau = {0, 0, 0};
        std::vector<int> is{1};
        std::vector<double> axis(3, 0.0);
        numkernels::GROUPS(rot, group, a, tau, is, 1, 1, 2, axis, axis, 1e-5);
        shape.nlmbg = harmonics::lblock_length(2);
        shape.natd = 1;
        shape.nspd = 2;
        shape.natom = 1;
        shape.nspin = 2;
        shape.norbs = norbs;
        shape.atom_sort = {1};
        shape.sort_lmax = {2};
        shape.icorat = {1};
        shape.icorsh = {{0, 1, 1}};
    }
    std::vector<cplx> symmetrised(std::vector<cplx> a, double factor) const {
        std::vector<cplx> w(a.size());
        VUR_LOCSYM(rot, group, shape, a, w, factor, {});
        return a;
    }
};

TEST(LocalSymmetry, WithoutSpinOrbitCouplingSpinBlocksStayApart) {
    const CubicSite site(1);
    ASSERT_EQ(site.group.NGRP, 48);
    bool flips = false;  // some element turns spin 1 into spin 2
    for (int g = 1; g <= site.group.NGRP; ++g) flips = flips || std::abs(site.group.uspingrp(2, 1, g)) > 0.5;
    ASSERT_TRUE(flips);
    std::vector<cplx> a(site.shape.size());
    // p shell: 0.3 on spin 1, 0.7 on spin 2, both invariant.
    for (int m = -1; m <= 1; ++m) {
        a[site.shape.index(lblock_index(1, m, m), 1, 1, 1)] = 0.3;
        a[site.shape.index(lblock_index(1, m, m), 1, 2, 1)] = 0.7;
    }
    a[site.shape.index(0, 1, 1, 1)] = 5.0;  // s shell, not correlated
    for (const double factor : {1.0, 0.5}) {
        const auto out = site.symmetrised(a, factor);
        for (int m1 = -1; m1 <= 1; ++m1)
            for (int m2 = -1; m2 <= 1; ++m2) {
                const int e = lblock_index(1, m1, m2);
                EXPECT_LT(std::abs(out[site.shape.index(e, 1, 1, 1)] - (m1 == m2 ? 0.3 * factor : 0.0)), 1e-14);
                EXPECT_LT(std::abs(out[site.shape.index(e, 1, 2, 1)] - (m1 == m2 ? 0.7 * factor : 0.0)), 1e-14);
            }
        EXPECT_EQ(out[site.shape.index(0, 1, 1, 1)], cplx(5.0));
    }
}

// l.s of the p shell in the stored form (spin-flip blocks times +-sqrt 2).
TEST(LocalSymmetry, WithSpinOrbitCouplingTheStoredSpinOrbitOperatorIsKept) {
    const CubicSite site(2);
    ASSERT_GT(site.group.NGRP, 1);
    ShellMatrix ls(6);
    auto up = [](int m) { return m + 2; };
    auto down = [](int m) { return m + 5; };
    for (int m = -1; m <= 1; ++m) {
        ls(up(m), up(m)) = 0.5 * m;
        ls(down(m), down(m)) = -0.5 * m;
        if (m < 1) ls(down(m + 1), up(m)) = ls(up(m), down(m + 1)) = 0.5 * std::sqrt((1.0 - m) * (2.0 + m));
    }
    AtomSlice slice(harmonics::lblock_length(2));
    pack_lblock(ls, {1, 2, 2, "p"}, slice);
    std::vector<cplx> a(site.shape.size());
    for (int o = 1; o <= 2; ++o)
        for (int s = 1; s <= 2; ++s)
            for (int e = harmonics::lblock_offset(1); e < harmonics::lblock_offset(2); ++e)
                a[site.shape.index(e, 1, s, o)] = slice(e, s, o);
    ASSERT_NE(a[site.shape.index(lblock_index(1, -1, 0), 1, 1, 2)], cplx(0.0));
    const auto out = site.symmetrised(a, 1.0);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_LT(std::abs(out[i] - a[i]), 1e-13) << i;
    // A general set comes out invariant: symmetrising again changes nothing.
    std::vector<cplx> g(site.shape.size());
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = cplx(std::sin(0.3 * (i + 1)), std::cos(0.7 * i));
    const auto once = site.symmetrised(g, 1.0), twice = site.symmetrised(once, 1.0);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_LT(std::abs(once[i] - twice[i]), 1e-12) << i;
}

}  // namespace
}  // namespace devuzu6
