// The Broyden mixing kernel: its first steps, its later steps against an
// independent reference, its coefficients, its failure returns and its
// convergence against linear mixing.

#include "engine/testing/unique_temp_path.h"
#include "scfsetup/broyden.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace scfsetup {
namespace {

class BroydenTest : public ::testing::Test {
protected:
    std::filesystem::path file = engine::testing::unique_temp_path("scfsetup_broyden_test.bro");
    void TearDown() override { std::filesystem::remove(file); }
};

// A linear fixed-point problem x = G(x) with G(x) = A x + b, A with
// eigenvalues up to 0.95: linear mixing is slow, Broyden finds the fixed
// point of a linear map within a few steps.
struct LinearMap {
    static constexpr int N = 6;
    std::vector<cplx> operator()(const std::vector<cplx>& x) const {
        std::vector<cplx> y(N);
        for (int i = 0; i < N; ++i) {
            cplx s{0.1 * (i + 1), -0.05 * i};
            for (int j = 0; j < N; ++j) {
                const double a = (i == j ? 0.95 - 0.3 * i : 0.0) + 0.02 / (1 + std::abs(i - j));
                s += a * x[static_cast<std::size_t>(j)];
            }
            y[static_cast<std::size_t>(i)] = s;
        }
        return y;
    }
    double residual(const std::vector<cplx>& x) const {
        const auto y = (*this)(x);
        double r = 0.0;
        for (int i = 0; i < N; ++i) r += std::norm(y[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i)]);
        return std::sqrt(r);
    }
};

