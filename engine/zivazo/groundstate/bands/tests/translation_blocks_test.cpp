// The eigenproblem split by the pure translations of a supercell against
// the whole problem: a body-centred cubic crystal in its simple cubic cell
// (two atoms of one sort, the centring a translation of its group), with
// random H and O made to commute with that translation at k.

#include "bands/translation_blocks.h"

#include "engine/testing/captured_output.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "numlib/eigen_herm.h"
#include "potpar/basis_positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace bands {
namespace {

using cplx = std::complex<double>;

// Atoms of one sort at `tau` (units of the cube edge 1), s, p, d orbitals on each.
struct Crystal {
    harmonics::RotationData rot;
    numkernels::SpaceGroup group;
    potpar::BasisPositions basis;

    explicit Crystal(std::vector<double> tau) {
        engine::testing::CapturedOutput quiet;
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        const int natom = static_cast<int>(tau.size() / 3);
        const std::array<double, 9> a{1, 0, 0, 0, 1, 0, 0, 0, 1};
        const std::vector<int> is(static_cast<std::size_t>(natom), 1);
        const std::vector<double> ax(3, 0.0);
        numkernels::GROUPS(rot, group, a, tau, is, natom, 1, 1, ax, ax, 1e-5);
        basis.natom = natom, basis.nkap = 1, basis.nlm = 9;
        basis.nlmto = 9 * natom;
        basis.pos.resize(static_cast<std::size_t>(basis.nlmto));
        for (int p = 0; p < basis.nlmto; ++p) basis.pos[static_cast<std::size_t>(p)] = p;  // L fastest, then atom
    }
};

// P(a' L, a L) = exp(−2πi k·T_a) for the group element g.
std::vector<cplx> translation(const Crystal& c, int g, const lattice::Vec3& k) {
    const std::size_t n = static_cast<std::size_t>(c.basis.nlmto);
    std::vector<cplx> p(n * n);
    for (int a = 0; a < c.basis.natom; ++a) {
        const auto t = c.group.rdc(a + 1, g);
        const cplx ph = std::polar(1.0, -2.0 * std::numbers::pi * (k[0] * t[0] + k[1] * t[1] + k[2] * t[2]));
        const int b = c.group.ipatom(a + 1, g) - 1;
        for (int L = 0; L < 9; ++L) p[static_cast<std::size_t>(c.basis(L, b, 0, 0)) + n * static_cast<std::size_t>(c.basis(L, a, 0, 0))] = ph;
    }
    return p;
}

std::vector<cplx> product(const std::vector<cplx>& a, const std::vector<cplx>& b, std::size_t n, bool adjoint_a) {
    std::vector<cplx> c(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            cplx s{};
            for (std::size_t l = 0; l < n; ++l) s += (adjoint_a ? std::conj(a[l + n * i]) : a[i + n * l]) * b[l + n * j];
            c[i + n * j] = s;
        }
    return c;
}

// Random Hermitian H and positive definite O, averaged over the
// translations when `commuting`.
std::pair<std::vector<cplx>, std::vector<cplx>> matrices(const Crystal& c, const lattice::Vec3& k, bool commuting) {
    const std::size_t n = static_cast<std::size_t>(c.basis.nlmto);
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> h(n * n), b(n * n), o(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i <= j; ++i) {
            h[i + n * j] = i == j ? cplx(u(gen), 0.0) : cplx(u(gen), u(gen));
            h[j + n * i] = std::conj(h[i + n * j]);
        }
    for (auto& x : b) x = cplx(u(gen), u(gen));
    o = product(b, b, n, true);
    for (std::size_t i = 0; i < n; ++i) o[i + n * i] += static_cast<double>(n);
    if (!commuting) return {h, o};
    std::vector<cplx> hs(n * n), os(n * n);
    int count = 0;
    for (int g = 1; g <= c.group.NGRP; ++g) {
        bool pure = true;
        const auto d = c.rot.u(c.group.irgrp(g)).subspan(1, 9);
        for (std::size_t i = 0; i < 9; ++i) pure = pure && std::abs(d[i] - (i % 4 == 0 ? 1.0 : 0.0)) < 1e-12;
        if (!pure) continue;
        const std::vector<cplx> p = translation(c, g, k);
        const std::vector<cplx> hp = product(p, product(h, p, n, false), n, true), op = product(p, product(o, p, n, false), n, true);
        for (std::size_t x = 0; x < n * n; ++x) hs[x] += hp[x], os[x] += op[x];
        ++count;
    }
    EXPECT_EQ(count, 2);  // the identity and the centring
    for (std::size_t x = 0; x < n * n; ++x) hs[x] /= count, os[x] /= count;
    return {hs, os};
}

TEST(TranslationBlocks, SplitProblemHasTheEigenpairsOfTheWhole) {
    Crystal bcc({0, 0, 0, 0.5, 0.5, 0.5});
    const TranslationBlocks blocks(bcc.group, bcc.rot, bcc.basis);
    ASSERT_EQ(blocks.translations(), 1u);
    const std::size_t n = static_cast<std::size_t>(bcc.basis.nlmto);
    for (const lattice::Vec3& k : {lattice::Vec3{0, 0, 0}, lattice::Vec3{0.13, -0.27, 0.41}, lattice::Vec3{0.5, 0.5, 0},
                                   lattice::Vec3{1, 0, 0}}) {
        const auto [h, o] = matrices(bcc, k, true);
        std::vector<double> e(n, -7.0);
        std::vector<cplx> z(n * n);
        int fallbk = 0;
        ASSERT_TRUE(blocks.solve(k, h, o, e, z, nullptr, fallbk)) << k[0];
        EXPECT_EQ(fallbk, 0);
        std::vector<cplx> hw = h, ow = o;
        std::vector<double> ew(n);
        int fw = 0;
        ASSERT_EQ(numlib::LIB_EIGEN1C(static_cast<int>(n), hw, ow, ew, 1, 1, 1, fw, 0, 1e-7), numlib::kEigOk);
        double scale = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(e[i], ew[i], 1e-12 * (1.0 + std::abs(ew[i]))) << i;
            scale = std::max(scale, std::abs(ew[i]));
        }
        // H z = e O z, z† O z = 1.
        const std::vector<cplx> hz = product(h, z, n, false), oz = product(o, z, n, false), zoz = product(z, oz, n, true);
        double residual = 0.0, orth = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i) {
                residual = std::max(residual, std::abs(hz[i + n * j] - e[j] * oz[i + n * j]));
                orth = std::max(orth, std::abs(zoz[i + n * j] - (i == j ? 1.0 : 0.0)));
            }
        EXPECT_LT(residual, 1e-11 * scale * static_cast<double>(n));
        EXPECT_LT(orth, 1e-12);
    }
}

