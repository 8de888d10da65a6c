#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "lattice/sites.h"
#include "lattice_fixture.h"

namespace {

using namespace lattice;
using lattice::fixture::bcc;
using lattice::fixture::fcc;
using lattice::fixture::sc;

const Vec3 origin{0, 0, 0};

// Sizes of the neighbour shells (zero vector excluded), in order of length.
std::vector<int> shells(const SiteList& list, int count) {
    std::vector<int> sizes;
    double last = 0.0;
    for (std::size_t i = 1; i < list.sites.size(); ++i) {
        const double len = norm(list.sites[i]);
        if (sizes.empty() || len - last > 1e-8) {
            if (static_cast<int>(sizes.size()) == count) break;
            sizes.push_back(0);
            last = len;
        }
        ++sizes.back();
    }
    return sizes;
}

TEST(Sitegen, NeighbourShellsOfCubicLattices) {
    // Textbook shell sizes of fcc and bcc; the radius takes in whole shells.
    EXPECT_EQ(shells(SITEGEN(1.8, fcc(), {&origin, 1}), 6), (std::vector<int>{12, 6, 24, 12, 24, 8}));
    EXPECT_EQ(shells(SITEGEN(1.8, bcc(), {&origin, 1}), 5), (std::vector<int>{8, 6, 12, 24, 8}));
    EXPECT_EQ(shells(SITEGEN(2.1, sc(), {&origin, 1}), 4), (std::vector<int>{6, 12, 8, 6}));
}

TEST(Sitegen, SortedAscendingWithZeroFirstAndOrderOfEqualLengthsFixed) {
    const SiteList list = SITEGEN(1.01, sc(), {&origin, 1});
    ASSERT_EQ(list.last(), 6);
    EXPECT_EQ(norm(list.sites[0]), 0.0);
    // Generation order (i1 outer, i3 inner) is (-1,0,0) (0,-1,0) (0,0,-1)
    // (0,0,0) (0,0,1) (0,1,0) (1,0,0); the exchange sort only swaps the zero
    // vector with the first entry, so the neighbours keep this order.
    const std::vector<Vec3> expected = {{0, -1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    std::vector<Vec3> got(list.sites.begin() + 1, list.sites.end());
    EXPECT_EQ(got, expected);
}

TEST(Sitegen, CentresAreReducedAndNumbered) {
    // A centre on a lattice point reduces to the origin; a centre outside the
    // cell to its short image; ISITE names the centre.
    const std::vector<Vec3> centres = {{2, -1, 3}, {0.5, 0.5, 0.5}};
    const SiteList list = SITEGEN(0.9, sc(), centres);
    ASSERT_GE(list.last(), 0);
    EXPECT_EQ(list.sites[0], origin);
    EXPECT_EQ(list.isite[0], 1);
    int second = 0;
    for (std::size_t i = 0; i < list.sites.size(); ++i)
        if (list.isite[i] == 2) {
            ++second;
            EXPECT_NEAR(norm(list.sites[i]), std::sqrt(0.75), 1e-12);
        }
    EXPECT_EQ(second, 8);  // the eight cube corners around the body centre
}

TEST(Sitegen, GeneratorKeepsTranslationsAndGivesSitegensListsElementForElement) {
    // Points of a mesh in the cell, each with two centres: the radius a set
    // needs grows and shrinks from point to point, so the kept translations
    // serve sets both inside the radius they were made for and beyond it.
    const Mat3 t = fcc();
    const std::vector<Vec3> tau = {{0, 0, 0}, {0.25, 0.25, 0.25}};
    SiteGenerator generate(1.4, t), into_buffer(1.4, t), small(0.3, t);
    SiteList reused;  // the buffer of the reusing form, never cleared by the caller
    std::vector<double> lengths;  // likewise for the lengths alone
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                const Vec3 x = combine(t, (i + 0.5) / 6.0, j / 6.0, (k + 0.25) / 6.0);
                std::vector<Vec3> rel;
                for (const Vec3& p : tau) rel.push_back(p - x);
                // Every other point with one centre only, so a list left over
                // from a longer one would show.
                if ((i + j + k) % 2 == 1) rel.pop_back();
                const SiteList want = SITEGEN(1.4, t, rel), got = generate(rel);
                ASSERT_EQ(got.sites, want.sites) << i << j << k;
                ASSERT_EQ(got.isite, want.isite) << i << j << k;
                const SiteList in_order = generate.unsorted(rel);
                into_buffer.unsorted(rel, reused);
                ASSERT_EQ(reused.sites, in_order.sites) << i << j << k;
                ASSERT_EQ(reused.isite, in_order.isite) << i << j << k;
                generate.lengths(rel, lengths);
                std::vector<double> norms;
                for (const Vec3& site : in_order.sites) norms.push_back(norm(site));
                std::sort(lengths.begin(), lengths.end());
                std::sort(norms.begin(), norms.end());
                ASSERT_EQ(lengths, norms) << i << j << k;
                // A radius small beside the cell takes the lengths without
                // the grid of candidates.
                small.lengths(rel, lengths);
                norms.clear();
                for (const Vec3& site : SITEGEN(0.3, t, rel).sites) norms.push_back(norm(site));
                std::sort(lengths.begin(), lengths.end());
                std::sort(norms.begin(), norms.end());
                ASSERT_EQ(lengths, norms) << i << j << k;
            }
}

TEST(Sitegen, EmptyResults) {
    struct Case {
        double r;
        std::vector<Vec3> centres;
        int last;
    };
    const Case cases[] = {
        {0.1, {origin}, 0},           // only the zero vector
        {0.1, {{0.5, 0.5, 0.5}}, -1},  // nothing within the radius
        {5.0, {}, -1},                 // no centres
    };
    for (const auto& c : cases) EXPECT_EQ(SITEGEN(c.r, sc(), c.centres).last(), c.last) << c.r;
}

TEST(Sitegen, ExchangeOrderIsThePlainExchangeSortsToTheLastTie) {
    // The order among equal lengths depends on every exchange of the plain
    // sort, the smaller entries included: lists full of ties, of many sizes,
    // and one with a NaN, against the sort written out.
    const auto plain = [](std::vector<double> len) {
        std::vector<std::size_t> at(len.size());
        for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
        for (std::size_t i = 0; i < len.size(); ++i)
            for (std::size_t j = i + 1; j < len.size(); ++j)
                if (len[i] > len[j]) {
                    std::swap(len[i], len[j]);
                    std::swap(at[i], at[j]);
                }
        return at;
    };
    std::mt19937 gen(11);
    for (std::size_t n : {0, 1, 2, 3, 7, 16, 17, 100, 1000, 4097}) {
        for (int distinct : {2, 5, 40, 1000000}) {
            std::uniform_int_distribution<int> value(0, distinct - 1);
            std::vector<double> len(n);
            for (double& x : len) x = 0.5 * value(gen);
            EXPECT_EQ(exchange_order(len), plain(len)) << n << " " << distinct;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const std::vector<double>& odd : {std::vector<double>{3, 1, nan, 0, 1, 2, 0},
                                           std::vector<double>{nan, 2, nan, 1, inf, 0, inf, nan, -0.0, 0.0, 1}})
        EXPECT_EQ(exchange_order(odd), plain(odd));
    // The lengths of a plane-wave box in the order of generation.
    std::vector<double> box;
    for (int c = -6; c <= 6; ++c)
        for (int b = -6; b <= 6; ++b)
            for (int a = -6; a <= 6; ++a) box.push_back(std::sqrt(double(a * a + b * b + c * c + a * b)));
    EXPECT_EQ(exchange_order(box), plain(box));
}

TEST(ShortVec, FirstStrictlyShorterImageWins) {
    const std::vector<Vec3> t = {{1, 0, 0}, {-1, 0, 0}, {2, 0, 0}};
    Vec3 shift{};
    // -0.5 + 1 = 0.5 ties with -0.5: the input stays.
    EXPECT_EQ(LIB_SHORTVEC({-0.5, 0, 0}, t, shift), (Vec3{-0.5, 0, 0}));
    EXPECT_EQ(shift, origin);
    EXPECT_EQ(LIB_SHORTVEC({-1.7, 0, 0}, t, shift)[0], -1.7 + 2.0);
    EXPECT_EQ(shift, (Vec3{2, 0, 0}));
    EXPECT_EQ(LIB_SHORTVEC({3, 0, 0}, {}, shift), (Vec3{3, 0, 0}));
}

TEST(MinDist, ModesAndNegativeCoordinates) {
    const Mat3 a = sc();
    struct Case {
        Vec3 x;
        int mode;
        Vec3 want;
    };
    const Case cases[] = {
        {{-0.25, 1.5, 2.0}, -1, {-0.25, 1.5, 2.0}},
        {{-0.25, 1.5, -1.0}, 1, {0.75, 0.5, 0.0}},
        {{-0.25, 1.5, -1.0}, 0, {-0.25, 0.5, 0.0}},
        {{0.6, 0.6, 0.2}, 0, {-0.4, -0.4, 0.2}},
    };
    for (const auto& c : cases) {
        const Vec3 got = LIB_MINDIST(a[0], a[1], a[2], c.x, c.mode);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-14) << c.mode;
    }
}

}  // namespace
