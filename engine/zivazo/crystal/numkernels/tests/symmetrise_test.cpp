#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "numkernels/symmetrise.h"

namespace {

// Engine output of the set-up steps goes to a buffer during a test.
using engine::testing::CapturedOutput;
using harmonics::lblock_index;
using numkernels::cplx;
using numkernels::LocalMatrixShape;
using numkernels::SpaceGroup;
using numkernels::VUR_BLKACC1;
using numkernels::VUR_BLKACC2;

// Two equivalent atoms (bcc in a simple cubic cell) or one atom, the cubic
// table, shells up to l = 2 with l = 1 and l = 2 correlated on every atom.
struct GroupSite {
    harmonics::RotationData rot;
    SpaceGroup group;
    LocalMatrixShape shape;
    GroupSite(int natom, int nspin, int norbs, std::vector<double> axmag = {0, 0, 0}) {
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        std::array<double, 9> a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::vector<double> tau = {0, 0, 0, 0.5, 0.5, 0.5};
        tau.resize(3 * static_cast<std::size_t>(natom));
        std::vector<int> is(static_cast<std::size_t>(natom), 1);
        std::vector<double> axext(3, 0.0);
        numkernels::GROUPS(rot, group, a, tau, is, natom, 1, norbs, axmag, axext, 1e-5);
        shape.nlmbg = harmonics::lblock_length(2);
        shape.natd = natom + 1;  // declared extents larger than used
        shape.nspd = 2;
        shape.natom = natom;
        shape.nspin = nspin;
        shape.norbs = norbs;
        shape.atom_sort.assign(static_cast<std::size_t>(natom), 1);
        shape.sort_lmax = {2};
        shape.icorat.assign(static_cast<std::size_t>(natom), 1);
        shape.icorsh.assign(static_cast<std::size_t>(natom), {0, 1, 1});
    }
    std::vector<cplx> sample(double seed) const {
        std::vector<cplx> v(shape.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = cplx(std::sin(seed * (i + 1)), std::cos(seed * 1.3 * (i + 2)));
        return v;
    }
    std::vector<cplx> sym1(std::vector<cplx> a, double wgt = 1.0) const {
        std::vector<cplx> wrk(a.size());
        VUR_BLKACC1(rot, group, shape, a, wrk, wgt, {});
        return a;
    }
};

double distance(const std::vector<cplx>& x, const std::vector<cplx>& y) {
    double d = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) d = std::max(d, std::abs(x[i] - y[i]));
    return d;
}

TEST(Symmetrise, CubicSiteMakesThePShellIsotropicAndSplitsTheDShell) {
    CapturedOutput quiet;
    const GroupSite s(1, 1, 1);
    ASSERT_EQ(s.group.NGRP, 48);
    const auto out = s.sym1(s.sample(0.3));
    // l = 1: a multiple of the unit matrix.
    const cplx p = out[lblock_index(1, 0, 0)];
    for (int m1 = -1; m1 <= 1; ++m1)
        for (int m2 = -1; m2 <= 1; ++m2)
            EXPECT_LT(std::abs(out[lblock_index(1, m1, m2)] - (m1 == m2 ? p : 0.0)), 1e-12) << m1 << m2;
    // l = 2 in the spherical basis: eg (3z2-1 = m 0, x2-y2) and t2g levels;
    // m = +-1 are pure t2g, m = 0 pure eg, and (m, -m) couples only for |m| = 2.
    const cplx eg = out[lblock_index(2, 0, 0)], t2g = out[lblock_index(2, 1, 1)];
    EXPECT_LT(std::abs(out[lblock_index(2, -1, -1)] - t2g), 1e-12);
    EXPECT_LT(std::abs(out[lblock_index(2, 2, 2)] - 0.5 * (eg + t2g)), 1e-12);
    EXPECT_LT(std::abs(out[lblock_index(2, 2, -2)] - 0.5 * (eg - t2g)), 1e-12);
    EXPECT_LT(std::abs(out[lblock_index(2, 1, 0)]), 1e-12);
    // l = 0 is not correlated: untouched.
    EXPECT_EQ(out[0], s.sample(0.3)[0]);
}

TEST(Symmetrise, IsAProjectionWithEquivalentAtomsAlike) {
    CapturedOutput quiet;
    for (const std::pair<int, int>& spins : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
        const int nspin = spins.first, norbs = spins.second;  // lambdas take them: no structured binding
        const GroupSite s(2, nspin, norbs);
        ASSERT_EQ(s.group.NGRP, 96);
        const auto once = s.sym1(s.sample(0.7));
        const auto twice = s.sym1(once);
        EXPECT_LT(distance(once, twice), 1e-12) << nspin << norbs;
        // The two atoms are related by a translation alone.
        for (int l = 1; l <= 2; ++l)
            for (int k = 0; k < (2 * l + 1) * (2 * l + 1); ++k)
                EXPECT_LT(std::abs(once[s.shape.index(harmonics::lblock_offset(l) + k, 1, 1, 1)] -
                                   once[s.shape.index(harmonics::lblock_offset(l) + k, 2, 1, 1)]),
                          1e-12);
        // A symmetric set comes back times the weight.
        EXPECT_LT(distance(s.sym1(once, 0.5), [&] {
                      auto half = once;
                      for (int atom = 1; atom <= 2; ++atom)
                          for (int l = 1; l <= 2; ++l)
                              for (int spin = 1; spin <= nspin; ++spin)
                                  for (int kind = 1; kind <= norbs; ++kind)
                                      for (int k = 0; k < (2 * l + 1) * (2 * l + 1); ++k)
                                          half[s.shape.index(harmonics::lblock_offset(l) + k, atom, spin, kind)] *= 0.5;
                      return half;
                  }()),
                  1e-12);
    }
}

TEST(Symmetrise, RotatedSitesGetRotatedMatrices) {
    // Three equivalent sites at the cube-edge midpoints (1/2,0,0), (0,1/2,0),
    // (0,0,1/2): each has its four-fold axis along its own direction, and the
    // three-fold rotations carry one site's matrix to the others.  Pairing a
    // rotation with the wrong atom permutation would put the axes elsewhere.
    CapturedOutput quiet;
    harmonics::RotationData rot;
    rot.lrotg = 2;
    harmonics::WIGMAT(rot, 2, 'C');
    SpaceGroup group;
    std::array<double, 9> a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> tau = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5};
    std::vector<int> is = {1, 1, 1};
    std::vector<double> axis(3, 0.0);
    numkernels::GROUPS(rot, group, a, tau, is, 3, 1, 1, axis, axis, 1e-5);
    ASSERT_EQ(group.NGRP, 48);
    LocalMatrixShape shape;
    shape.nlmbg = harmonics::lblock_length(1);
    shape.natd = 3;
    shape.nspd = 1;
    shape.natom = 3;
    shape.atom_sort = {1, 1, 1};
    shape.sort_lmax = {1};
    shape.icorat = {1, 1, 1};
    shape.icorsh.assign(3, {0, 1});
    std::vector<cplx> m(shape.size(), 0.0), wrk(shape.size());
    // A p_z occupation on the site (0,0,1/2) alone, whose own axis is z.
    m[shape.index(lblock_index(1, 0, 0), 3, 1, 1)] = 1.0;
    VUR_BLKACC1(rot, group, shape, m, wrk, 1.0, {});
    // Cartesian p functions in the m = -1, 0, 1 basis.
    const double r = std::sqrt(0.5);
    const cplx px[3] = {r, 0.0, -r}, py[3] = {cplx(0, r), 0.0, cplx(0, r)}, pz[3] = {0.0, 1.0, 0.0};
    const cplx* cart[3] = {px, py, pz};
    for (int atom = 1; atom <= 3; ++atom) {
        double diag[3];
        for (int k = 0; k < 3; ++k) {
            cplx v = 0.0;
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2)
                    v += std::conj(cart[k][m1 + 1]) * m[shape.index(lblock_index(1, m1, m2), atom, 1, 1)] *
                         cart[k][m2 + 1];
            diag[k] = v.real();
        }
        // A third of the elements bring each site onto the z site; they carry
        // p_z onto the p function along the site's own axis.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(diag[k], k == atom - 1 ? 1.0 / 3.0 : 0.0, 1e-12) << atom << k;
    }
}

