// The envelope parts of the band states on the plane waves.  The main
// check is physical: the state the rotated coefficients describe is
// psi'(r) = psi(M (r - t)), so its plane-wave coefficient at p' must be
// that of the unrotated state at M p' times exp(-2 pi i p'.t), the plane
// waves matched by their coordinates.  The phonon terms are checked
// against the ordinary expansion of the displaced atom's coefficients.

#include "lrt_kernel/plane_wave_images.h"

#include "diamond.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace lrt_kernel {
namespace {

// Runs LRT_OVRKQ on a two-atom diamond crystal with three random bands and compares the plane-wave
// tables it fills with those of a second run or with values worked out in the test; no stored
// numbers are used. Fixture holds the inputs, and a test changes a field or two of it before the
// next call, which then works from the changed values. The random coefficients are packed as a
// pair, one table for k and one for k + q, before they go in. Tolerances are mostly relative to
// the largest coefficient of a reference run.
constexpr double kAlat = 6.7;

// The inputs point at this object's own env, so a later edit of env is seen by the next call. A
// copied Fixture would still point at the env it was copied from, so the tests construct a new one
// for a variant.
struct Fixture {
    Diamond d;
    std::vector<Vec3> g;  // the reciprocal lattice of fcc, |G|^2 <= 12, by length
    std::vector<double> gplw;
    numkernels::EnvelopeSetup env;
    CoefficientTables t;
    PlaneWaveImageInputs in;

    Fixture() {
        for (int n1 = -4; n1 <= 4; ++n1)
            for (int n2 = -4; n2 <= 4; ++n2)
                for (int n3 = -4; n3 <= 4; ++n3) {
                    // The components share one parity, and two of them add up to twice one n (v[1]
                    // + v[2] = 2 n1). With |G|^2 <= 12 that sum stays below 4.9, so |n| is at most
                    // 2 and the range to 4 misses no vector.
                    const Vec3 v{double(-n1 + n2 + n3), double(n1 - n2 + n3), double(n1 + n2 - n3)};
                    if (dot(v, v) <= 12.0) g.push_back(v);
                }
        // After the sort index 0 is G = 0, 1 to 8 have |G|^2 = 3 and 9 to 14 have |G|^2 = 4. The
        // stable sort keeps equal lengths in loop order, so a cut-off given as an index takes the
        // same vectors in every run.
        std::stable_sort(g.begin(), g.end(), [](const Vec3& x, const Vec3& y) { return dot(x, x) < dot(y, y); });
        for (const Vec3& v : g) gplw.insert(gplw.end(), v.begin(), v.end());
        env.alat = kAlat;
        env.volume = kAlat * kAlat * kAlat / 4.0;
        env.gplw = gplw;
        // This is the last index, not the number of vectors: the shells hold 1 + 8 + 6 + 12 + 24 +
        // 8 = 59 vectors, so it is 58 and loops over plane waves run from 0 to it inclusive.
        env.count_hankel = static_cast<int>(g.size()) - 1;
        env.count_interstitial = env.count_hankel;
        env.lmax_bound = 2;
        env.nsort_bound = 1;
        env.nkappa_bound = 1;
        env.sort_lmax = {2};
        env.sort_radius = {1.4};
        env.panel_nkappa = {1};
        env.energy = {cplx(-0.4, 0.0)};
        // One channel for each l = 0, 1, 2, so index 2 is the d channel that the cut-off test
        // shortens.
        env.channels.assign(3, numkernels::HankelChannel{true, 1.2, env.count_hankel});

        t.limits.nspin = 1;
        t.limits.norbs = 1;
        t.limits.nkap = 1;
        t.limits.lmaxb = {2, 2};
        t.limits.lmaxt = {2, 2};
        t.limits.basis_code = [](int, int, int) { return 1; };
        t.nkpt = {1};
        t.nb_total = {3};
        t.nb_h = {0};
        // With this and nb_filled both at 2, the window of the matrix-element tasks is band 2
        // alone out of three bands.
        t.nb_empty = {2};
        t.nb_filled = {2};
        t.kpt = {{{0.21, -0.13, 0.37}}};
        t.star_op = {1};
        for (int e = 1; e <= d.group.NGRP; ++e) t.ops.push_back(image_operation(d.group, d.rot, e));

        in.envelopes = &env;
        in.tau = {d.site(1), d.site(2)};
        in.atom_sort = {1, 1};
        // The second vector is the one expected in xkq when the last integer passed to LRT_OVRKQ
        // is 2. Its components are exact in binary.
        in.qvec = {{0.0, 0.0, 0.0}, {0.25, -0.5, 0.125}};
        in.basis_code = [](int, int, int, int) { return 1; };
    }
    // Returns the index of v in the list, or -1 when it is absent, so a caller must check before
    // indexing. Distinct vectors differ by at least 2 in summed components, so the 1e-9 margin
    // absorbs rounding without confusing neighbours.
    int find(const Vec3& v) const {
        for (std::size_t i = 0; i < g.size(); ++i)
            if (std::abs(g[i][0] - v[0]) + std::abs(g[i][1] - v[1]) + std::abs(g[i][2] - v[2]) < 1e-9)
                return static_cast<int>(i);
        return -1;
    }
};

// The same seed gives the same table, and lm runs from 1 to 9, that is l up to 2, for both atoms.
SphereCoefficients random_basis(unsigned seed, int njb = 3) {
    SphereCoefficients c(9, 2, 1, 1, njb);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int jb = 1; jb <= njb; ++jb)
        for (int a = 1; a <= 2; ++a)
            for (int lm = 1; lm <= 9; ++lm) c(lm, a, 1, 1, jb) = cplx(u(gen), u(gen));
    return c;
}

