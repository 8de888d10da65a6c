// Corner weights of one tetrahedron against independent closed forms: the
// published values for corner energies 0, 1, 2, 3, and the Hermite-Genocchi
// form of the linear-tetrahedron integrals as divided differences of
// truncated powers (the B-spline view of the method), which shares no
// formula with the kernels.
#include "tetrahedra/fermi_moments.h"
#include "tetrahedra/occupation_weights.h"

#include "engine/testing/run_until_stop.h"
#include "reference/smeared_weights_reference.h"

#include "../src/corner_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tetrahedra {
namespace {

// F_n(y) = max(x - y, 0)^n / n!, whose j-th derivative is (-1)^j F_(n-j).
long double truncated_power(long double x, int n, long double y) {
    if (n < 0) return 0.0L;
    long double p = y < x ? 1.0L : 0.0L;
    for (int k = 1; k <= n; ++k) p *= (x - y) / k;
    return p;
}

// Divided difference of F_n over the nodes, repeated nodes taking the
// derivatives (Hermite form).
long double divided_difference(std::vector<long double> nodes, long double x, int n) {
    std::sort(nodes.begin(), nodes.end());
    std::vector<long double> t;
    for (long double y : nodes) t.push_back(truncated_power(x, n, y));
    for (std::size_t level = 1; level < nodes.size(); ++level)
        for (std::size_t k = 0; k + level < nodes.size(); ++k) {
            const long double a = nodes[k], b = nodes[k + level];
            if (a == b) {
                long double fact = 1;
                for (std::size_t j = 2; j <= level; ++j) fact *= j;
                t[k] = (level % 2 ? -1 : 1) * truncated_power(x, n - static_cast<int>(level), a) / fact;
            } else {
                t[k] = (t[k + 1] - t[k]) / (b - a);
            }
        }
    return t[0];
}

// Averages over the tetrahedron of lambda_i theta(x - eps) and of
// lambda_i delta(x - eps): 6 F[e1..e4, e_i] with the fourth derivative of F
// the integrand.
struct Oracle {
    Corner4 w, dw;
    double n, dos;
};
Oracle linear_tetrahedron(const Corner4& e, long double x) {
    Oracle o{};
    for (int i = 0; i < 4; ++i) {
        std::vector<long double> nodes(e.begin(), e.end());
        nodes.push_back(e[i]);
        o.w[i] = static_cast<double>(6 * divided_difference(nodes, x, 4));
        o.dw[i] = static_cast<double>(6 * divided_difference(nodes, x, 3));
    }
    o.n = o.w[0] + o.w[1] + o.w[2] + o.w[3];
    o.dos = o.dw[0] + o.dw[1] + o.dw[2] + o.dw[3];
    return o;
}

TEST(LinearTetrahedron, PublishedValuesForEnergiesZeroToThree) {
    struct Case {
        double x, n, dos;
    };
    const Case cases[] = {{0.5, 1.0 / 48, 1.0 / 8}, {1.5, 0.5, 0.75}, {2.5, 47.0 / 48, 1.0 / 8}, {-0.1, 0, 0}, {3.2, 1, 0}};
    for (char scheme : {'T', 'B'})
        for (const auto& c : cases) {
            const auto r = TTR_INTSEL({0, 1, 2, 3}, c.x, 1.0, scheme);
            EXPECT_NEAR(r.n, c.n, 1e-14) << scheme << " x=" << c.x;
            EXPECT_NEAR(r.dos, c.dos, 1e-14) << scheme << " x=" << c.x;
            EXPECT_NEAR(r.w[0] + r.w[1] + r.w[2] + r.w[3], r.n, 1e-14);
            EXPECT_NEAR(r.dw[0] + r.dw[1] + r.dw[2] + r.dw[3], r.dos, 1e-14);
            if (c.x > 3) {
                for (double w : r.w) EXPECT_DOUBLE_EQ(w, 0.25);
            }
        }
}

TEST(LinearTetrahedron, CornerWeightsAreTheIntegralsOfTheCornerCoordinates) {
    const Corner4 sets[] = {{0, 1, 2, 3}, {3, 0, 2, 1}, {0.61, -0.2, 0.05, 0.33}, {-1.0, 2.5, 2.4, -0.9}};
    for (const auto& e : sets) {
        const double lo = *std::min_element(e.begin(), e.end()), hi = *std::max_element(e.begin(), e.end());
        for (int k = 1; k < 20; ++k) {
            const double x = lo + (hi - lo) * k / 20.0 + 1e-3;
            const auto r = TTR_INTSEL(e, x, 0.37, 'T');
            const auto o = linear_tetrahedron(e, x);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(r.w[i], 0.37 * o.w[i], 1e-12) << "corner " << i << " x=" << x;
                EXPECT_NEAR(r.dw[i], 0.37 * o.dw[i], 1e-11) << "corner " << i << " x=" << x;
            }
            EXPECT_NEAR(r.n, 0.37 * o.n, 1e-12);
            EXPECT_NEAR(r.dos, 0.37 * o.dos, 1e-11);
        }
    }
}

