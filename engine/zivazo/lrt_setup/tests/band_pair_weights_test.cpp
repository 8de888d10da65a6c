// The band-pair weights of one WGTFILE record: the four kinds of pair, the
// checks that correct inconsistent weights for the rest of the call, the
// spin pairs and the complex weights of the schemes.

#include "lrt_setup/band_pair_weights.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lrt_setup {
namespace {

// Window bands 3..4 of one spin (NW = 2), bands 1..2 below, 5..6 above.
struct Record {
    lrt_chi::WeightRecordLayout layout{2, 0};
    std::vector<double> r = std::vector<double>(static_cast<std::size_t>(layout.reals), 0.0);
    Record() {
        r[0] = 0.25;  // WKPT
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b)
                for (int pl = 1; pl <= 6; ++pl) r[static_cast<std::size_t>(layout.p(a, b, pl))] = 0.01 * pl + 0.1 * a + 0.001 * b;
        r[static_cast<std::size_t>(layout.b(1, 1))] = 0.2;
        r[static_cast<std::size_t>(layout.b(1, 2))] = 0.15;
        r[static_cast<std::size_t>(layout.b(2, 1))] = 0.05;
        r[static_cast<std::size_t>(layout.b(2, 2))] = 0.08;
        r[static_cast<std::size_t>(layout.i(1, 2, 1))] = 0.3;
    }
    PairWeightSettings settings() const { return {1, 3, 4, 6, 1, 0.01, 1, 1}; }
};

TEST(BandPairWeights, FourKindsOfPair) {
    Record rec;
    BandPairWeights w(rec.r, rec.layout, rec.settings(), "DELTOS");
    const auto& L = rec.layout;
    auto at = [&](std::int64_t i) { return rec.r[static_cast<std::size_t>(i)]; };
    const double dh = -0.3, dg = 0.4, br = 0.01;
    struct Case {
        const char* kind;
        int m, n;
        double h, g;
    } cases[] = {
        {"both in the window", 3, 4,
         at(L.p(1, 2, 1)) + at(L.p(1, 2, 3)) + at(L.b(1, 1)) * dh / (dh * dh + br * br) - at(L.p(1, 2, 5)),
         at(L.p(2, 1, 2)) + at(L.p(2, 1, 4)) + at(L.b(1, 2)) * dg / (dg * dg + br * br) - at(L.p(2, 1, 6))},
        {"window to above", 4, 5, 0.05 / dh, 0.08 / dg},
        {"below to above", 1, 6, 0.25 / dh, 0.25 / dg},
        {"below to window", 2, 3, (0.25 - 0.15) / dh, (0.25 - 0.2) / dg},
    };
    for (const Case& c : cases) {
        const auto r = w.pair(c.m, 1, c.n, 1, dh, dg, 1.0);
        EXPECT_DOUBLE_EQ(r.wh.real(), c.h) << c.kind;
        EXPECT_DOUBLE_EQ(r.wg.real(), c.g) << c.kind;
        EXPECT_EQ(r.wh.imag(), 0.0) << c.kind;
    }
    EXPECT_EQ(w.diagonal(1, 1, 1.0).wh, cplx(0.25, 0.0));
    EXPECT_EQ(w.diagonal(4, 1, 1.0).wg, cplx(0.08, 0.0));
}

// A degenerate pair with an inconsistent weight prints the line, and the
// corrected weight holds for later pairs and the diagonal weights.
TEST(BandPairWeights, ChecksCorrectForTheRestOfTheCall) {
    Record rec;
    BandPairWeights w(rec.r, rec.layout, rec.settings(), "DTOSINT");
    const auto r = engine::testing::run_until_stop([&] {
        const auto a = w.pair(3, 1, 5, 1, 0.0, 0.5, 1.0);  // check 1: WOCC(1,1) = 0.2 -> 0
        EXPECT_EQ(a.wh, cplx(0.0, 0.0));
        EXPECT_DOUBLE_EQ(a.wg.real(), 0.15 / 0.5);
        EXPECT_EQ(w.diagonal(3, 1, 1.0).wh, cplx(0.0, 0.0));
        const auto b = w.pair(2, 1, 4, 1, 0.3, 0.0, 1.0);  // check 4: WOCC(2,1) = 0.05 -> WKPT
        EXPECT_DOUBLE_EQ(b.wh.real(), (0.25 - 0.08) / 0.3);
        EXPECT_EQ(b.wg, cplx(0.0, 0.0));
        // Consistent already: no line.
        w.pair(3, 1, 6, 1, 0.0, 0.2, 1.0);
    });
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" <DTOSINT> :: ERROR IN WEIGHTS", " <DTOSINT> :: ERROR IN WEIGHTS"}));
}