CoefficientPair pair_of(const SphereCoefficients& k, const SphereCoefficients& kq) {
    CoefficientPair p;
    p.vk_basis = k;
    p.vkq_basis = kq;
    return p;
}

// A table that was never filled has ngmax -1 and gives 0 here, which the callers' check for a
// scale above 0.1 then rejects.
double largest(const PlaneWaveCoefficients& a) {
    double m = 0.0;
    for (int jb = 1; jb <= a.njb(); ++jb)
        for (int ig = 0; ig <= a.ngmax(); ++ig) m = std::max(m, std::abs(a(ig, 1, jb)));
    return m;
}

TEST(PlaneWaveImages, RotatedCoefficientsGiveTheRotatedStateOnThePlaneWaves) {
    Fixture f;
    const SphereCoefficients c = random_basis(3);
    const Vec3 k = f.t.kpt[0][0];
    PlaneWaveImages ref;
    LRT_OVRKQ(f.t, f.in, pair_of(c, c), 0, 1, 1, 1, 1, ref);
    // The loop below subtracts k itself to find a plane wave's index in ref, which is right only
    // if ref was expanded about k and not about a shifted image. Here |k|^2 is about 0.198, so k
    // is already the shortest.
    ASSERT_NEAR(std::abs(ref.xk[0] - k[0]) + std::abs(ref.xk[1] - k[1]) + std::abs(ref.xk[2] - k[2]), 0.0, 1e-15);
    const double scale = largest(ref.pwk);
    ASSERT_GT(scale, 0.1);
    SphereCoefficients wave(16, 2, 1, 1, 3);
    int matched = 0;
    for (int e = 1; e <= f.d.group.NGRP; ++e) {
        SphereCoefficients rb(9, 2, 1, 1, 3), rw(16, 2, 1, 1, 3);
        rotate_sphere_coefficients(f.t.limits, f.t.ops[uz(e - 1)], k, 1, 3, c, wave, rb, rw);
        // The expansion must use the operation that rotated rb; with another one the star point
        // and the phases would belong to a different image.
        f.t.star_op = {e};
        PlaneWaveImages img;
        LRT_OVRKQ(f.t, f.in, pair_of(rb, rb), 0, 1, 1, 1, 1, img);
        const auto tg = f.d.group.taugrp(e);
        for (int ig = 0; ig <= img.pwk.ngmax(); ++ig) {
            const Vec3 pp{img.xk[0] + f.g[uz(ig)][0], img.xk[1] + f.g[uz(ig)][1], img.xk[2] + f.g[uz(ig)][2]};
            Vec3 p{};
            kernels::LIB_ROTVEC(pp[0], pp[1], pp[2], p[0], p[1], p[2], f.d.rot.u(f.d.group.irgrp(e)).subspan(1, 9), 1);
            // Plane wave ig of the image has its partner at G = M p' - k, generally under another
            // index of the unrotated table.
            const int i0 = f.find({p[0] - k[0], p[1] - k[1], p[2] - k[2]});
            if (i0 < 0) continue;
            ++matched;
            const cplx ph = std::polar(1.0, -2.0 * kPi * dot(pp, {tg[0], tg[1], tg[2]}));
            for (int jb = 1; jb <= 3; ++jb)
                EXPECT_NEAR(std::abs(img.pwk(ig, 1, jb) - ref.pwk(i0, 1, jb) * ph), 0.0, 1e-12 * scale)
                    << "element " << e << " plane wave " << ig;
        }
    }
    // Keeps the skip above from emptying the test: of 48 * 59 = 2832 possible pairs more than 1920
    // must have been compared.
    EXPECT_GT(matched, 48 * 40);
}