TEST(LinearTetrahedron, BloechlCorrectionMovesWeightDownAndKeepsTheTotal) {
    const Corner4 e{0.61, -0.2, 0.05, 0.33};
    for (double x : {-0.1, 0.1, 0.4}) {
        const auto t = TTR_INTSEL(e, x, 1.0, 'T');
        const auto b = TTR_INTSEL(e, x, 1.0, 'B');
        EXPECT_DOUBLE_EQ(b.n, t.n);
        EXPECT_DOUBLE_EQ(b.dos, t.dos);
        double sum = 0;
        const double mean = (e[0] + e[1] + e[2] + e[3]) / 4;
        for (int i = 0; i < 4; ++i) {
            const double corr = b.w[i] - t.w[i];
            sum += corr;
            EXPECT_DOUBLE_EQ(b.dw[i], t.dw[i]);
            EXPECT_NEAR(corr, 0.1 * t.dos * (mean - e[i]), 1e-14);  // 0.025 * DOS * sum_m (e_m - e_i)
            EXPECT_GT(corr * (mean - e[i]), 0.0);
        }
        EXPECT_NEAR(sum, 0.0, 1e-15);
    }
}

TEST(LinearTetrahedron, CoincidingEnergiesAndLevelsOnCorners) {
    // Four equal energies just below the level count as occupied.
    auto r = TTR_INTSEL({0.4, 0.4, 0.4, 0.4}, 0.4 + 1e-6, 2.0, 'B');
    for (double w : r.w) EXPECT_DOUBLE_EQ(w, 0.5);
    EXPECT_EQ(r.dos, 0.0);
    r = TTR_INTSEL({0.4, 0.4, 0.4, 0.4}, 0.4 - 1e-6, 2.0, 'B');
    EXPECT_EQ(r.n, 0.0);
    // A pair of equal corners and a level exactly on a corner stay within
    // the 1e-7 shifts of the continuous result.
    const Corner4 pair{0.2, 0.5, 0.2, 0.9};
    for (double x : {0.2, 0.3, 0.5, 0.7, 0.9}) {
        r = TTR_INTSEL(pair, x, 1.0, 'T');
        const auto o = linear_tetrahedron(pair, x);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.w[i], o.w[i], 2e-6) << "x=" << x << " corner " << i;
        EXPECT_NEAR(r.n, o.n, 1e-6);
    }
    r = TTR_INTSEL({0, 1, 2, 3}, 1.0, 1.0, 'T');
    EXPECT_NEAR(r.n, 1.0 / 6, 1e-7);
}

