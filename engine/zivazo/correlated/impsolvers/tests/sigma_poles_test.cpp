// The Hubbard-I self-energy as poles: the Hubbard atom's single pole, the
// conditions a metallic channel must meet, the crystal-field and SU(N) forms
// on the same atom, padding and the refusals.
#include "impsolvers/sigma_poles.h"
#include "kernel_fixtures.h"

#include "engine/testing/run_until_stop.h"
#include "numlib/helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using impsolvers::cplx;
using impsolvers::PairTable;
using impsolvers::RepTable;
using impsolvers::testing::shell;
using engine::testing::run_until_stop;

std::vector<double> binomials(int n) {
    std::vector<double> b(static_cast<std::size_t>((n + 1) * (n + 1)));
    numlib::LIB_BINOMTAB(b, n);
    return b;
}

cplx evaluate(const impsolvers::SigmaPoles& p, double sinf, cplx w, int channel = 0) {
    cplx s = sinf;
    for (int j = 0; j < p.npole; ++j)
        s += p.weight[static_cast<std::size_t>(channel)][static_cast<std::size_t>(j)] /
             (w - p.position[static_cast<std::size_t>(channel)][static_cast<std::size_t>(j)]);
    return s;
}

TEST(SigmaPoles, HubbardAtomHasOnePoleAtHalfFilling) {
    engine::testing::CapturedOutput quiet;
    const std::vector<double> amplitudes = {0.5, 0.5, 0.5};  // sqrt of 1/4
    const auto p = impsolvers::IMP_HUB1SIG_PROB(2, 0.0, 1.0, binomials(2), 0.0, 0.5, 0.0, amplitudes);
    ASSERT_FALSE(p.failed);
    ASSERT_EQ(p.npole, 1);
    EXPECT_NEAR(std::abs(p.position[0][0] - 0.5), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(p.weight[0][0] - 0.25), 0.0, 1e-12);
    // Sigma(oo) = 1/2 with this pole is the atom's self-energy everywhere.
    for (const cplx z : {cplx(0.0, 0.7), cplx(1.3, 0.2)})
        EXPECT_LT(std::abs(evaluate(p, 0.5, z) - (0.5 + 0.25 / (z - 0.5))), 1e-12);

    // The same atom in the crystal-field form: one channel per spin block.
    const auto sh = shell(2, 2, {1});
    const PairTable<double> psik(2, 2, 0.5);
    const RepTable<double> zero(1, 2, 0.0), inf(1, 2, 0.5);
    const auto c = impsolvers::IMP_HUB1SIG_PSIK(sh, zero, 1.0, 0.0, zero, inf, zero, psik);
    ASSERT_EQ(c.npole, 1);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(std::abs(c.position[static_cast<std::size_t>(ch)][0] - 0.5), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(c.weight[static_cast<std::size_t>(ch)][0] - 0.25), 0.0, 1e-12);
    }
}

// An insulating channel of two transitions with weights w0, w1 (P0 + P1,
// P1 + P2): one pole at the zero of G_at, eps + w0 U, with the residue
// w0 w1 U^2, and the atom's self-energy everywhere with Sigma(oo) = w1 U.
// A level placed so that the zero falls on w = 0 (half filling among them)
// is the case a b(0) normalisation cannot fit.
TEST(SigmaPoles, InsulatingChannelWithItsZeroAnywhere) {
    struct Case {
        double eps, p0, p1, p2;
    };
    const double u = 2.0;
    for (const Case c : {Case{-1.0, 0.25, 0.25, 0.25}, Case{-1.2, 0.4, 0.2, 0.2}, Case{0.3, 0.4, 0.2, 0.2},
                         Case{-0.5, 0.25, 0.25, 0.25}}) {
        engine::testing::CapturedOutput quiet;
        const std::vector<double> psin = {std::sqrt(c.p0), std::sqrt(c.p1), std::sqrt(c.p2)};
        const double w0 = c.p0 + c.p1, w1 = c.p1 + c.p2;
        const auto p = impsolvers::IMP_HUB1SIG_PROB(2, c.eps, u, binomials(2), 0.0, w1 * u, 0.0, psin);
        SCOPED_TRACE("eps " + std::to_string(c.eps));
        ASSERT_FALSE(p.failed) << quiet.str();
        ASSERT_EQ(p.npole, 1);
        EXPECT_NEAR(std::abs(p.position[0][0] - (c.eps + w0 * u)), 0.0, 1e-12);
        EXPECT_NEAR(std::abs(p.weight[0][0] - w0 * w1 * u * u), 0.0, 1e-12);
        for (const cplx z : {cplx(0.0, 0.7), cplx(1.3, 0.2), cplx(-0.4, 0.05)}) {
            const cplx gat = w0 / (z - c.eps) + w1 / (z - c.eps - u);
            EXPECT_LT(std::abs(evaluate(p, w1 * u, z) - (z - c.eps - 1.0 / gat)), 1e-11);
        }
        EXPECT_EQ(quiet.str().find("fails"), std::string::npos) << quiet.str();
    }
}

