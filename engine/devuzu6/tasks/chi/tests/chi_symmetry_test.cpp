#include "chi_tb/chi_symmetry.h"

#include "harmonics/lblock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace devuzu6 {
namespace {

// A basis of one s and one p shell on each atom.
tbmodel::ModelBasis sp_basis(int natom) {
    tbmodel::ModelBasis b;
    b.natom = natom;
    b.ntbs = 4 * natom;
    for (int a = 0; a < natom; ++a) {
        b.lmax.push_back(1);
        b.state.push_back({4 * a + 1, 4 * a + 2, 4 * a + 3, 4 * a + 4});
    }
    return b;
}

ChiOperation operation(const std::vector<int>& atom, const std::vector<Vec3>& image, const std::vector<cplx>& p_diag) {
    ChiOperation o;
    o.atom = atom;
    o.image = image;
    o.rotation.assign(static_cast<std::size_t>(harmonics::lblock_length(1)), cplx{});
    o.rotation[0] = 1.0;
    for (int m = -1; m <= 1; ++m) o.rotation[static_cast<std::size_t>(harmonics::lblock_index(1, m, m))] = p_diag[static_cast<std::size_t>(m + 1)];
    return o;
}

// A record of arbitrary values, the same in every slice.
void fill(std::vector<cplx>& blk) {
    for (std::size_t i = 0; i < blk.size(); ++i) blk[i] = cplx(std::sin(1.0 + 0.37 * i), std::cos(2.0 + 0.11 * i));
}

int m_of(int lm) { return lm == 1 ? 0 : lm - 3; }

// With the identity alone every element between a row pair of atom U and
// a column pair of atom O takes the phase exp(-2 pi i q.(p(O) - p(U))); at
// q = 0 nothing changes.
TEST(OlderChiSymmetry, IdentityAttachesTheBlochPhaseOfTheAtoms) {
    const tbmodel::ModelBasis basis = sp_basis(2);
    const ChiPairs pairs = chi_pairs(basis);
    ASSERT_EQ(pairs.npair, 32);
    const std::vector<Vec3> tau{{0, 0, 0}, {0.5, 0.25, 0.125}};
    const std::vector<ChiOperation> ops{operation({1, 2}, tau, {1.0, 1.0, 1.0})};
    for (const Vec3 q : {Vec3{0.25, 0.5, 0}, Vec3{0, 0, 0}}) {
        ChiRecords rec(1, 0, pairs.npair, 1);
        fill(rec.block(1, 1, 1, 0));
        const std::vector<cplx> before = rec.block(1, 1, 1, 0);
        ChiSymmetrisation s{&pairs, &basis, &ops, {1}, q, 1, 1};
        CHI_BLOCHQ(rec, s, 1, 0);
        const std::vector<cplx>& after = rec.block(1, 1, 1, 0);
        for (int U = 1; U <= 2; ++U)
            for (int O = 1; O <= 2; ++O) {
                double d = 0.0;
                for (int x = 0; x < 3; ++x) d += q[static_cast<std::size_t>(x)] * (tau[static_cast<std::size_t>(O - 1)][static_cast<std::size_t>(x)] - tau[static_cast<std::size_t>(U - 1)][static_cast<std::size_t>(x)]);
                const cplx ph = std::exp(cplx(0.0, -2.0 * std::numbers::pi * d));
                for (int slice = 1; slice <= 2; ++slice)
                    for (int mu = 16 * (U - 1) + 1; mu <= 16 * U; ++mu)
                        for (int nu = 16 * (O - 1) + 1; nu <= 16 * O; ++nu) {
                            const std::size_t i = rec.index(mu, nu, 1, 1, slice);
                            EXPECT_NEAR(std::abs(after[i] - ph * before[i]), 0.0, 1e-13) << U << O << mu << nu;
                        }
            }
    }
}

// The two-fold rotation about z multiplies Y_1m by (-1)^m: averaged with
// the identity, an element survives unchanged when the four m of its two
// pairs add up to an even number and vanishes otherwise; the average is a
// projection (a second pass changes nothing).
TEST(OlderChiSymmetry, TwoFoldAxisKeepsTheEvenElements) {
    const tbmodel::ModelBasis basis = sp_basis(1);
    const ChiPairs pairs = chi_pairs(basis);
    const std::vector<Vec3> tau{{0, 0, 0}};
    const std::vector<ChiOperation> ops{operation({1}, tau, {1.0, 1.0, 1.0}), operation({1}, tau, {-1.0, 1.0, -1.0})};
    ChiRecords rec(1, 0, pairs.npair, 1);
    fill(rec.block(1, 1, 1, 0));
    const std::vector<cplx> before = rec.block(1, 1, 1, 0);
    ChiSymmetrisation s{&pairs, &basis, &ops, {1, 2}, {0, 0, 0.25}, 1, 1};
    CHI_BLOCHQ(rec, s, 1, 0);
    const std::vector<cplx> once = rec.block(1, 1, 1, 0);
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int c = 1; c <= 4; ++c)
                for (int d = 1; d <= 4; ++d) {
                    const int mu = pairs.at(a, b, 1), nu = pairs.at(c, d, 1);
                    const bool even = (m_of(a) + m_of(b) + m_of(c) + m_of(d)) % 2 == 0;
                    const std::size_t i = rec.index(mu, nu, 1, 1, 1);
                    EXPECT_NEAR(std::abs(once[i] - (even ? before[i] : cplx{})), 0.0, 1e-14) << a << b << c << d;
                }
    CHI_BLOCHQ(rec, s, 1, 0);
    const std::vector<cplx>& twice = rec.block(1, 1, 1, 0);
    for (std::size_t i = 0; i < twice.size(); ++i) EXPECT_NEAR(std::abs(twice[i] - once[i]), 0.0, 1e-14);
}

}  // namespace
}  // namespace devuzu6