// Every arrangement of four energies from four values, ties of two, three
// and four corners included: the ranks list each corner once, by descending
// energy, and equal energies put the higher-numbered corner first (the
// order the shifts that part coinciding corners rely on).
TEST(LinearTetrahedron, CornerRankingOrdersTiesByCornerNumber) {
    for (int code = 0; code < 256; ++code) {
        const Corner4 e{double(code & 3), double((code >> 2) & 3), double((code >> 4) & 3), double((code >> 6) & 3)};
        const detail::Ranked r = detail::rank_descending(e);
        std::array<int, 4> seen{0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            ASSERT_GE(r.corner[k], 0);
            ASSERT_LT(r.corner[k], 4);
            ++seen[static_cast<std::size_t>(r.corner[k])];
            EXPECT_EQ(r.es[k], e[static_cast<std::size_t>(r.corner[k])]) << "code " << code;
        }
        EXPECT_EQ(seen, (std::array<int, 4>{1, 1, 1, 1})) << "code " << code;
        for (int k = 0; k + 1 < 4; ++k) {
            EXPECT_GE(r.es[k], r.es[k + 1]) << "code " << code;
            if (r.es[k] == r.es[k + 1]) {
                EXPECT_GT(r.corner[k], r.corner[k + 1]) << "code " << code;
            }
        }
    }
}

TEST(LinearTetrahedron, IntegralCodeStops) {
    const auto s = engine::testing::run_until_stop([] { TTR_INTSEL({0, 1, 2, 3}, 1.5, 1.0, 'T', 'I'); });
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.message, "INTEGRALS NOT AVAIABLE");
}

CornerMoments moments_of(const Corner4& e, double ef, double t) {
    CornerMoments m{};
    for (int i = 0; i < 4; ++i) m[i] = fermi_moments((e[i] - ef) / t, 40, 0.0);
    return m;
}

TEST(SmearedWeights, StepWeightsPlusCorrectionIntegrateTheFermiFunction) {
    for (const auto& c : kSmearedReference) {
        const Corner4 e{c.e[0], c.e[1], c.e[2], c.e[3]};
        const double vol = 0.3;
        const auto step = TTR_INTSEL(e, c.ef, vol, 'T');
        const auto corr = TTR_CORNWGT(e, c.ef, c.t, moments_of(e, c.ef, c.t), vol);
        double n = 0, dos = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(step.w[i] + corr.w[i], vol * c.w[i], 1e-10) << "EF=" << c.ef << " T=" << c.t << " corner " << i;
            EXPECT_NEAR(step.dw[i] + corr.dw[i], vol * c.dw[i], 1e-8 * (1 + c.dw[i]))
                << "EF=" << c.ef << " T=" << c.t << " corner " << i;
            n += corr.w[i];
            dos += corr.dw[i];
        }
        EXPECT_NEAR(corr.n, n, 1e-15);
        EXPECT_NEAR(corr.dos, dos, 1e-12);
    }
}

TEST(SmearedWeights, VanishFarFromTheLevelAndAsTheTemperatureFalls) {
    const Corner4 e{0.1, 0.35, 0.2, 0.6};
    for (double ef : {-2.0, 3.0}) {
        const auto r = TTR_CORNWGT(e, ef, 0.01, moments_of(e, ef, 0.01), 1.0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.w[i], 0.0);
            EXPECT_EQ(r.dw[i], 0.0);
        }
    }
    double last = 1.0;
    for (double t : {1e-2, 1e-3, 1e-4}) {
        const auto r = TTR_CORNWGT(e, 0.3, t, moments_of(e, 0.3, t), 1.0);
        double size = 0;
        for (double w : r.w) size += std::fabs(w);
        EXPECT_LT(size, last / 50);  // falls like T^2
        last = size;
    }
}

TEST(SmearedWeights, CoincidingCornersAreTheLimitOfDistinctOnes) {
    // A pair of equal corners and one 2e-5 apart give nearly the same
    // weights: the narrow segment's contribution is of its width.
    const double ef = 0.3, t = 0.02;
    const Corner4 pair{0.25, 0.32, 0.25, 0.4}, split{0.25, 0.32, 0.25 + 2e-5, 0.4};
    const auto a = TTR_CORNWGT(pair, ef, t, moments_of(pair, ef, t), 1.0);
    const auto b = TTR_CORNWGT(split, ef, t, moments_of(split, ef, t), 1.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a.w[i], b.w[i], 1e-5) << i;
        EXPECT_NEAR(a.dw[i], b.dw[i], 1e-3) << i;
    }
}