// A filled band and an empty one whose transition energy equals the
// frequency: no division by zero, weight 0 and the line.
TEST(BandPairWeights, FilledToEmptyAtTheTransitionEnergy) {
    Record rec;
    BandPairWeights w(rec.r, rec.layout, rec.settings(), "DELTOS");
    const auto r = engine::testing::run_until_stop([&] {
        const auto a = w.pair(1, 1, 5, 1, 0.0, -0.7, 1.0);
        EXPECT_EQ(a.wh, cplx(0.0, 0.0));
        EXPECT_DOUBLE_EQ(a.wg.real(), 0.25 / -0.7);
        EXPECT_TRUE(std::isfinite(a.wh.real()));
    });
    EXPECT_EQ(r.lines(), (std::vector<std::string>{" <DELTOS> :: ERROR IN WEIGHTS"}));
}

TEST(BandPairWeights, SpinPairsAndSchemes) {
    const auto one = spin_pairs(2, 1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].spin_kq, 2);
    EXPECT_EQ(one[1].factor, 1.0);
    const auto four = spin_pairs(2, 2);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[2].spin_k, 1);
    EXPECT_EQ(four[2].spin_kq, 2);
    EXPECT_EQ(four[2].factor, std::numbers::sqrt2);
    EXPECT_EQ(four[3].factor, -std::numbers::sqrt2);

    Record rec;
    const double pdel = -std::numbers::pi * 0.3;
    struct Case {
        int scheme, task;
        bool has_imag, wg_zero, diag_zero;
    } cases[] = {{1, 1, false, false, false}, {2, 4, false, false, false}, {3, 2, true, false, false}, {3, 4, true, true, true}};
    for (const Case& c : cases) {
        PairWeightSettings s = rec.settings();
        s.scheme = c.scheme;
        s.task = c.task;
        BandPairWeights w(rec.r, rec.layout, s, "DELTOS");
        const auto r = w.pair(3, 1, 4, 1, -0.3, 0.4, 2.0);
        EXPECT_EQ(r.wh.imag(), c.has_imag && c.task != 4 ? 2.0 * pdel : 0.0) << c.scheme << c.task;
        if (c.scheme == 3 && c.task == 4) {
            EXPECT_EQ(r.wh.real(), 2.0 * pdel);
        }
        EXPECT_EQ(r.wg == cplx(0.0, 0.0), c.wg_zero) << c.scheme << c.task;
        EXPECT_EQ(w.diagonal(3, 1, 2.0).wh == cplx(0.0, 0.0), c.diag_zero) << c.scheme << c.task;
    }
    // Panels after the first have no partner bands.
    PairWeightSettings later = rec.settings();
    later.panel = 2;
    BandPairWeights w(rec.r, rec.layout, later, "DELTOS");
    const auto stop = engine::testing::run_until_stop([&] { w.pair(1, 1, 3, 1, 0.1, 0.1, 1.0); });
    EXPECT_EQ(stop.message, "<DELTOS>: Error in empty bands for ipan>1");
}