TEST_F(BroydenTest, StepZeroTakesTheVectorAndStepOneIsTheLinearMix) {
    BroydenHistory hist(file, 8);
    const std::vector<double> c(3, 1.0);
    std::vector<cplx> x0{{1, 0}, {2, 1}, {0, -1}}, x(3, cplx(9, 9));
    for (int repeat = 0; repeat < 2; ++repeat) {
        ASSERT_EQ(MIX_BROYKERN(x0, x, c, 0, 0.3, hist), BroydenStatus::ok);
        EXPECT_EQ(x, x0);
    }
    std::vector<cplx> y{{2, 0}, {2, 3}, {1, -1}};
    std::fill(x.begin(), x.end(), cplx(-7, 7));  // not used from step 1 on
    ASSERT_EQ(MIX_BROYKERN(y, x, c, 1, 0.3, hist), BroydenStatus::ok);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(std::abs(x[i] - (x0[i] + 0.3 * (y[i] - x0[i]))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(hist.cout(1, 1) - 0.3), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(hist.cini(1) - 0.7), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(hist.w[1], 1.0);
}

TEST_F(BroydenTest, UnchangedFirstOutputGivesTheLargestWeightAndFailsAtStepTwo) {
    BroydenHistory hist(file, 8);
    const std::vector<double> c(2, 1.0);
    std::vector<cplx> x0{{1, 0}, {2, 0}}, x(2);
    MIX_BROYKERN(x0, x, c, 0, 0.4, hist);
    ASSERT_EQ(MIX_BROYKERN(x0, x, c, 1, 0.4, hist), BroydenStatus::ok);
    EXPECT_NEAR(hist.w[0], 1e7, 1e-3);
    EXPECT_EQ(x, x0);
    EXPECT_NEAR(std::abs(hist.cout(1, 1) - 0.4), 0.0, 1e-15);
    // The same output again: zero residual.
    EXPECT_EQ(MIX_BROYKERN(x0, x, c, 2, 0.4, hist), BroydenStatus::vanishing_residual);
    EXPECT_EQ(x, x0);
}

// Near a fixed point the residual, or its change from the last step, sinks to
// the rounding level of the vector: the weight 1/|F| would reach 1e14 and the
// normalised difference would be noise.  Such a step is refused as
// vanishing, its input kept, before anything of it enters the history.
TEST_F(BroydenTest, ResidualAtRoundingLevelCountsAsVanishing) {
    const std::vector<double> c(3, 1.0);
    const std::vector<cplx> x0{{0.1, 0}, {0.87, 0}, {1.0, 0}};
    struct Case {
        const char* what;
        bool same_residual;  // F_2 = F_1 up to rounding, else F_2 itself is rounding
        double size;         // relative size of the rounding-level part
    };
    for (const Case& k : {Case{"residual 4e-15", false, 4e-15}, Case{"residual change 4e-15", true, 4e-15}}) {
        BroydenHistory hist(file, 8);
        std::vector<cplx> x(3);
        MIX_BROYKERN(x0, x, c, 0, 0.3, hist);
        std::vector<cplx> y1(x0);
        y1[1] += 0.01;
        ASSERT_EQ(MIX_BROYKERN(y1, x, c, 1, 0.3, hist), BroydenStatus::ok) << k.what;
        const std::vector<cplx> x1 = x;
        std::vector<cplx> y2(3);
        for (std::size_t i = 0; i < 3; ++i)
            y2[i] = x1[i] + (k.same_residual ? y1[i] - x0[i] : cplx{}) + k.size * cplx(1.0 + double(i), -0.5);
        EXPECT_EQ(MIX_BROYKERN(y2, x, c, 2, 0.3, hist), BroydenStatus::vanishing_residual) << k.what;
        EXPECT_EQ(x, x1) << k.what;
        // A residual well above the rounding level still makes a step.
        for (std::size_t i = 0; i < 3; ++i) y2[i] = x1[i] + 1e-11 * cplx(1.0 + double(i), 0.0);
        EXPECT_EQ(MIX_BROYKERN(y2, x, c, 2, 0.3, hist), BroydenStatus::ok) << k.what;
        EXPECT_LT(hist.w[2], 1e11) << k.what;
    }
}

TEST_F(BroydenTest, CoefficientsReproduceTheMixedVector) {
    const LinearMap g;
    const int nb = 10;
    BroydenHistory hist(file, nb);
    const std::vector<double> c(LinearMap::N, 1.0);
    std::vector<cplx> x(LinearMap::N, cplx(0.2, 0.1)), mixed(LinearMap::N);
    const auto x1 = x;
    MIX_BROYKERN(x, mixed, c, 0, 0.3, hist);
    std::vector<std::vector<cplx>> outputs;
    for (int m = 1; m <= 6; ++m) {
        outputs.push_back(g(mixed));
        ASSERT_EQ(MIX_BROYKERN(outputs.back(), mixed, c, m, 0.3, hist), BroydenStatus::ok);
        for (int i = 0; i < LinearMap::N; ++i) {
            cplx v = hist.cini(m) * x1[static_cast<std::size_t>(i)];
            for (int k = 1; k <= m; ++k) v += hist.cout(m, k) * outputs[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i)];
            ASSERT_NEAR(std::abs(v - mixed[static_cast<std::size_t>(i)]), 0.0, 1e-11) << "step " << m;
        }
    }
}

TEST_F(BroydenTest, ConvergesFasterThanLinearMixing) {
    const LinearMap g;
    const double alpha = 0.3, tol = 1e-8;
    const std::vector<double> c(LinearMap::N, 1.0);
    auto steps_linear = [&] {
        std::vector<cplx> x(LinearMap::N);
        for (int it = 1; it < 2000; ++it) {
            if (g.residual(x) < tol) return it;
            const auto y = g(x);
            for (std::size_t i = 0; i < x.size(); ++i) x[i] += alpha * (y[i] - x[i]);
        }
        return 2000;
    };
    auto steps_broyden = [&] {
        BroydenHistory hist(file, 30);
        std::vector<cplx> x(LinearMap::N), mixed(LinearMap::N);
        MIX_BROYKERN(x, mixed, c, 0, alpha, hist);
        for (int m = 1; m < 30; ++m) {
            if (g.residual(mixed) < tol) return m;
            const auto y = g(mixed);
            if (MIX_BROYKERN(y, mixed, c, m, alpha, hist) != BroydenStatus::ok) return 1000 + m;
        }
        return 2000;
    };
    const int lin = steps_linear(), bro = steps_broyden();
    EXPECT_LT(bro, 20);
    EXPECT_LT(bro, lin);
}

// Four steps on a vector shaped as the self-energy mixer packs it (two
// complex frequency values, a Hermitian 2x2 static block row by row, the
// chemical potential), against the weighted modified Broyden update in
// 40-digit arithmetic (reference/broyden_reference.py), with unit and with
// non-unit metric weights.  The products are complex, so the coefficients
// are complex and the mixed block is not Hermitian (by 0.13 and 0.33 here)
// although every vector handed in has a Hermitian block: that is the update
// itself, not rounding; with Re conj(x).y the reference keeps it Hermitian.
TEST_F(BroydenTest, LaterStepsFollowTheWeightedModifiedBroydenUpdate) {
    auto vec = [](int m) {
        const cplx z{std::cos(m) / 2, std::sin(m + 2) / 2};
        return std::vector<cplx>{{std::sin(m + 1), std::cos(2 * m + 1)},
                                 {std::cos(m + 3) / 2, std::sin(3 * m) / 3},
                                 std::sin(2 * m + 5),
                                 z,
                                 std::conj(z),
                                 std::cos(3 * m + 1),
                                 std::sin(m) / 4 + 0.5};
    };
    struct Case {
        const char* what;
        std::vector<double> c;
        std::vector<cplx> x5;
    };
    const Case cases[] = {
        {"unit weights",
         {1, 1, 1, 1, 1, 1, 1},
         {{0.51568564910761394, -0.013411489778155517},
          {-0.13500134734315063, -0.00060774105559337742},
          {-0.25443112792483384, -0.023448043800968849},
          {0.067935267166300638, 0.057902237123767216},
          {0.17452916068348075, -0.035802322509372855},
          {0.1799734950261327, 0.00015191963855010112},
          {0.57615564361803497, -0.051963928611677206}}},
        {"metric weights",
         {1, 0.5, 2, 1.5, 1.5, 0.75, 3},
         {{0.29332188166737689, 0.029675303790317433},
          {-0.093473888867763033, 0.003215524111120759},
          {-0.34312942193088787, -0.11502411930165117},
          {0.014715971749444103, 0.034734230378005906},
          {0.11920636193275098, 0.00045934222620166217},
          {0.073177397536221973, -0.10413935654545328},
          {0.55256578782738972, -0.043547708889820168}}},
    };
    for (const auto& k : cases) {
        BroydenHistory hist(file, 8);
        std::vector<cplx> x(7);
        ASSERT_EQ(MIX_BROYKERN(vec(0), x, k.c, 0, 0.35, hist), BroydenStatus::ok) << k.what;
        for (int m = 1; m <= 4; ++m) ASSERT_EQ(MIX_BROYKERN(vec(m), x, k.c, m, 0.35, hist), BroydenStatus::ok) << k.what;
        for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(std::abs(x[i] - k.x5[i]), 0.0, 1e-13) << k.what << ", element " << i;
    }
}

TEST_F(BroydenTest, LaterStepWithoutHistoryStopsNamingTheFile) {
    BroydenHistory hist(file, 4);
    std::filesystem::remove(file);
    const std::vector<double> c(2, 1.0);
    std::vector<cplx> y(2), x(2);
    const auto r = engine::testing::run_until_stop([&] { MIX_BROYKERN(y, x, c, 1, 0.3, hist); });
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find(file.string()), std::string::npos);
    // A step beyond the depth is refused as well.
    MIX_BROYKERN(y, x, c, 0, 0.3, hist);
    EXPECT_TRUE(engine::testing::run_until_stop([&] { MIX_BROYKERN(y, x, c, 4, 0.3, hist); }).stopped);
}

// A history that cannot be made says why, as the system gives it.
TEST_F(BroydenTest, AHistoryThatCannotBeCreatedGivesTheSystemsReason) {
    BroydenHistory hist(file.parent_path() / "no such folder" / "case.bro", 4);
    const std::vector<double> c(2, 1.0);
    std::vector<cplx> y(2), x(2);
    const auto r = engine::testing::run_until_stop([&] { MIX_BROYKERN(y, x, c, 0, 0.3, hist); });
    ASSERT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("no such folder/case.bro\ncannot be created: No such file or directory."), std::string::npos)
        << r.printed;
}

}  // namespace
}  // namespace scfsetup
