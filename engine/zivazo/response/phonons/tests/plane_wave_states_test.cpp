// The atom-resolved plane-wave images of the band states.  An atom's share
// of a state is what moving that atom changes: shifting atom a by d
// multiplies its envelope term at p + G by exp(-2 pi i (p + G).d), so the
// whole state's change is (that phase - 1) times the share.  The whole
// states and the moved-basis terms agree with the kernel's Bloch-sum step
// of the same pair (whose own tests check the rotated states).

#include "phonons/plane_wave_states.h"

#include "diamond.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace phonons {
namespace {

using lrt_kernel::dot;
using lrt_kernel::kPi;
using lrt_kernel::uz;
using lrt_kernel::PlaneWaveCoefficients;
using lrt_kernel::SphereCoefficients;

constexpr double kAlat = 6.7;
constexpr int kBands = 3;  // NBTOT + NBH of the panel

struct Fixture {
    lrt_kernel::Diamond d;
    std::vector<Vec3> g;
    std::vector<double> gplw;
    numkernels::EnvelopeSetup env;
    lrt_kernel::CoefficientTables t;
    lrt_kernel::PlaneWaveImageInputs in;
    lrt_kernel::CoefficientPair c;

    explicit Fixture(int nspin) {
        for (int n1 = -4; n1 <= 4; ++n1)
            for (int n2 = -4; n2 <= 4; ++n2)
                for (int n3 = -4; n3 <= 4; ++n3) {
                    const Vec3 v{double(-n1 + n2 + n3), double(n1 - n2 + n3), double(n1 + n2 - n3)};
                    if (dot(v, v) <= 12.0) g.push_back(v);
                }
        std::stable_sort(g.begin(), g.end(), [](const Vec3& x, const Vec3& y) { return dot(x, x) < dot(y, y); });
        for (const Vec3& v : g) gplw.insert(gplw.end(), v.begin(), v.end());
        env.alat = kAlat;
        env.volume = kAlat * kAlat * kAlat / 4.0;
        env.gplw = gplw;
        env.count_hankel = static_cast<int>(g.size()) - 1;
        env.count_interstitial = 50;  // the Taylor sphere ends the lists
        env.lmax_bound = 2;
        env.nsort_bound = 2;
        env.nkappa_bound = 1;
        env.sort_lmax = {2, 2};
        env.sort_radius = {1.4, 1.3};
        env.panel_nkappa = {1};
        env.energy = {cplx(-0.4, 0.0)};
        env.channels.assign(6, numkernels::HankelChannel{true, 1.2, env.count_hankel});
        env.channels[2].count = 20;  // d of sort 1 ends early

        t.limits.nspin = nspin;
        t.limits.norbs = 1;
        t.limits.nkap = 1;
        t.limits.lmaxb = {2, 2};
        t.limits.lmaxt = {2, 2};
        t.limits.basis_code = [](int, int, int) { return 1; };
        t.runtask_state = 4;
        t.nkpt = {1};
        t.nb_total = {2};
        t.nb_h = {1};
        t.nb_empty = {1};
        t.nb_filled = {2};
        t.kpt = {{{0.21, -0.13, 0.37}}};
        t.star_op = {17};
        for (int e = 1; e <= d.group.NGRP; ++e) t.ops.push_back(lrt_kernel::image_operation(d.group, d.rot, e));

        in.envelopes = &env;
        in.tau = {d.site(1), d.site(2)};
        in.atom_sort = {1, 2};
        in.qvec = {{0.0, 0.0, 0.0}, {0.25, -0.5, 0.125}};
        in.lrt_scheme = 2;
        // p of atom 2 is not in the basis.
        in.basis_code = [](int l, int atom, int, int) { return atom == 2 && l == 1 ? 0 : 1; };

        std::mt19937 gen(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (auto* x : {&c.vk_basis, &c.vkq_basis}) {
            *x = SphereCoefficients(9, 2, 1, nspin, nspin * kBands);
            for (int jb = 1; jb <= nspin * kBands; ++jb)
                for (int ch = 1; ch <= nspin; ++ch)
                    for (int a = 1; a <= 2; ++a)
                        for (int lm = 1; lm <= 9; ++lm) (*x)(lm, a, 1, ch, jb) = cplx(u(gen), u(gen));
        }
    }
};

double largest(const PlaneWaveCoefficients& a) {
    double m = 0.0;
    for (int jb = 1; jb <= a.njb(); ++jb)
        for (int ch = 1; ch <= a.nchannel(); ++ch)
            for (int ig = 0; ig <= a.ngmax(); ++ig) m = std::max(m, std::abs(a(ig, ch, jb)));
    return m;
}

// Against LRT_OVRKQ of the same pair with each atom as the displaced one:
// the whole states, the moved-basis terms (PHN_PLWKQ for the occupied
// bands, PHN_TEIPLW for all of them), and PWKJ = PWKA of the displaced atom.
TEST(PlaneWaveStates, WholeStatesAndMovedTermsAreTheKernelsBlochSums) {
    for (int iq : {1, 2}) {
        SCOPED_TRACE(iq);
        Fixture f(2);
        PairPlaneWaves pw;
        PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, iq, pw);
        const double scale = largest(pw.pwkt);
        ASSERT_GT(scale, 0.1);
        EXPECT_EQ(pw.pwkt.ngmax(), 50);
        for (int a = 1; a <= 2; ++a) {
            lrt_kernel::PlaneWaveImages img;
            lrt_kernel::LRT_OVRKQ(f.t, f.in, f.c, a, 1, 1, 1, iq, img);
            DisplacedPlaneWaves dw;
            PHN_TEIPLW(f.t, f.in, f.c, true, a, 1, 1, 1, iq, dw);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(pw.kvk[uz(i)], img.xk[uz(i)]);
                EXPECT_EQ(pw.kvkq[uz(i)], img.xkq[uz(i)]);
                EXPECT_EQ(dw.kvkq[uz(i)], img.xkq[uz(i)]);
            }
            for (int jb = 1; jb <= 2 * kBands; ++jb) {
                const int s = (jb - 1) % 2 + 1;
                for (int ig = 0; ig <= 50; ++ig) {
                    if (jb <= 2 * f.t.nb_filled[0]) {
                        EXPECT_NEAR(std::abs(pw.pwkt(ig, s, jb) - img.pwk(ig, s, jb)), 0.0, 1e-13 * scale);
                        EXPECT_NEAR(std::abs(pw.pwqt(ig, s, jb) - img.pwkq(ig, s, jb)), 0.0, 1e-13 * scale);
                        EXPECT_NEAR(std::abs(pw.pwkx(ig, a, s, jb) - img.dpwk(ig, s, jb)), 0.0, 1e-13 * scale);
                        EXPECT_NEAR(std::abs(pw.pwqx(ig, a, s, jb) - img.dpwkq(ig, s, jb)), 0.0, 1e-13 * scale);
                        EXPECT_NEAR(std::abs(dw.pwkj(ig, s, jb) - pw.pwka(ig, a, s, jb)), 0.0, 1e-13 * scale);
                    }
                    EXPECT_NEAR(std::abs(dw.pwk(ig, s, jb) - img.pwk(ig, s, jb)), 0.0, 1e-13 * scale);
                    EXPECT_NEAR(std::abs(dw.pwq(ig, s, jb) - img.pwkq(ig, s, jb)), 0.0, 1e-13 * scale);
                    EXPECT_NEAR(std::abs(dw.pwkd(ig, s, jb) - img.dpwk(ig, s, jb)), 0.0, 1e-13 * scale);
                    EXPECT_NEAR(std::abs(dw.pwqd(ig, s, jb) - img.dpwkq(ig, s, jb)), 0.0, 1e-13 * scale);
                }
            }
        }
    }
}