// Degenerate window states share their weights: a pair's weight becomes the
// mean over the group at k and the group at k + q (with the same states on
// both sides, the diagonal pairs and the others apart), an occupation weight
// the mean over its group, on every plane of the record; levels apart and
// states of different spin labels keep their own, and sums over a group stay.
TEST(BandPairWeights, DegenerateStatesShareTheirWeights) {
    struct Case {
        const char* what;
        std::vector<double> at_k, at_kq;
        bool k_group, kq_group;
        bool same = false;  // k + q is k, with its states
    } cases[] = {
        {"no degeneracy", {0.1, 0.2}, {0.3, 0.4}, false, false},
        {"apart by more than rounding", {0.1, 0.1 + 1e-6}, {0.3, 0.3 + 1e-6}, false, false},
        {"degenerate at k", {0.1, 0.1 + 1e-12}, {0.3, 0.4}, true, false},
        {"degenerate at k + q", {0.1, 0.2}, {0.3, 0.3}, false, true},
        {"degenerate at both", {0.1, 0.1}, {0.3, 0.3}, true, true},
        {"the same degenerate states on both sides", {0.1, 0.1}, {0.1, 0.1}, true, true, true},
        {"the same states, not degenerate", {0.1, 0.2}, {0.1, 0.2}, false, false, true},
    };
    for (const Case& c : cases) {
        Record rec;
        const auto& L = rec.layout;
        for (std::int64_t i = L.I; i < L.reals; ++i) rec.r[static_cast<std::size_t>(i)] = 0.001 * static_cast<double>(i % 7);
        rec.r[static_cast<std::size_t>(L.b(1, 3))] = 0.4;
        rec.r[static_cast<std::size_t>(L.b(2, 4))] = 0.6;
        BandPairWeights w(rec.r, L, rec.settings(), "DELTOS");
        w.average_over_degenerate_states(c.at_k, c.at_kq, c.same);
        BandPairWeights got(rec.r, L, rec.settings(), "DELTOS");  // the record as read
        // The record's value at a, b on a plane block, before and after.
        const auto before = [&](std::int64_t start, int a, int b) {
            return rec.r[static_cast<std::size_t>(start + (a - 1) + 2 * (b - 1))];
        };
        const auto expected = [&](std::int64_t start, int a, int b) {
            double sum = 0.0;
            int count = 0;
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int b2 = 1; b2 <= 2; ++b2)
                    if ((a2 == a || c.k_group) && (b2 == b || c.kq_group) && (!c.same || (a2 == b2) == (a == b))) {
                        sum += before(start, a2, b2);
                        ++count;
                    }
            return sum / count;
        };
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) {
                for (int pl = 1; pl <= 6; ++pl)
                    EXPECT_NEAR(w.pair_weight(a, b, pl), expected(L.p(1, 1, pl), a, b), 1e-15) << c.what << " plane " << pl;
                EXPECT_EQ(got.pair_weight(a, b, 1), before(L.p(1, 1, 1), a, b)) << c.what;
            }
        for (int col = 1; col <= 4; ++col) {
            const bool grouped = col % 2 == 1 ? c.k_group : c.kq_group;
            const double b1 = rec.r[static_cast<std::size_t>(L.b(1, col))], b2 = rec.r[static_cast<std::size_t>(L.b(2, col))];
            EXPECT_NEAR(w.occupation(3, 1, col), grouped ? 0.5 * (b1 + b2) : b1, 1e-15) << c.what << " column " << col;
            EXPECT_NEAR(w.occupation(3, 1, col) + w.occupation(4, 1, col), b1 + b2, 1e-15) << c.what << " column " << col;
        }
        // The resonance plane goes through pair(): its imaginary part under
        // the magnon scheme is -pi times the pair's mean there.
        PairWeightSettings magnons = rec.settings();
        magnons.scheme = 3;
        BandPairWeights m(rec.r, L, magnons, "DELTOS");
        m.average_over_degenerate_states(c.at_k, c.at_kq, c.same);
        EXPECT_NEAR(m.pair(3, 1, 4, 1, 0.5, 0.5, 1.0).wh.imag(), -std::numbers::pi * expected(L.i(1, 1, 1), 1, 2), 1e-15)
            << c.what;
    }
    // Two spin labels of one band at equal energies are two states.
    lrt_chi::WeightRecordLayout layout(2, 0);
    std::vector<double> r(static_cast<std::size_t>(layout.reals), 0.0);
    r[static_cast<std::size_t>(layout.b(1, 1))] = 0.3;
    BandPairWeights w(r, layout, {2, 3, 3, 6, 1, 0.01, 1, 1}, "DELTOS");
    w.average_over_degenerate_states(std::vector<double>{0.1, 0.1}, std::vector<double>{0.2, 0.2});
    EXPECT_EQ(w.occupation(3, 1, 1), 0.3);
    EXPECT_EQ(w.occupation(3, 2, 1), 0.0);
    // Energies that do not fit the record stop, naming the caller.
    const auto stop = engine::testing::run_until_stop(
        [&] { w.average_over_degenerate_states(std::vector<double>{0.1}, std::vector<double>{0.2, 0.2}); });
    ASSERT_TRUE(stop.stopped);
    std::string said;
    for (const std::string& line : stop.lines()) said += line + "\n";
    EXPECT_NE(said.find("DELTOS"), std::string::npos) << said;
    EXPECT_NE(said.find("1 and 2 window states do not fit the weight record's 2"), std::string::npos) << said;
}

}  // namespace
}  // namespace lrt_setup