TEST(Symmetrise, IdentityGroupScalesCorrelatedShellsOnly) {
    CapturedOutput quiet;
    GroupSite s(1, 2, 1);
    // Keep only the identity element.
    s.group.NGRP = 1;
    s.shape.icorsh = {{0, 0, 1}};
    const auto in = s.sample(1.1);
    auto a = in;
    std::vector<cplx> wrk(a.size(), cplx(8.0, 8.0));
    VUR_BLKACC1(s.rot, s.group, s.shape, a, wrk, 0.25, {});
    for (int spin = 1; spin <= 2; ++spin) {
        for (int e = 0; e < 10; ++e) {  // l = 0, 1: not correlated
            EXPECT_EQ(a[s.shape.index(e, 1, spin, 1)], in[s.shape.index(e, 1, spin, 1)]);
            EXPECT_EQ(wrk[s.shape.index(e, 1, spin, 1)], cplx(0.0, 0.0));
        }
        for (int e = 10; e < 35; ++e)
            EXPECT_LT(std::abs(a[s.shape.index(e, 1, spin, 1)] - 0.25 * in[s.shape.index(e, 1, spin, 1)]), 1e-14);
    }
    // Atom slots beyond NATOM are not work space of the routine.
    EXPECT_EQ(wrk[s.shape.index(0, 2, 1, 1)], cplx(8.0, 8.0));
}