// Moving atom a by d changes the whole state by (exp(-2 pi i (p + G).d) - 1)
// times atom a's share: PWKA at k', and -PWKX, -PWQX when both sides hold
// the same coefficients.
TEST(PlaneWaveStates, AnAtomsShareIsWhatMovingTheAtomChanges) {
    const Vec3 d{0.013, -0.021, 0.008};
    for (int a = 1; a <= 2; ++a) {
        SCOPED_TRACE(a);
        Fixture f(1);
        f.c.vkq_basis = f.c.vk_basis;
        PairPlaneWaves pw, moved;
        PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, 2, pw);
        for (int i = 0; i < 3; ++i) f.in.tau[uz(a - 1)][uz(i)] += d[uz(i)];
        PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, 2, moved);
        const double scale = largest(pw.pwkt);
        double change = 0.0;
        for (int jb = 1; jb <= f.t.nb_filled[0]; ++jb)
            for (int ig = 0; ig <= 50; ++ig) {
                const Vec3 k{pw.kvk[0] + f.g[uz(ig)][0], pw.kvk[1] + f.g[uz(ig)][1], pw.kvk[2] + f.g[uz(ig)][2]};
                const Vec3 kq{pw.kvkq[0] + f.g[uz(ig)][0], pw.kvkq[1] + f.g[uz(ig)][1], pw.kvkq[2] + f.g[uz(ig)][2]};
                const cplx fk = std::polar(1.0, -2.0 * kPi * dot(k, d)) - 1.0;
                const cplx fkq = std::polar(1.0, -2.0 * kPi * dot(kq, d)) - 1.0;
                const cplx dk = moved.pwkt(ig, 1, jb) - pw.pwkt(ig, 1, jb);
                const cplx dkq = moved.pwqt(ig, 1, jb) - pw.pwqt(ig, 1, jb);
                change = std::max(change, std::abs(dk));
                EXPECT_NEAR(std::abs(dk - fk * pw.pwka(ig, a, 1, jb)), 0.0, 1e-12 * scale) << ig;
                EXPECT_NEAR(std::abs(dk + fk * pw.pwkx(ig, a, 1, jb)), 0.0, 1e-12 * scale) << ig;
                EXPECT_NEAR(std::abs(dkq + fkq * pw.pwqx(ig, a, 1, jb)), 0.0, 1e-12 * scale) << ig;
            }
        EXPECT_GT(change, 1e-2 * scale);
    }
}