TEST(PlaneWaveImages, PhononTermsAreTheDisplacedAtomsExpansionWithAMinusSign) {
    const SphereCoefficients ck = random_basis(5), ckq = random_basis(6);
    // Only atom 2's coefficients of one side, as an ordinary pair.
    auto atom2 = [](const SphereCoefficients& c) {
        SphereCoefficients m(9, 2, 1, 1, 3);
        for (int jb = 1; jb <= 3; ++jb)
            for (int lm = 1; lm <= 9; ++lm) m(lm, 2, 1, 1, jb) = c(lm, 2, 1, 1, jb);
        return m;
    };
    struct Case {
        int scheme, task;
        bool moving;
    };
    for (const Case cs : {Case{2, 1, true}, Case{2, 3, true}, Case{2, 2, false}, Case{1, 1, false}, Case{3, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "scheme " << cs.scheme << " task " << cs.task);
        Fixture f;
        f.t.star_op = {17};
        f.t.runtask_state = cs.task;
        f.in.lrt_scheme = cs.scheme;
        PlaneWaveImages img;
        img.dpwk = img.dpwkq = PlaneWaveCoefficients(f.env.count_hankel, 1, 3);
        // The tables start with a value no case expects, so the cases without a moving atom pass
        // only if the routine writes zeros over it.
        for (int jb = 1; jb <= 3; ++jb)
            for (int ig = 0; ig <= f.env.count_hankel; ++ig) img.dpwk(ig, 1, jb) = img.dpwkq(ig, 1, jb) = cplx(7.0, 7.0);
        img.pwk = img.pwkq = img.dpwk;
        LRT_OVRKQ(f.t, f.in, pair_of(ck, ckq), 2, 1, 1, 1, 2, img);
        f.in.lrt_scheme = 1;
        PlaneWaveImages a, b;
        // The two sides are crossed: the term at k is expanded from the k + q coefficients, and
        // the term at k + q from the k coefficients. That is why a takes ckq and is read through
        // pwk, while b takes ck and is read through pwkq.
        LRT_OVRKQ(f.t, f.in, pair_of(atom2(ckq), atom2(ckq)), 2, 1, 1, 1, 2, a);
        LRT_OVRKQ(f.t, f.in, pair_of(atom2(ck), atom2(ck)), 2, 1, 1, 1, 2, b);
        const double scale = largest(a.pwk);
        ASSERT_GT(scale, 0.1);
        for (int jb = 1; jb <= 3; ++jb)
            for (int ig = 0; ig <= f.env.count_hankel; ++ig) {
                const cplx wk = cs.moving ? -a.pwk(ig, 1, jb) : cplx{};
                const cplx wkq = cs.moving ? -b.pwkq(ig, 1, jb) : cplx{};
                EXPECT_NEAR(std::abs(img.dpwk(ig, 1, jb) - wk), 0.0, 1e-13 * scale) << ig;
                EXPECT_NEAR(std::abs(img.dpwkq(ig, 1, jb) - wkq), 0.0, 1e-13 * scale) << ig;
            }
    }
}

TEST(PlaneWaveImages, CutOffsBasisBitsBandWindowAndNoPlaneWaves) {
    const SphereCoefficients c = random_basis(9);
    auto without = [&](auto drop) {
        SphereCoefficients m = c;
        for (int jb = 1; jb <= 3; ++jb)
            for (int a = 1; a <= 2; ++a)
                for (int lm = 1; lm <= 9; ++lm)
                    if (drop(lm, a)) m(lm, a, 1, 1, jb) = 0.0;
        return m;
    };
    auto run = [](Fixture& f, const SphereCoefficients& k) {
        PlaneWaveImages img;
        LRT_OVRKQ(f.t, f.in, pair_of(k, k), 0, 1, 1, 1, 2, img);
        return img;
    };
    Fixture f;
    const PlaneWaveImages full = run(f, c);
    // Harmonics of one l occupy lm = l*l + 1 to (l + 1)^2, so lm >= 5 is the d part here and 2 to
    // 4 is the p part used further down.
    const PlaneWaveImages no_d = run(f, without([](int lm, int) { return lm >= 5; }));
    const int ngmax = f.env.count_hankel;

    // The d channel's own cut-off ends its contribution; below it, nothing changes.
    {
        Fixture cut;
        // Index 10 lies inside the |G|^2 = 4 shell, so the cut must go by index and not by length:
        // plane wave 10 keeps its d part and 11 loses it.
        cut.env.channels[2].count = 10;
        const PlaneWaveImages img = run(cut, c);
        for (int ig = 0; ig <= ngmax; ++ig) {
            EXPECT_EQ(img.pwk(ig, 1, 2), (ig <= 10 ? full : no_d).pwk(ig, 1, 2)) << ig;
            EXPECT_EQ(img.pwkq(ig, 1, 2), (ig <= 10 ? full : no_d).pwkq(ig, 1, 2)) << ig;
        }
        // So does the interstitial cut-off, for every channel: only 0..12 are written.
        Fixture inter;
        inter.env.count_interstitial = 12;
        const PlaneWaveImages img2 = run(inter, c);
        EXPECT_EQ(img2.pwk.ngmax(), 12);
        // A shorter plane-wave list changes the BLAS blocking, so the last bits may differ.
        const double scale = largest(full.pwk);
        for (int ig = 0; ig <= 12; ++ig)
            EXPECT_NEAR(std::abs(img2.pwk(ig, 1, 3) - full.pwk(ig, 1, 3)), 0.0, 1e-14 * scale) << ig;
    }
    // An orbital outside the basis (p of atom 1) contributes nothing.
    {
        Fixture nb;
        // Only code 1 counts as in the basis; code 2 must act as if the coefficients were zero,
        // which is how the reference is made.
        nb.in.basis_code = [](int l, int atom, int, int) { return l == 1 && atom == 1 ? 2 : 1; };
        const PlaneWaveImages img = run(nb, c);
        const PlaneWaveImages ref = run(f, without([](int lm, int a) { return a == 1 && lm >= 2 && lm <= 4; }));
        for (int ig = 0; ig <= ngmax; ++ig) EXPECT_EQ(img.pwk(ig, 1, 1), ref.pwk(ig, 1, 1));
    }
    // The matrix-element tasks write the window bands only (band 2 here).
    {
        Fixture w;
        w.t.runtask_state = 5;
        PlaneWaveImages img;
        // The table is given its full size beforehand so that the marks in bands 1 and 3 can
        // survive the call.
        img.pwk = PlaneWaveCoefficients(ngmax, 1, 3);
        img.pwk(0, 1, 1) = img.pwk(0, 1, 3) = cplx(5.0, 5.0);
        LRT_OVRKQ(w.t, w.in, pair_of(c, c), 0, 1, 1, 1, 2, img);
        EXPECT_EQ(img.pwk(0, 1, 1), cplx(5.0, 5.0));
        EXPECT_EQ(img.pwk(0, 1, 3), cplx(5.0, 5.0));
        for (int ig = 0; ig <= ngmax; ++ig) EXPECT_EQ(img.pwk(ig, 1, 2), full.pwk(ig, 1, 2));
    }
    // Without plane waves nothing is touched.
    {
        Fixture none;
        none.in.plane_waves = false;
        PlaneWaveImages img;
        img.xk = img.xkq = {3.0, 3.0, 3.0};
        LRT_OVRKQ(none.t, none.in, pair_of(c, c), 0, 1, 1, 1, 2, img);
        EXPECT_EQ(img.xk, (Vec3{3.0, 3.0, 3.0}));
        EXPECT_EQ(img.xkq, (Vec3{3.0, 3.0, 3.0}));
        EXPECT_EQ(img.pwk.ngmax(), -1);
    }
}

TEST(PlaneWaveImages, TheStarPointIsItsShortestImageAndKPlusQIsNotReduced) {
    struct Case {
        Vec3 k;
        int element;
    };
    // (1.2, 0.3, 0.1) lies beyond the square face; X = (1, 0, 0) is as far
    // from -X, so it stays as it is.
    for (const Case cs : {Case{{1.2, 0.3, 0.1}, 1}, Case{{1.2, 0.3, 0.1}, 14}, Case{{0.9, 0.8, 0.1}, 37},
                          Case{{1.0, 0.0, 0.0}, 1}}) {
        SCOPED_TRACE(testing::Message() << "element " << cs.element);
        Fixture f;
        f.t.kpt = {{cs.k}};
        f.t.star_op = {cs.element};
        PlaneWaveImages img;
        const SphereCoefficients c = random_basis(1);
        LRT_OVRKQ(f.t, f.in, pair_of(c, c), 0, 1, 1, 1, 2, img);
        const Vec3 kr = f.d.inverse_rotation(cs.element, cs.k);
        // Whatever image is chosen must differ from the rotated k by a reciprocal lattice vector.
        // For (1.2, 0.3, 0.1) and element 1 it is (-2, 0, 0), giving (-0.8, 0.3, 0.1) and |k|^2
        // falling from 1.54 to 0.74.
        const int shift = f.find({img.xk[0] - kr[0], img.xk[1] - kr[1], img.xk[2] - kr[2]});
        EXPECT_GE(shift, 0);
        double shortest = dot(kr, kr);
        for (const Vec3& v : f.g) {
            const Vec3 x{kr[0] + v[0], kr[1] + v[1], kr[2] + v[2]};
            shortest = std::min(shortest, dot(x, x));
        }
        // Lengths are compared, not vectors, since a point on the zone boundary has several
        // equally short images.
        EXPECT_NEAR(dot(img.xk, img.xk), shortest, 1e-12);
        if (cs.element == 1 && cs.k[0] == 1.0) {
            EXPECT_EQ(img.xk, cs.k);
        }
        const Vec3& q = f.in.qvec[1];
        EXPECT_EQ(img.xkq, (Vec3{img.xk[0] + q[0], img.xk[1] + q[1], img.xk[2] + q[2]}));
    }
}

}  // namespace
}  // namespace lrt_kernel
