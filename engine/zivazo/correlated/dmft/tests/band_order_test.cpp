// The band ordering of the DMFT pass: the permutation table, the windowed
// matching with its tie and skip rules, the matching of the most damped
// bands, and the ordering along the links of a line of k-points where a
// damped and an undamped band cross: the solver's order by real part swaps
// them at the crossing, the ordering follows each band through it.

#include "dmft/band_order.h"
#include "step_fixture.h"

#include "engine/testing/run_until_stop.h"
#include "hubfile/hub_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dmft {
namespace {

using C = cplx;

TEST(BandOrder, PermutationTableInInsertionOrderWithTheIdentityLast) {
    EXPECT_EQ(ORD_PERMTAB(1), std::vector<int>({1}));
    EXPECT_EQ(ORD_PERMTAB(2), std::vector<int>({2, 1, 1, 2}));
    EXPECT_EQ(ORD_PERMTAB(3), std::vector<int>({3, 2, 1, 2, 3, 1, 2, 1, 3, 3, 1, 2, 1, 3, 2, 1, 2, 3}));
    const auto t5 = ORD_PERMTAB(5);
    ASSERT_EQ(t5.size(), 5u * 120u);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(t5[5 * 119 + r], r + 1);
    // Every column a different permutation.
    std::vector<std::vector<int>> cols;
    for (int c = 0; c < 120; ++c) cols.emplace_back(t5.begin() + 5 * c, t5.begin() + 5 * c + 5);
    std::sort(cols.begin(), cols.end());
    EXPECT_EQ(std::unique(cols.begin(), cols.end()), cols.end());
}

TEST(BandOrder, WindowedMatchingRestoresTheReferenceOrder) {
    struct Case {
        const char* what;
        std::vector<C> a, b;
        int w;
        double eps;
        std::vector<C> b_after;
        std::vector<int> j_after;
    };
    const std::vector<Case> cases = {
        {"a swapped pair", {{1, -0.1}, {2, -0.2}, {3, -0.3}}, {{2, -0.2}, {1, -0.1}, {3, -0.3}}, 3, 1e-5,
         {{1, -0.1}, {2, -0.2}, {3, -0.3}}, {2, 1, 3}},
        {"window of one", {{1, 0}, {2, 0}}, {{2, 0}, {1, 0}}, 1, 1e-5, {{2, 0}, {1, 0}}, {1, 2}},
        {"a tie keeps the identity", {{0, 0}, {0, 0}}, {{1, 0}, {-1, 0}}, 2, 1e-5, {{1, 0}, {-1, 0}}, {1, 2}},
        // The first window's leading entries agree in their imaginary
        // parts: it is skipped, the last window still searched.
        {"skip test", {{1, -0.1}, {2, -0.2}, {3, -0.3}, {4, -0.4}}, {{1.5, -0.1}, {1, -0.1}, {4, -0.4}, {3, -0.3}}, 2,
         1e-5, {{1.5, -0.1}, {1, -0.1}, {3, -0.3}, {4, -0.4}}, {1, 2, 4, 3}},
        {"sliding windows", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{4, 0}, {1, 0}, {2, 0}, {3, 0}}, 2, -1.0,
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {2, 3, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = c.b;
        std::vector<int> j(b.size());
        for (std::size_t i = 0; i < j.size(); ++i) j[i] = static_cast<int>(i) + 1;
        ORD_MATCH(static_cast<int>(b.size()), c.a, b, j, c.w, c.eps);
        EXPECT_EQ(b, c.b_after);
        EXPECT_EQ(j, c.j_after);
    }
}

TEST(BandOrder, DampedMatchingMovesTheMostDampedBandsOnly) {
    // Ranks by damping with the exchange sort: -0.2, -0.2, -0.5 rank 3, 2, 1;
    // with two correlated entries positions 2 and 3 of each list take part.
    const std::vector<C> a{{0.0, -0.2}, {5.0, -0.2}, {1.0, -0.5}};
    std::vector<C> b{{9.0, -0.01}, {1.0, -0.5}, {5.0, -0.2}};
    std::vector<int> j{1, 2, 3};
    ORD_MATCHCOR(3, a, b, j, 5, 2, 1e-5);
    EXPECT_EQ(b, std::vector<C>({{9.0, -0.01}, {5.0, -0.2}, {1.0, -0.5}}));
    EXPECT_EQ(j, std::vector<int>({1, 3, 2}));
    // No correlated band: nothing moves; all of them: the plain matching.
    auto b0 = b;
    auto j0 = j;
    ORD_MATCHCOR(3, a, b0, j0, 5, 0, 1e-5);
    EXPECT_EQ(b0, b);
    std::vector<C> b1{{1.0, -0.5}, {0.0, -0.2}, {5.0, -0.2}}, b2 = b1;
    std::vector<int> j1{1, 2, 3}, j2 = j1;
    ORD_MATCHCOR(3, a, b1, j1, 3, 3, 1e-5);
    ORD_MATCH(3, a, b2, j2, 3, 1e-5);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(j1, j2);
}

// Two bands on a line of points 1..6 linked in a chain: band u undamped
// and rising, band d damped and falling; the solver lists them by real
// part, so from the crossing on the damped band comes first.
struct CrossingBands {
    impurity::testing::OneShell shell{0, 1, 1, zivazo::hub::SCHEME_IMA, 1};
    BandPassResults bands;
    LatticePass pass;
    PassContext c{shell.hub, shell.in, bands, pass, METHOD_FTB, {}, nullptr, ""};
    std::vector<std::array<int, 2>> links{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    static constexpr int kPoints = 6;

    CrossingBands() {
        auto& z = pass.z;
        z.nbnds = 2;
        z.iblow = 1;
        z.ibtop = 2;
        z.nkx = z.nkf = kPoints;
        z.nw = 1;
        bands.links = links;
        shell.hub.gloc.hermit = 0;
        const int nbd = z.nbd(), ns = z.nslot();
        pass.sums.zbnd = pass.sums.eband = impurity::BandSlots(nbd, kPoints, ns);
        pass.ebndf = impurity::BandSlots(nbd, kPoints, ns);
        pass.bndidx.assign(static_cast<std::size_t>(nbd * kPoints * ns), 0);
        for (int k = 1; k <= kPoints; ++k)
            for (int iw = 0; iw < ns; ++iw) {
                C u = up(k), d = down(k);
                if (d.real() < u.real()) std::swap(u, d);
                pass.sums.zbnd(1, k, iw) = u;
                pass.sums.zbnd(2, k, iw) = d;
                pass.sums.eband(1, k, iw) = u.real();
                pass.sums.eband(2, k, iw) = d.real();
            }
    }
    static C up(int k) { return {0.1 * k, -0.001}; }
    static C down(int k) { return {0.75 - 0.1 * k, -0.2}; }
    int order(int e, int k, int iw) const { return pass.bndidx[static_cast<std::size_t>((e - 1) + 2 * ((k - 1) + kPoints * iw))]; }
};

TEST(BandOrder, TheBandsOfALineFollowThemselvesThroughACrossing) {
    for (int korder : {1, 2}) {
        SCOPED_TRACE(korder);
        CrossingBands m;
        m.shell.hub.gloc.korder = korder;
        m.shell.hub.gloc.ordsig = -0.1;  // the damped band is the correlated one
        VUR_ORDBND(m.c, m.pass.z.nw);
        for (int k = 1; k <= CrossingBands::kPoints; ++k)
            for (int iw = 0; iw <= m.pass.z.nw; ++iw) {
                EXPECT_EQ(m.pass.sums.zbnd(1, k, iw), CrossingBands::up(k)) << k;
                EXPECT_EQ(m.pass.sums.zbnd(2, k, iw), CrossingBands::down(k)) << k;
                EXPECT_EQ(m.pass.ebndf(2, k, iw), CrossingBands::down(k));
                EXPECT_EQ(m.pass.sums.eband(2, k, iw), CrossingBands::down(k).real());
                // Past the crossing the first state came from the second place.
                EXPECT_EQ(m.order(1, k, iw), k >= 4 ? 2 : 1) << k;
            }
        // The extra slot is never ordered.
        EXPECT_EQ(m.pass.sums.zbnd(1, 6, 2), CrossingBands::down(6));

        // The post pass's bands of a point, as the solver lists them again,
        // take the order found.
        m.shell.hub.gloc.korder = korder;
        m.pass.hmat.assign(4, C{});
        m.pass.omat.assign(4, C{});
        m.pass.h(1, 1) = m.pass.o(1, 1) = 1.0;  // pole 1 of point 5 is the damped band
        m.pass.h(2, 2) = m.pass.o(2, 2) = 2.0;
        m.pass.sums.zbnd(1, 5, 0) = CrossingBands::down(5);
        m.pass.sums.zbnd(2, 5, 0) = CrossingBands::up(5);
        VUR_KPTPOST(m.c, 5, 0);
        EXPECT_EQ(m.pass.sums.zbnd(1, 5, 0), CrossingBands::up(5));
        EXPECT_EQ(m.pass.o(2, 1), C(2.0));
        EXPECT_EQ(m.pass.h(1, 2), C(1.0));
    }
}

TEST(BandOrder, OffWithAHermitianProblemAndRefusedForAnOversizedWindow) {
    CrossingBands m;
    m.shell.hub.gloc.hermit = 1;
    VUR_ORDBND(m.c, m.pass.z.nw);
    EXPECT_EQ(m.pass.sums.zbnd(1, 6, 0), CrossingBands::down(6));
    EXPECT_EQ(m.order(1, 6, 0), 0);  // not even reset
    m.shell.hub.gloc.hermit = 0;
    m.shell.hub.gloc.norder = kMaxOrderWindow + 1;
    const auto r = engine::testing::run_until_stop([&] { VUR_ORDBND(m.c, m.pass.z.nw); });
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("HUBFILE gloc: norder = 10"), std::string::npos) << r.printed;
}

}  // namespace
}  // namespace dmft