TEST(Symmetrise, SpinRotationsCoupleTheSpinBlocks) {
    CapturedOutput quiet;
    const GroupSite s(1, 2, 2);
    ASSERT_EQ(s.group.NGRP, 48);
    auto a = std::vector<cplx>(s.shape.size(), 0.0);
    // Spin up only, on the p shell: spin-diagonal input.
    for (int m = -1; m <= 1; ++m) a[s.shape.index(lblock_index(1, m, m), 1, 1, 1)] = 1.0;
    const auto out = s.sym1(a);
    double off = 0.0;
    for (int k = 1; k < 10; ++k) off = std::max(off, std::abs(out[s.shape.index(k, 1, 1, 2)]));
    // The cubic group holds rotations that flip the spin: the result is the
    // spin average, half on each diagonal spin block, spin-off-diagonal
    // blocks vanishing for this isotropic input.
    EXPECT_LT(off, 1e-12);
    EXPECT_LT(std::abs(out[s.shape.index(lblock_index(1, 0, 0), 1, 1, 1)] - 0.5), 1e-12);
    EXPECT_LT(std::abs(out[s.shape.index(lblock_index(1, 0, 0), 1, 2, 1)] - 0.5), 1e-12);

    // A non-isotropic spin-diagonal input acquires spin-off-diagonal blocks.
    auto b = std::vector<cplx>(s.shape.size(), 0.0);
    b[s.shape.index(lblock_index(1, 1, 1), 1, 1, 1)] = 1.0;
    const auto out_b = s.sym1(b);
    off = 0.0;
    for (int k = 1; k < 10; ++k) off = std::max(off, std::abs(out_b[s.shape.index(k, 1, 1, 2)]));
    EXPECT_GT(off, 1e-3);
}

TEST(Symmetrise, ConjugatedTwinAndRefusals) {
    CapturedOutput quiet;
    const GroupSite s(2, 2, 2);
    auto a = s.sample(0.9);
    auto ca = a;
    for (auto& v : ca) v = std::conj(v);
    std::vector<cplx> wrk(a.size());
    VUR_BLKACC1(s.rot, s.group, s.shape, a, wrk, 0.8, {});
    int polls = 0;
    VUR_BLKACC2(s.rot, s.group, s.shape, ca, wrk, 0.8, [&] { ++polls; });
    EXPECT_EQ(polls, 1);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_LT(std::abs(ca[i] - std::conj(a[i])), 1e-12) << i;

    EXPECT_THROW(VUR_BLKACC1(s.rot, s.group, s.shape, a, a, 1.0, {}), std::invalid_argument);
    SpaceGroup empty;
    EXPECT_THROW(VUR_BLKACC1(s.rot, empty, s.shape, a, wrk, 1.0, {}), engine::RunStop);
}

}  // namespace