// Matrices that the translation does not keep are left to the whole
// solve, the outputs untouched; a crystal whose group has no pure
// translation, or a group without its atom maps, splits nothing.
TEST(TranslationBlocks, MatricesNotKeptOrNoTranslationsSplitNothing) {
    Crystal bcc({0, 0, 0, 0.5, 0.5, 0.5});
    const TranslationBlocks blocks(bcc.group, bcc.rot, bcc.basis);
    const std::size_t n = static_cast<std::size_t>(bcc.basis.nlmto);
    const lattice::Vec3 k{0.13, -0.27, 0.41};
    const auto [h, o] = matrices(bcc, k, false);
    std::vector<double> e(n, -7.0);
    std::vector<cplx> z(n * n, cplx(3.0, 0.0));
    int fallbk = 0;
    EXPECT_FALSE(blocks.solve(k, h, o, e, z, nullptr, fallbk));
    EXPECT_EQ(e, std::vector<double>(n, -7.0));
    EXPECT_EQ(z, std::vector<cplx>(n * n, cplx(3.0, 0.0)));
    Crystal one({0, 0, 0});
    EXPECT_FALSE(TranslationBlocks(one.group, one.rot, one.basis).active());
    // A group that carries its element count but no atom maps.
    numkernels::SpaceGroup bare;
    bare.NGRP = 2;
    bare.natom = 2;
    EXPECT_FALSE(TranslationBlocks(bare, bcc.rot, bcc.basis).active());
}

}  // namespace
}  // namespace bands
