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

}  // namespace
}  // namespace flex
