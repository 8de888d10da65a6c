// The step-function product of the interstitial potential: its pair sum
// against the plain double loop, the table kept between calls and rebuilt
// when the plane waves or spheres change, and the refusal of an incomplete
// difference set.

#include "potential/completion.h"
#include "potential/step_at_differences.h"
#include "potential/step_product.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

namespace potential {
namespace {

// fcc, lattice constant 6.8 bohr, reciprocal vectors in units of 2π/PAR.
scfsetup::PlaneWaves fcc_waves(int divisions) {
    scfsetup::PlaneWaveInput pin;
    pin.nfftg = {divisions, divisions, divisions};
    pin.gbas = {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
    pin.par = 6.8;
    pin.strain = pin.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    engine::testing::CapturedOutput quiet;
    scfsetup::PlaneWaves pw = scfsetup::MAKEPLW(pin);
    scfsetup::PLW2MSH(pw);
    return pw;
}

// Two spheres off the inversion centre, so Θ is complex.
scfsetup::SphereSet two_spheres(double r1) {
    return {6.8, 6.8 * 6.8 * 6.8 / 4, {{0, 0, 0}, {0.2, 0.25, 0.3}}, {r1, 1.1}};
}

std::vector<cplx> random_potential(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cplx> v(n);
    for (cplx& x : v) x = cplx(u(gen), u(gen));
    return v;
}

// Σ_h Θ(K(h) − K(g)) v(h), h in order, Θ found through the difference
// box's own index: the table's Θ (checked against the direct form below), so
// the sums can be compared to the last bit.
std::vector<cplx> plain_sums(const scfsetup::PlaneWaves& pw, const scfsetup::SphereSet& s, const std::vector<cplx>& v,
                             std::size_t channels) {
    const std::vector<cplx> th = step_at_differences(pw, s);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    std::vector<cplx> out(np * channels);
    for (std::size_t g = 0; g < np; ++g)
        for (std::size_t c = 0; c < channels; ++c) {
            cplx sum{};
            for (std::size_t h = 0; h < np; ++h) {
                std::array<int, 3> d{};
                for (std::size_t k = 0; k < 3; ++k) d[k] = pw.KVEC[h][k] - pw.KVEC[g][k];
                sum += th[static_cast<std::size_t>(pw.INDG2[pw.diff_index(d)])] * v[h * channels + c];
            }
            out[g * channels + c] = sum;
        }
    return out;
}

TEST(StepProduct, EqualsThePlainPairSumToTheLastBitForEveryChannelCount) {
    const scfsetup::PlaneWaves pw = fcc_waves(12);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    ASSERT_GT(np, 200u);
    ASSERT_NE(np % 8, 0u);  // a short last group of rows
    const scfsetup::SphereSet s = two_spheres(1.3);
    const StepProduct table(pw, s);
    for (std::size_t channels : {1u, 2u, 4u}) {
        const std::vector<cplx> v = random_potential(np * channels, 7 + static_cast<unsigned>(channels));
        const std::vector<cplx> ref = plain_sums(pw, s, v, channels);
        for (StepProduct::Width width : {StepProduct::Width::widest, StepProduct::Width::two_rows}) {
            std::vector<cplx> out(np * channels);
            table.apply(v, channels, out, width);
            for (std::size_t k = 0; k < out.size(); ++k) {
                ASSERT_EQ(out[k].real(), ref[k].real()) << channels << " channels, entry " << k;
                ASSERT_EQ(out[k].imag(), ref[k].imag()) << channels << " channels, entry " << k;
            }
        }
    }
    // The physics: a constant potential v gives v Θ(−G), the interstitial
    // volume at G = 0.
    std::vector<cplx> v(np), out(np);
    v[0] = 0.4;
    table.apply(v, 1, out);
    for (std::size_t g : {std::size_t{0}, std::size_t{3}, np - 1}) {
        lattice::Vec3 minus = pw.GPLW[g];
        for (double& x : minus) x = -x;
        EXPECT_NEAR(std::abs(out[g] - 0.4 * scfsetup::LIB_PHASES(s, minus)), 0.0, 1e-12) << g;
    }
    EXPECT_NEAR(out[0].real(), 0.4 * (s.vcell - 4 * 3.141592653589793 / 3 * (1.3 * 1.3 * 1.3 + 1.1 * 1.1 * 1.1)), 1e-10);
}

TEST(StepProduct, CacheIsReusedForTheSameInputsAndRebuiltWhenTheyChange) {
    const scfsetup::PlaneWaves small = fcc_waves(8), large = fcc_waves(10);
    scfsetup::SphereSet s = two_spheres(1.3);
    StepProductCache cache;
    const auto sums = [&](const scfsetup::PlaneWaves& pw) {
        const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
        std::vector<cplx> out(np);
        cache.table_for(pw, s).apply(random_potential(np, 3), 1, out);
        return out;
    };
    const std::vector<cplx> first = sums(small);
    EXPECT_EQ(sums(small), first);
    EXPECT_EQ(cache.builds(), 1);
    // Another radius: a stale table would return the first sums.
    s.smt[0] = 1.2;
    const std::vector<cplx> shrunk = sums(small);
    EXPECT_EQ(cache.builds(), 2);
    EXPECT_NE(shrunk, first);
    EXPECT_EQ(shrunk, plain_sums(small, s, random_potential(small.NPLW + 1, 3), 1));
    // Another atom position, then another plane-wave set.
    s.tau[1][2] = 0.35;
    sums(small);
    EXPECT_EQ(cache.builds(), 3);
    const std::vector<cplx> wide = sums(large);
    EXPECT_EQ(cache.builds(), 4);
    EXPECT_EQ(wide, plain_sums(large, s, random_potential(large.NPLW + 1, 3), 1));
    // The same waves with one vector of the difference set moved, then a
    // zero of the other sign: both are other inputs.
    scfsetup::PlaneWaves moved = large;
    moved.G2PLW[5][1] += 0.25;
    const std::vector<cplx> shifted = sums(moved);
    EXPECT_EQ(cache.builds(), 5);
    EXPECT_EQ(shifted, plain_sums(moved, s, random_potential(moved.NPLW + 1, 3), 1));
    scfsetup::PlaneWaves signed_zero = large;
    for (lattice::Vec3& g : signed_zero.G2PLW)
        for (double& x : g)
            if (x == 0.0) x = -x;
    sums(signed_zero);
    EXPECT_EQ(cache.builds(), 6);
    sums(signed_zero);
    EXPECT_EQ(cache.builds(), 6);
}

// The table of a set made by PLW2MSH is kept on the set's number alone; a
// copy holds none and is compared in full, and a set made again, or changed
// in place with its number cleared, gets a new table.
TEST(StepProduct, MadeSetsAreKnownByTheirNumber) {
    scfsetup::PlaneWaves pw = fcc_waves(8);
    ASSERT_NE(pw.stamp.value, 0u);
    const scfsetup::PlaneWaves copy = pw;
    EXPECT_EQ(copy.stamp.value, 0u);
    scfsetup::PlaneWaves assigned = fcc_waves(10);
    assigned = pw;
    EXPECT_EQ(assigned.stamp.value, 0u);
    const scfsetup::SphereSet s = two_spheres(1.3);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    const std::vector<cplx> v = random_potential(np, 3);
    StepProductCache cache;
    const auto sums = [&](const scfsetup::PlaneWaves& w) {
        std::vector<cplx> out(np);
        cache.table_for(w, s).apply(v, 1, out);
        return out;
    };
    const std::vector<cplx> first = sums(pw);
    EXPECT_EQ(sums(pw), first);
    EXPECT_EQ(sums(copy), first);
    EXPECT_EQ(cache.builds(), 1);
    // The difference set made again from other waves: a new number.
    pw.GPLW[1][0] += 0.5;
    scfsetup::PLW2MSH(pw);
    const std::vector<cplx> remade = sums(pw);
    EXPECT_EQ(cache.builds(), 2);
    EXPECT_EQ(remade, plain_sums(pw, s, v, 1));
    EXPECT_NE(remade, first);
    // Changed in place with the number cleared.
    pw.G2PLW[3][2] -= 0.25;
    pw.stamp.value = 0;
    EXPECT_EQ(sums(pw), plain_sums(pw, s, v, 1));
    EXPECT_EQ(cache.builds(), 3);
}

// The diamond space group on an fcc plane-wave list: the 48 signed
// permutations, those that swap the two sites with the translation
// (1/4, 1/4, 1/4) (or, for `point_group_only`, the 24 without it, the group
// of a site).  image = R G, phase exp(2πi t·RG).
class DiamondImages final : public WaveImages {
public:
    explicit DiamondImages(const scfsetup::PlaneWaves& pw, bool point_group_only = false)
        : pw_(pw), np_(static_cast<std::size_t>(pw.NPLW + 1)) {
        std::map<std::array<long, 3>, int> index;
        for (std::size_t g = 0; g < np_; ++g) index[key(pw.GPLW[g])] = static_cast<int>(g);
        std::array<int, 3> perm{0, 1, 2};
        do {
            for (int signs = 0; signs < 8; ++signs) {
                const std::array<int, 3> sign{signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1};
                // R (1,1,1)/4 ≡ (1,1,1)/4 modulo the fcc lattice when the
                // product of the signs is 1 ((−1,−1,1)/4 differs by (1,1,0)/2).
                const bool swaps = sign[0] * sign[1] * sign[2] < 0;
                if (swaps && point_group_only) continue;
                translated_.push_back(swaps);
                for (std::size_t g = 0; g < np_; ++g) {
                    lattice::Vec3 r{};
                    for (std::size_t k = 0; k < 3; ++k) r[k] = sign[k] * pw.GPLW[g][static_cast<std::size_t>(perm[k])];
                    const auto found = index.find(key(r));
                    image_.push_back(found == index.end() ? -1 : found->second);
                    const double arg = swaps ? 2 * 3.141592653589793 * (r[0] + r[1] + r[2]) / 4 : 0.0;
                    phase_.push_back(cplx(std::cos(arg), std::sin(arg)));
                }
            }
        } while (std::next_permutation(perm.begin(), perm.end()));
    }
    int operations() const override { return static_cast<int>(translated_.size()); }
    int image(int g, int op) const override { return image_[at(g, op)]; }
    cplx phase(int g, int op) const override { return phase_[at(g, op)]; }
    bool made_for(const scfsetup::PlaneWaves& pw) const override { return &pw == &pw_; }
    bool translated(int op) const { return translated_[static_cast<std::size_t>(op - 1)]; }

    // The average of v over the operations (those without translation
    // alone when `subgroup`), channel by channel.
    std::vector<cplx> symmetrised(const std::vector<cplx>& v, std::size_t channels, bool subgroup = false) const {
        std::vector<cplx> out(v.size());
        int count = 0;
        for (int op = 1; op <= operations(); ++op) {
            if (subgroup && translated(op)) continue;
            ++count;
            for (std::size_t g = 0; g < np_; ++g)
                for (std::size_t c = 0; c < channels; ++c)
                    out[g * channels + c] += phase(static_cast<int>(g), op) *
                                             v[static_cast<std::size_t>(image(static_cast<int>(g), op)) * channels + c];
        }
        for (cplx& x : out) x /= count;
        return out;
    }

private:
    static std::array<long, 3> key(const lattice::Vec3& v) {
        return {std::lround(v[0] * 1e6), std::lround(v[1] * 1e6), std::lround(v[2] * 1e6)};
    }
    std::size_t at(int g, int op) const { return static_cast<std::size_t>(op - 1) * np_ + static_cast<std::size_t>(g); }
    const scfsetup::PlaneWaves& pw_;
    std::size_t np_;
    std::vector<bool> translated_;
    std::vector<int> image_;
    std::vector<cplx> phase_;
};

double largest(const std::vector<cplx>& v) {
    double m = 0.0;
    for (const cplx& x : v) m = std::max(m, std::abs(x));
    return m;
}

TEST(StepProduct, StarsOfTheGroupGiveThePairSumForASymmetricPotentialAndFallBackOtherwise) {
    const scfsetup::PlaneWaves pw = fcc_waves(12);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    const DiamondImages group(pw);
    ASSERT_EQ(group.operations(), 48);
    const double a = 6.8;
    const scfsetup::SphereSet diamond{a, a * a * a / 4, {{0, 0, 0}, {0.25, 0.25, 0.25}}, {1.2, 1.2}};
    const StepProduct table(pw, diamond);
    for (std::size_t channels : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const std::vector<cplx> raw = random_potential(np * channels, 11 + static_cast<unsigned>(channels));
        const std::vector<cplx> v = group.symmetrised(raw, channels);
        const std::vector<cplx> ref = plain_sums(pw, diamond, v, channels);
        std::vector<cplx> out(np * channels);
        ASSERT_TRUE(table.apply_by_stars(v, channels, out, group));
        EXPECT_TRUE(table.stars_weighed());
        const double scale = largest(ref);
        for (std::size_t k = 0; k < out.size(); ++k) ASSERT_LE(std::abs(out[k] - ref[k]), 1e-13 * scale) << "entry " << k;
        // Inputs the stars must not serve: the full sum, to the bit.
        struct Case {
            const char* what;
            std::vector<cplx> v;
            scfsetup::SphereSet spheres;
        };
        scfsetup::SphereSet unequal = diamond;
        unequal.smt[1] = 1.1;
        const std::vector<Case> cases{
            {"no symmetry", raw, diamond},
            {"the symmetry of a subgroup only", group.symmetrised(raw, channels, true), diamond},
            {"spheres off the symmetry", v, unequal},
        };
        for (const Case& c : cases) {
            const StepProduct own(pw, c.spheres);
            std::vector<cplx> full(np * channels), starred(np * channels);
            own.apply(c.v, channels, full);
            EXPECT_FALSE(own.apply_by_stars(c.v, channels, starred, group)) << c.what;
            EXPECT_EQ(starred, full) << c.what;
        }
        // The same table with other images: their own stars, not those of
        // the images before (which the subgroup's potential does not keep).
        const DiamondImages site_group(pw, true);
        ASSERT_EQ(site_group.operations(), 24);
        const std::vector<cplx> w = site_group.symmetrised(raw, channels);
        const std::vector<cplx> wref = plain_sums(pw, diamond, w, channels);
        ASSERT_TRUE(table.apply_by_stars(w, channels, out, site_group));
        for (std::size_t k = 0; k < out.size(); ++k) ASSERT_LE(std::abs(out[k] - wref[k]), 1e-13 * largest(wref)) << "entry " << k;
        ASSERT_TRUE(table.apply_by_stars(v, channels, out, group));
    }
}

// The step function at the differences, factorised (a radial factor per
// radius, a phase per component) against the direct form: cubic and skewed
// strained cells, equal and unequal radii; a vector moved off its triple and
// a list without a unit triple take the direct form itself.
TEST(StepProduct, TheFactorisedStepFunctionIsTheDirectOneToRounding) {
    scfsetup::PlaneWaveInput skew;
    skew.nfftg = {10, 12, 9};
    skew.gbas = {{{1.0, -0.3, 0.1}, {0.2, 0.9, -0.25}, {-0.15, 0.1, 0.7}}};
    skew.par = 7.3;
    skew.strain = {{{1.01, 0.02, 0.0}, {0.0, 0.99, 0.015}, {0.01, 0.0, 1.0}}};
    {
        const auto& m = skew.strain;
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const auto at = [&](int r, int c) { return m[static_cast<std::size_t>(r % 3)][static_cast<std::size_t>(c % 3)]; };
                skew.strain_inv[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                    (at(i + 1, j + 1) * at(i + 2, j + 2) - at(i + 1, j + 2) * at(i + 2, j + 1)) / det;
            }
    }
    scfsetup::PlaneWaves skewed;
    {
        engine::testing::CapturedOutput quiet;
        skewed = scfsetup::MAKEPLW(skew);
        scfsetup::PLW2MSH(skewed);
    }
    const double a = 7.3;
    const scfsetup::SphereSet three{a, 0.8 * a * a * a, {{0, 0, 0}, {0.31, 0.12, 0.47}, {-0.2, 0.4, 0.05}}, {1.4, 1.1, 1.4}};
    struct Case {
        const char* what;
        scfsetup::PlaneWaves pw;
        scfsetup::SphereSet s;
    } cases[] = {{"fcc, two radii", fcc_waves(16), two_spheres(1.3)},
                 {"skewed and strained, three spheres", skewed, three}};
    for (const Case& c : cases) {
        const std::vector<cplx> direct = scfsetup::MAKEPLW_WINT(c.s, c.pw.G2PLW);
        const std::vector<cplx> fast = step_at_differences(c.pw, c.s);
        ASSERT_EQ(fast.size(), direct.size()) << c.what;
        double worst = 0.0;
        for (std::size_t k = 0; k < fast.size(); ++k) worst = std::max(worst, std::abs(fast[k] - direct[k]));
        EXPECT_LT(worst, 1e-13 * std::abs(direct[0])) << c.what;
        EXPECT_NE(fast, direct) << c.what;  // the factorised route was taken
    }
    scfsetup::PlaneWaves moved = fcc_waves(12);
    moved.G2PLW[7][2] += 0.125;
    const scfsetup::SphereSet s = two_spheres(1.3);
    EXPECT_EQ(step_at_differences(moved, s)[7], scfsetup::LIB_PHASES(s, moved.G2PLW[7]));
    scfsetup::PlaneWaves no_unit = fcc_waves(12);
    no_unit.INDG[no_unit.box_index({0, 1, 0})] = -1;
    EXPECT_EQ(step_at_differences(no_unit, s), scfsetup::MAKEPLW_WINT(s, no_unit.G2PLW));
}

TEST(StepProduct, MissingDifferenceStopsBeforeAnySum) {
    scfsetup::PlaneWaves pw = fcc_waves(8);
    // The difference K(last) − K(0) taken out of the set.
    pw.INDG2[pw.diff_index(pw.KVEC[static_cast<std::size_t>(pw.NPLW)])] = -1;
    engine::testing::CapturedOutput quiet;
    EXPECT_THROW(StepProduct(pw, two_spheres(1.3)), engine::RunStop);
}

// Any single pair's difference taken out of the set, or pointing past Θ's
// entries, stops the build: differences of either sign, the zero difference,
// pairs deep inside the list and at its ends.
TEST(StepProduct, EveryPairsDifferenceIsCheckedWhereverItIsMissing) {
    const scfsetup::PlaneWaves intact = fcc_waves(8);
    const std::size_t last = static_cast<std::size_t>(intact.NPLW);
    const std::size_t mid = last / 2, other = last / 3 + 1;
    const int entries = static_cast<int>(scfsetup::MAKEPLW_WINT(two_spheres(1.3), intact.G2PLW).size());
    struct Case {
        std::size_t g, h;
        bool past_the_end;  // the entry points beyond Θ instead of nowhere
    };
    for (const Case& c : {Case{0, last, false}, Case{last, 0, false}, Case{mid, mid, false}, Case{mid, other, false},
                          Case{other, mid, true}, Case{1, last - 1, true}}) {
        scfsetup::PlaneWaves pw = intact;
        std::array<int, 3> d{};
        for (std::size_t k = 0; k < 3; ++k) d[k] = pw.KVEC[c.h][k] - pw.KVEC[c.g][k];
        pw.INDG2[pw.diff_index(d)] = c.past_the_end ? entries : -1;
        engine::testing::CapturedOutput quiet;
        EXPECT_THROW(StepProduct(pw, two_spheres(1.3)), engine::RunStop) << "pair " << c.g << ", " << c.h;
    }
    EXPECT_NO_THROW(StepProduct(intact, two_spheres(1.3)));
}

// Images of the identity alone: every wave its own star.  The star weights
// would be the whole pair table, larger than Θ's box, so the stars sum over
// the waves and still give the pair sum.
class IdentityImages final : public WaveImages {
public:
    explicit IdentityImages(const scfsetup::PlaneWaves& pw) : pw_(pw) {}
    int operations() const override { return 1; }
    int image(int g, int) const override { return g; }
    cplx phase(int, int) const override { return cplx(1.0, 0.0); }
    bool made_for(const scfsetup::PlaneWaves& pw) const override { return &pw == &pw_; }

private:
    const scfsetup::PlaneWaves& pw_;
};

TEST(StepProduct, StarsTooManyToWeighAreSummedOverTheWaves) {
    const scfsetup::PlaneWaves pw = fcc_waves(12);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    ASSERT_GT(np * np, pw.INDG2.size());
    const IdentityImages identity(pw);
    const scfsetup::SphereSet s = two_spheres(1.3);
    const StepProduct table(pw, s);
    const std::vector<cplx> v = random_potential(np * 2, 5);
    const std::vector<cplx> ref = plain_sums(pw, s, v, 2);
    std::vector<cplx> out(np * 2);
    ASSERT_TRUE(table.apply_by_stars(v, 2, out, identity));
    EXPECT_FALSE(table.stars_weighed());
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_LE(std::abs(out[k] - ref[k]), 1e-13 * largest(ref)) << "entry " << k;
}

// The Fourier box gives the pair sums to rounding for complex Θ and every
// channel count, and the route chooser takes the box where the pair sums
// cost more (large sets), the pair sums or the stars otherwise, always with
// the pair sums' values.
TEST(StepProduct, TheFourierBoxGivesThePairSumsAndTheChooserTakesTheCheaperRoute) {
    struct Case {
        int divisions;
        bool symmetric;  // diamond spheres and images, else two spheres without
        StepProduct::Route route;
    } cases[] = {{8, false, StepProduct::Route::pair_sums},
                 {16, false, StepProduct::Route::mesh},
                 {12, true, StepProduct::Route::star_weights}};
    for (const Case& c : cases) {
        SCOPED_TRACE("divisions " + std::to_string(c.divisions));
        const scfsetup::PlaneWaves pw = fcc_waves(c.divisions);
        const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
        const double a = 6.8;
        const scfsetup::SphereSet s = c.symmetric ? scfsetup::SphereSet{a, a * a * a / 4, {{0, 0, 0}, {0.25, 0.25, 0.25}}, {1.2, 1.2}}
                                                  : two_spheres(1.3);
        const DiamondImages group(pw);
        const StepProduct table(pw, s);
        for (std::size_t channels : {1u, 2u, 4u}) {
            std::vector<cplx> v = random_potential(np * channels, 23 + static_cast<unsigned>(channels));
            if (c.symmetric) v = group.symmetrised(v, channels);
            const std::vector<cplx> ref = plain_sums(pw, s, v, channels);
            const double scale = largest(ref);
            std::vector<cplx> mesh(np * channels), chosen(np * channels);
            table.apply_on_mesh(v, channels, mesh);
            EXPECT_EQ(table.multiply(v, channels, chosen, c.symmetric ? &group : nullptr), c.route);
            for (std::size_t k = 0; k < mesh.size(); ++k) {
                ASSERT_LE(std::abs(mesh[k] - ref[k]), 1e-13 * scale) << channels << " channels, entry " << k;
                ASSERT_LE(std::abs(chosen[k] - ref[k]), 1e-13 * scale) << channels << " channels, entry " << k;
            }
        }
    }
}

}  // namespace
}  // namespace potential