TEST(SmearedWeights, OneEnergyInEffectSmearsASingleStep) {
    const double ef = 0.3, t = 0.02;
    const Corner4 e{0.31, 0.31 + 4e-6, 0.31 - 3e-6, 0.31 + 8e-6};
    const auto r = TTR_CORNWGT(e, ef, t, moments_of(e, ef, t), 2.0);
    const double x = (0.31 + 8e-6 - ef) / t;  // the highest corner decides
    const double f = 1 / (std::exp(x) + 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.w[i], 2.0 * f / 4, 1e-15);
        EXPECT_NEAR(r.dw[i], 2.0 * f * (1 - f) / (4 * t), 1e-12);
    }
}

// Step plus change is the smeared step also when the level falls on the
// one energy (f = 1/2) or inside the window in which the step weights
// resolve nearly equal corners: there the step is partly filled and the
// change must take that part back.
TEST(SmearedWeights, OneEnergyAtTheLevelIsHalfFilled) {
    const double t = 0.02, vol = 0.7;
    const struct {
        Corner4 e;
        double ef;
    } rows[] = {{{0.31, 0.31, 0.31, 0.31}, 0.31},
                {{0.31, 0.31 + 4e-6, 0.31 - 3e-6, 0.31 + 8e-6}, 0.31},
                {{0.31, 0.31 + 4e-6, 0.31 - 3e-6, 0.31 + 8e-6}, 0.31 + 8e-6},
                {{0.31, 0.31 + 4e-6, 0.31 - 3e-6, 0.31 + 8e-6}, 0.2},
                {{0.31, 0.31 + 4e-6, 0.31 - 3e-6, 0.31 + 8e-6}, 0.4}};
    for (const auto& r : rows) {
        const auto step = TTR_INTSEL(r.e, r.ef, vol, 'T');
        const auto corr = TTR_CORNWGT(r.e, r.ef, t, moments_of(r.e, r.ef, t), vol);
        const double top = std::max(std::max(r.e[0], r.e[1]), std::max(r.e[2], r.e[3]));
        const double f = 1 / (std::exp((top - r.ef) / t) + 1);
        EXPECT_NEAR(step.n + corr.n, vol * f, 1e-12) << r.ef;
        EXPECT_NEAR(step.dos + corr.dos, vol * f * (1 - f) / t, 1e-10) << r.ef;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(step.w[i] + corr.w[i], vol * f / 4, 1e-12) << r.ef << " corner " << i;
    }
}

TEST(GaussianWeights, BroadenedStepAtEveryCorner) {
    auto r = TTR_GAUSWGT({0.5, 0.5, 0.5, 0.5}, 0.5, 0.015, 0.2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(r.w[i], 0.2 / 8);
        EXPECT_DOUBLE_EQ(r.dw[i], 0.2 * 0.14104739588693907 / 0.015);
    }
    r = TTR_GAUSWGT({-1, -1.2, -0.9, -1.1}, 0.5, 0.015, 0.2);
    EXPECT_DOUBLE_EQ(r.n, 0.2);
    EXPECT_EQ(r.dos, 0.0);
    // DW is the derivative of W with respect to the level.
    const Corner4 e{0.49, 0.5, 0.52, 0.47};
    const double h = 1e-6;
    const auto up = TTR_GAUSWGT(e, 0.5 + h, 0.015, 1.0), down = TTR_GAUSWGT(e, 0.5 - h, 0.015, 1.0);
    r = TTR_GAUSWGT(e, 0.5, 0.015, 1.0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.dw[i], (up.w[i] - down.w[i]) / (2 * h), 1e-6);
}

}  // namespace
}  // namespace tetrahedra