TEST(SigmaPoles, MetallicChannelMeetsItsLowFrequencyConditions) {
    // Three spin-orbitals with unequal probabilities: three Hubbard poles.
    const std::vector<double> psin = {std::sqrt(0.05), std::sqrt(0.15), std::sqrt(0.12), std::sqrt(0.04)};
    const double eloc = -0.35, u = 0.8, sig0 = 0.12, sinf = 0.4, z = 0.6;
    engine::testing::CapturedOutput out;
    const auto p = impsolvers::IMP_HUB1SIG_PROB(3, eloc, u, binomials(3), sig0, sinf, z, psin);
    ASSERT_FALSE(p.failed);
    EXPECT_EQ(out.lines_containing("fails"), 0) << out.str();
    EXPECT_EQ(p.npole, 3);
    EXPECT_LT(std::abs(evaluate(p, sinf, 0.0) - sig0), 1e-8);
    const double h = 1e-5;
    const cplx slope = (evaluate(p, sinf, h) - evaluate(p, sinf, -h)) / (2 * h);
    EXPECT_LT(std::abs(slope - (1.0 - 1.0 / z)), 1e-6);
    // 1/G vanishes at every Hubbard pole: Sigma(w_k) = w_k - eloc.
    for (int l = 0; l < 3; ++l) {
        const double w = eloc + l * u;
        EXPECT_LT(std::abs(evaluate(p, sinf, w) - (w - eloc)), 1e-8) << l;
    }
    // Ordered by |Re B|.
    for (int j = 1; j < p.npole; ++j) EXPECT_LE(std::abs(p.position[0][static_cast<std::size_t>(j - 1)].real()),
                                                 std::abs(p.position[0][static_cast<std::size_t>(j)].real()));
}

TEST(SigmaPoles, ASingleTransitionGivesNoPoles) {
    engine::testing::CapturedOutput out;
    const auto p = impsolvers::IMP_HUB1SIG_PROB(2, 0.0, 1.0, binomials(2), 0.0, 0.0, 0.0, std::vector<double>{1.0, 0.0, 0.0});
    EXPECT_EQ(p.npole, 0);
    EXPECT_TRUE(out.str().empty());
    const auto s = run_until_stop([] {
        impsolvers::IMP_HUB1SIG_PROB(2, 0.0, 1.0, binomials(2), 0.0, 0.0, 0.0, std::vector<double>(3, 0.0));
    });
    EXPECT_EQ(s.message, "Nhub=0, Check probabilities");
}

TEST(SigmaPoles, ShorterChannelsArePadded) {
    // Block 1 has two transitions, block 2 only one.
    const auto sh = shell(2, 2, {1});
    PairTable<double> psik(2, 2, 0.0);
    psik(1, 1) = std::sqrt(0.5);  // empty
    psik(1, 2) = std::sqrt(0.5);  // one electron in block 2
    const RepTable<double> zero(1, 2, 0.0), inf(1, 2, 0.3);
    engine::testing::CapturedOutput out;
    const auto p = impsolvers::IMP_HUB1SIG_PSIK(sh, zero, 1.0, 0.0, zero, inf, zero, psik);
    ASSERT_EQ(p.npole, 1);
    EXPECT_EQ(p.position[1][0], cplx(1.0, 0.0));
    EXPECT_EQ(p.weight[1][0], cplx(0.0, 0.0));
    EXPECT_EQ(out.lines_containing("Self-Energy Pole Expansion for iRep, iSpin"), 2);
}

}  // namespace
