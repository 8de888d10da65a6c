// The self-energy average over the group of q: the identity leaves it as it
// is, the fourfold axis keeps exactly the elements its selection rule allows
// (m1 - m2 a multiple of 4 in the spin-diagonal block), and the average of
// an average changes nothing.

#include "flex/flx_symq.h"

#include "harmonics/lblock.h"
#include "harmonics/rotation_blocks.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

namespace flex {
namespace {

using cplx = std::complex<double>;

SymOperation rotation_about_z(double phi) {
    SymOperation g;
    g.D.assign(static_cast<std::size_t>(harmonics::lblock_length(2)), cplx{});
    const std::array<double, 3> z{0.0, 0.0, 1.0};
    for (int l = 0; l <= 2; ++l) harmonics::LIB_LROTMAT(l, z, phi, 0.0, 1.0, g.D, static_cast<int>(g.D.size()));
    harmonics::LIB_YROTMAT(z, phi, 0.0, 1.0, std::span<cplx, 4>(g.U));
    g.atom_map = {1};
    g.t = {Vec3{}};
    g.R = g.D;  // pairing harmonics turned as the spherical ones
    return g;
}

struct Fixture {
    FlexArrays a;
    CorrelatedOrbitals orb;
    Fixture(int norbs) {
        orb.shells = {{1, 2}};
        FlexDims d;
        d.nspin = 2;
        d.norbs = norbs;
        d.ncorb = 5;
        d.nomgflx = 1;
        a.FLX_ALLOCATE('A', d, nullptr);
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> u(-1, 1);
        for (cplx& z : a.sigflx) z = {u(gen), u(gen)};
    }
    std::vector<std::vector<cplx>> average(const std::vector<SymOperation>& ops) {
        std::vector<std::vector<cplx>> out;
        FLX_SYMQ_sigr(a, orb, ops, Vec3{0.25, 0.0, 0.0}, [&](int, const std::vector<cplx>& m) { out.push_back(m); });
        return out;
    }
};

TEST(FlxSymq, IdentityKeepsTheSelfEnergy) {
    Fixture f(2);
    const auto out = f.average({rotation_about_z(0.0)});
    ASSERT_EQ(out.size(), 2u);
    const std::size_t block = out[0].size();
    for (int n = 0; n <= 1; ++n)
        for (std::size_t k = 0; k < block; ++k) EXPECT_EQ(out[static_cast<std::size_t>(n)][k], f.a.sigflx[k + block * static_cast<std::size_t>(n)]);
}

TEST(FlxSymq, FourfoldAxisKeepsWhatItsSelectionRuleAllows) {
    for (int norbs : {1, 2}) {
        Fixture f(norbs);
        std::vector<SymOperation> c4;
        for (int k = 0; k < 4; ++k) c4.push_back(rotation_about_z(k * std::numbers::pi / 2));
        const auto once = f.average(c4);
        // Spin-diagonal block: element (m1, m2) picks up exp(-i (m1 - m2) phi).
        for (int s = 1; s <= 2; ++s)
            for (int m1 = -2; m1 <= 2; ++m1)
                for (int m2 = -2; m2 <= 2; ++m2) {
                    const std::size_t k = static_cast<std::size_t>((m1 + 2) + 5 * ((m2 + 2) + 5 * (s - 1)));
                    const cplx expect = (m1 - m2) % 4 == 0 ? f.a.sig(m1 + 3, m2 + 3, s, 1, 0) : cplx{};
                    EXPECT_NEAR(std::abs(once[0][k] - expect), 0.0, 1e-13) << norbs << " " << s << " " << m1 << " " << m2;
                }
        // The average of the average is the average.
        const std::size_t block = once[0].size();
        for (int n = 0; n <= 1; ++n)
            for (std::size_t k = 0; k < block; ++k) f.a.sigflx[k + block * static_cast<std::size_t>(n)] = once[static_cast<std::size_t>(n)][k];
        const auto twice = f.average(c4);
        for (int n = 0; n <= 1; ++n)
            for (std::size_t k = 0; k < block; ++k)
                EXPECT_NEAR(std::abs(twice[static_cast<std::size_t>(n)][k] - once[static_cast<std::size_t>(n)][k]), 0.0, 1e-13);
    }
}

PairingData random_pairing(int lwave) {
    PairingData p;
    p.allocate(lwave, 2, 1);
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto* v : {&p.paiflx, &p.paimat, &p.paivec})
        for (cplx& z : *v) z = {u(gen), u(gen)};
    return p;
}

std::vector<SymOperation> fourfold() {
    std::vector<SymOperation> c4;
    for (int k = 0; k < 4; ++k) c4.push_back(rotation_about_z(k * std::numbers::pi / 2));
    return c4;
}

TEST(FlxSymq, PairingDataUnderTheIdentityStayAsTheyAre) {
    PairingData p = random_pairing(1);
    const PairingData before = p;
    FLX_SYMQ_pair(p, {rotation_about_z(0.0)});
    for (std::size_t k = 0; k < p.paimat.size(); ++k) EXPECT_NEAR(std::abs(p.paimat[k] - before.paimat[k]), 0.0, 1e-14);
    for (std::size_t k = 0; k < p.paivec.size(); ++k) EXPECT_NEAR(std::abs(p.paivec[k] - before.paivec[k]), 0.0, 1e-14);
    EXPECT_EQ(p.paiflx, before.paiflx);
}

TEST(FlxSymq, PairingDataUnderAFourfoldAxis) {
    PairingData p = random_pairing(0);
    PairingData before = p;
    FLX_SYMQ_pair(p, fourfold());
    // Velocity tensors: xx and yy share their mean, the antisymmetric part of
    // xy stays, zz stays, every element between z and the plane vanishes.
    for (int i = 0; i <= 1; ++i)
        for (int t = 1; t <= 3; ++t) {
            auto B = [&](int a, int b) { return before.vec(i, t, a, b); };
            const cplx xx = 0.5 * (B(1, 1) + B(2, 2)), xy = 0.5 * (B(1, 2) - B(2, 1));
            const cplx expect[3][3] = {{xx, xy, 0.0}, {-xy, xx, 0.0}, {0.0, 0.0, B(3, 3)}};
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b)
                    EXPECT_NEAR(std::abs(p.vec(i, t, a, b) - expect[a - 1][b - 1]), 0.0, 1e-13) << t << a << b;
        }
    // Spins: each element takes exp(i phi (s1 - s2 + s3 - s4)/2) with s = +-1,
    // so only the patterns with s1 + s3 = s2 + s4 survive, unchanged (the s
    // harmonics do not turn).
    auto sigma = [](int s) { return s == 1 ? 1 : -1; };
    for (int k = 0; k <= 1; ++k)
        for (int s1 = 1; s1 <= 2; ++s1)
            for (int s2 = 1; s2 <= 2; ++s2)
                for (int s3 = 1; s3 <= 2; ++s3)
                    for (int s4 = 1; s4 <= 2; ++s4) {
                        const bool kept = sigma(s1) + sigma(s3) == sigma(s2) + sigma(s4);
                        const cplx expect = kept ? before.mat(0, k, s1, s2, s3, s4) : cplx{};
                        EXPECT_NEAR(std::abs(p.mat(0, k, s1, s2, s3, s4) - expect), 0.0, 1e-13);
                    }
    // With l-wave 1 the average of the average is the average.
    PairingData q = random_pairing(1);
    FLX_SYMQ_pair(q, fourfold());
    const PairingData once = q;
    FLX_SYMQ_pair(q, fourfold());
    for (std::size_t k = 0; k < q.paimat.size(); ++k) EXPECT_NEAR(std::abs(q.paimat[k] - once.paimat[k]), 0.0, 1e-13);
}

}  // namespace
}  // namespace flex