// Two spins without spin-orbit coupling: only the component of each state's
// own spin is written, only for the occupied bands; other modes, the Taylor
// key off, or no plane waves leave everything alone.
TEST(PlaneWaveStates, OnlyOwnSpinOccupiedBandsAndTheDynamicalMatrixMode) {
    Fixture f(2);
    PairPlaneWaves pw;
    PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, 2, pw);
    const double mark = 7.0;
    for (auto* a : {&pw.pwka, &pw.pwkx, &pw.pwqx}) std::fill(a->v.begin(), a->v.end(), cplx(mark, 0.0));
    for (int jb = 1; jb <= pw.pwkt.njb(); ++jb)
        for (int ch = 1; ch <= 2; ++ch)
            for (int ig = 0; ig <= 50; ++ig) pw.pwkt(ig, ch, jb) = pw.pwqt(ig, ch, jb) = mark;
    const PairPlaneWaves before = pw;
    PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, 2, pw);
    for (int jb = 1; jb <= pw.pwkt.njb(); ++jb)
        for (int ch = 1; ch <= 2; ++ch) {
            const bool own = ch == (jb - 1) % 2 + 1;
            for (int ig = 0; ig <= 50; ++ig) {
                EXPECT_EQ(pw.pwkt(ig, ch, jb) == cplx(mark), !own);
                EXPECT_EQ(pw.pwka(ig, 2, ch, jb) == cplx(mark), !own);
            }
        }
    EXPECT_EQ(pw.pwkt.njb(), 4);  // NBFIL = 2 bands of two spins
    for (int mode : {1, 2, 3, 5}) {
        PairPlaneWaves p = before;
        f.t.runtask_state = mode;
        PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, 2, p);
        EXPECT_EQ(p.pwka.v, before.pwka.v);
    }
    f.t.runtask_state = 4;
    DisplacedPlaneWaves dw;
    PHN_TEIPLW(f.t, f.in, f.c, false, 1, 1, 1, 1, 2, dw);
    EXPECT_EQ(dw.pwk.njb(), 0);
    f.in.plane_waves = false;
    PairPlaneWaves p = before;
    PHN_PLWKQ(f.t, f.in, f.c, 1, 1, 1, 2, p);
    EXPECT_EQ(p.pwkx.v, before.pwkx.v);
}

}  // namespace
}  // namespace phonons
