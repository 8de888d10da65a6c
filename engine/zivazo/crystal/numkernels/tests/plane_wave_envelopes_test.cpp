// Harmonics reference: tests/reference/plane_wave_envelopes.py (scipy sph_harm).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "numkernels/plane_wave_envelopes.h"

namespace {

using numkernels::cplx;
using numkernels::EnvelopeSetup;
using numkernels::hk_index;
using numkernels::LIB_YLMPHSUM;

// Five plane waves as x, y, z triples with G = 0 first. Wave 3 is (-1, 1, 0), so q = (0.1, 0.2,
// -0.3) gives K = (-0.9, 1.2, -0.3) there.
const std::vector<double> gplw = {0, 0, 0, 1, 0, 0, 0, 1, 1, -1, 1, 0, 1, 1, 1};
// Fills the output arrays before a call, so an entry still equal to it was not written. That keeps
// "left alone" distinct from "set to zero".
const cplx sentinel(-5.0, 5.0);

// Two sorts (l <= 2 and l <= 1), panel 0 with two tail energies, panel 1 with one.
EnvelopeSetup make_setup() {
    // The lattice constant 2 pi makes 2 pi / alat equal to one, so q, G and K carry the same
    // numbers in the tests.
    EnvelopeSetup s;
    s.alat = 2.0 * std::numbers::pi;
    s.volume = 7.5;
    s.gplw = gplw;
    // The two counts and the channel count set below are three different limits (4, 2 and 3), so a
    // test can tell which one ended a loop. Each is the index of the last wave, inclusive: a count
    // of 3 covers waves 0 to 3.
    s.count_hankel = 4;
    s.count_interstitial = 2;
    s.lmax_bound = 2;
    s.nsort_bound = 2;
    s.nkappa_bound = 2;
    s.sort_lmax = {2, 1};
    s.sort_radius = {1.1, 0.9};
    s.panel_nkappa = {2, 1};
    // Two slots per panel, as nkappa_bound asks; panel 1 has one tail energy, so its second slot
    // is only filler.
    s.energy = {cplx(-0.5, 0.0), cplx(-1.2, 0.1), cplx(-0.3, 0.0), cplx(0.0, 0.0)};
    // Sized by the bounds: 3 values of l, 2 sorts, 2 kappas, 2 panels, with l running fastest. The
    // slot l = 2 of sort 1 exists but keeps its default, because the loop below stops at that
    // sort's own lmax.
    s.channels.assign(3 * 2 * 2 * 2, {});
    for (int panel = 0; panel < 2; ++panel)
        for (int kappa = 0; kappa < 2; ++kappa)
            for (int sort = 0; sort < 2; ++sort)
                for (int l = 0; l <= s.sort_lmax[sort]; ++l) {
                    auto& c = s.channels[static_cast<std::size_t>(l + 3 * (sort + 2 * (kappa + 2 * panel)))];
                    c.plane_waves = true;
                    // Differs for every l and sort, so a mixed-up channel changes the radial
                    // factor: 1.0 for l = 2, sort 0 and 0.95 for l = 1, sort 1.
                    c.eta = 0.8 + 0.1 * l + 0.05 * sort;
                    c.count = 3;
                }
    return s;
}

// Makes one call in its constructor and keeps the results for inspection. The arrays start full of
// sentinels and have room for all five waves; hk has no panel index, as a call handles the single
// panel ipan.
struct EnvelopeRun {
    std::array<double, 3> qc{};
    std::vector<cplx> yl = std::vector<cplx>(9 * 5, sentinel);
    std::vector<cplx> hk = std::vector<cplx>(3 * 2 * 2 * 5, sentinel);
    int polls = 0;
    EnvelopeRun(const EnvelopeSetup& s, std::array<double, 3> q, int mode, int ipan) {
        LIB_YLMPHSUM(s, q, mode, ipan, qc, yl, 9, hk, [this] { ++polls; });
    }
};

// Expected |K|^l Y_lm(K) at wave g for q = (0.1, 0.2, -0.3). For l = 1, m = 0 this is sqrt(3 / (4
// pi)) K_z: 0.4886 * (-0.3) = -0.1466 at wave 0.
struct YlmCase {
    int g, l, m;
    double re, im;
};
const YlmCase ylm_cases[] = {
    {0, 0, 0, 0.28209479177387814, 0},
    {0, 1, -1, 0.034549414947133567, -0.069098829894267119},
    {0, 1, 0, -0.14658075357087594, 0},
    {0, 1, 1, -0.034549414947133567, -0.069098829894267119},
    {0, 2, -2, -0.011588226060695692, -0.015450968080927597},
    {0, 2, -1, -0.023176452121391383, 0.04635290424278276},
    {0, 2, 0, 0.041000903482827568, 0},
    {0, 2, 1, 0.02317645212139139, 0.046352904242782766},
    {0, 2, 2, -0.011588226060695697, 0.015450968080927602},
    {1, 0, 0, 0.28209479177387814, 0},
    {1, 1, -1, 0.38004356441846915, -0.069098829894267119},
    {1, 1, 0, -0.14658075357087585, 0},
    {1, 1, 1, -0.38004356441846915, -0.069098829894267119},
    {1, 2, -2, 0.45194081636713196, -0.16996064889020351},
    {1, 2, -1, -0.25494097333530497, 0.046352904242782718},
    {1, 2, 0, -0.33746897482019672, 0},
    {1, 2, 1, 0.25494097333530502, 0.046352904242782732},
    {1, 2, 2, 0.45194081636713201, 0.16996064889020354},
    {2, 0, 0, 0.28209479177387814, 0},
    {2, 1, -1, 0.03454941494713358, -0.41459297936560252},
    {2, 1, 0, 0.34202175833204396, 0},
    {2, 1, 1, -0.03454941494713358, -0.41459297936560252},
    {2, 2, -2, -0.55237210889316102, -0.092705808485565575},
    {2, 2, -1, 0.05407838828324657, -0.64894065939895818},
    {2, 2, 0, -0.1482340356686844, 0},
    {2, 2, 1, -0.054078388283246584, -0.6489406593989584},
    {2, 2, 2, -0.55237210889316113, 0.092705808485565602},
    {3, 0, 0, 0.28209479177387814, 0},
    {3, 1, -1, -0.3109447345242019, -0.41459297936560274},
    {3, 1, 0, -0.14658075357087591, 0},
    {3, 1, 1, 0.3109447345242019, -0.41459297936560274},
    {3, 2, -2, -0.24335274727460979, 0.83435227637008957},
    {3, 2, -1, 0.20858806909252223, 0.27811742545669643},
    {3, 2, 0, -0.65286054007271677, 0},
    {3, 2, 1, -0.20858806909252225, 0.27811742545669643},
    {3, 2, 2, -0.24335274727460979, -0.83435227637008957},
    {4, 0, 0, 0.28209479177387814, 0},
    {4, 1, -1, 0.38004356441846909, -0.41459297936560252},
    {4, 1, 0, 0.3420217583320439, 0},
    {4, 1, 1, -0.38004356441846909, -0.41459297936560252},
    {4, 2, -2, -0.088843066465333229, -1.0197638933412205},
    {4, 2, -1, 0.59486227111571199, -0.64894065939895818},
    {4, 2, 0, -0.52670391397170857, 0},
    {4, 2, 1, -0.5948622711157121, -0.6489406593989584},
    {4, 2, 2, -0.088843066465333256, 1.0197638933412208},
};

TEST(YlmPhSum, SolidHarmonicsAndRadialFactors) {
    const auto s = make_setup();
    EnvelopeRun r(s, {0.1, 0.2, -0.3}, 1, 0);
    EXPECT_EQ(r.polls, 1);
    EXPECT_NEAR(r.qc[0], 0.1, 1e-15);
    EXPECT_NEAR(r.qc[2], -0.3, 1e-15);
    for (const auto& c : ylm_cases) {
        // Harmonics are packed as l^2 + l + m, nine to a wave: l = 2, m = -1 at wave 3 is 5 + 27 =
        // 32.
        const cplx got = r.yl[static_cast<std::size_t>(c.l * c.l + c.l + c.m + 9 * c.g)];
        EXPECT_NEAR(std::abs(got - cplx(c.re, c.im)), 0.0, 1e-14) << c.g << " " << c.l << " " << c.m;
    }
    // Radial factor (4 pi / V) S^(l+1) / (2l-1)!! exp(E/(4 eta^2)) exp(-K^2/(4 eta^2)) / (K^2 - E)
    // for l = 2, sort 0 at plane wave 3: K = (-0.9, 1.2, -0.3), K^2 = 2.34;
    // kappa 0 has a real tail energy, kappa 1 a complex one.
    const double eta = 1.0;
    for (int kappa = 0; kappa <= 1; ++kappa) {
        const cplx e = s.energy[static_cast<std::size_t>(kappa)];
        const cplx want = 4.0 * std::numbers::pi / 7.5 * std::pow(1.1, 3) / 3.0 * std::exp(e / (4 * eta * eta)) *
                          std::exp(-2.34 / (4 * eta * eta)) / (2.34 - e);
        EXPECT_NEAR(std::abs(r.hk[hk_index(s, 2, 0, kappa, 3)] - want), 0.0, 1e-14) << kappa;
        // Keeps the absolute tolerance above meaningful: the expected value is about 0.129 for
        // kappa 0, far larger than 1e-14.
        EXPECT_GT(std::abs(want), 1e-3);
    }
    // Mode 1 runs to each channel's count (3), not to the Hankel count (4).
    EXPECT_EQ(r.hk[hk_index(s, 0, 0, 0, 4)], sentinel);
    // The harmonics do run to the Hankel count, so wave 4 has them although no channel reaches it.
    EXPECT_NE(r.yl[9 * 4], sentinel);
    // Block l = 2 of sort 1 does not exist (its lmax is 1).
    EXPECT_EQ(r.hk[hk_index(s, 2, 1, 0, 0)], sentinel);
}

TEST(YlmPhSum, ZeroWaveVector) {
    const auto s = make_setup();
    EnvelopeRun r(s, {0.0, 0.0, 0.0}, 0, 0);
    // With q = 0, wave 0 has K = 0. The solid harmonics carry |K|^l, so all but l = 0 must be
    // exactly zero there, not NaN from an undefined direction.
    EXPECT_EQ(r.yl[0], cplx(0.28209479177387814, 0.0));
    for (int i = 1; i < 9; ++i) EXPECT_EQ(r.yl[i], cplx(0.0, 0.0)) << i;
    // At K = 0 the radial factor is -W / E.
    const double eta = 0.8 + 0.1 * 1 + 0.05;  // l = 1, sort 1
    const cplx e(-0.5, 0.0);
    const cplx w = 4.0 * std::numbers::pi / 7.5 * 0.9 * 0.9 * std::exp(e / (4 * eta * eta));
    // Here K^2 - E is just -E and the Gaussian in K is one, so the factor is W / 0.5 = 2 W; adding
    // W / E must cancel it.
    EXPECT_NEAR(std::abs(r.hk[hk_index(s, 1, 1, 0, 0)] + w / e), 0.0, 1e-14);
}

TEST(YlmPhSum, FlagsAndPlaneWaveRanges) {
    auto s = make_setup();
    // Clear one channel: exact zeros over its range, neighbours untouched in kind.
    s.channels[static_cast<std::size_t>(1 + 3 * (0 + 2 * (1 + 2 * 0)))].plane_waves = false;  // l 1, sort 0, kappa 1
    EnvelopeRun r(s, {0.1, 0.2, -0.3}, 0, 0);
    // A cleared flag must write zeros, not skip the block, or a caller would read stale values.
    // The neighbours in kappa and l show that only the one channel is affected.
    for (int g = 0; g <= 2; ++g) {
        EXPECT_EQ(r.hk[hk_index(s, 1, 0, 1, g)], cplx(0.0, 0.0)) << g;
        EXPECT_NE(r.hk[hk_index(s, 1, 0, 0, g)], cplx(0.0, 0.0)) << g;
        EXPECT_NE(r.hk[hk_index(s, 2, 0, 1, g)], cplx(0.0, 0.0)) << g;
    }
    // Mode 0 stops at the interstitial count (2) for harmonics and channels.
    EXPECT_EQ(r.hk[hk_index(s, 0, 0, 0, 3)], sentinel);
    // The channels' own count of 3 would allow wave 3, so it is the interstitial count that stops
    // mode 0; wave 2 is still included.
    EXPECT_EQ(r.yl[9 * 3], sentinel);
    EXPECT_NE(r.yl[9 * 2], sentinel);
    // Any other mode: plane wave 0 only.
    EnvelopeRun other(s, {0.1, 0.2, -0.3}, 7, 0);
    EXPECT_NE(other.hk[hk_index(s, 0, 0, 0, 0)], sentinel);
    EXPECT_EQ(other.hk[hk_index(s, 0, 0, 0, 1)], sentinel);
    EXPECT_EQ(other.yl[9], sentinel);
}

TEST(YlmPhSum, NoFlaggedChannelGivesOnlyTheMonopole) {
    auto s = make_setup();
    for (auto& c : s.channels) c.plane_waves = false;
    // Mode 1 on panel 1, whose channels are all cleared as well.
    EnvelopeRun r(s, {0.1, 0.2, -0.3}, 1, 1);
    EXPECT_NE(r.yl[0], sentinel);
    // With no flagged channel the harmonics above l = 0 are not computed, and their entries keep
    // what they held.
    for (int i = 1; i < 9; ++i) EXPECT_EQ(r.yl[i], sentinel) << i;
    // Cleared channels are still zeroed up to their count of 3. The unused second kappa below is
    // cleared too, so a sentinel there proves it was never visited.
    for (int g = 0; g <= 3; ++g) EXPECT_EQ(r.hk[hk_index(s, 0, 1, 0, g)], cplx(0.0, 0.0));
    // Panel 1 has one tail energy: the second is left alone.
    EXPECT_EQ(r.hk[hk_index(s, 0, 0, 1, 0)], sentinel);
}

}  // namespace
