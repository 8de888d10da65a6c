// The generalised Hermitian eigensolver: results are checked through
// identities (H Z = O Z diag(E), Z^H O Z = I) and against eigenvalues built
// into the test matrices, plus the tridiagonal stages against the textbook
// spectrum of the second-difference matrix.

#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "eigen_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <utility>

namespace {

using namespace numlib_test;
using numlib::LIB_EIGEN1C;

using engine::testing::CapturedOutput;

TEST(LibEigen1c, DiagonalMatrixGivesSortedEigenvaluesAndUnitVectors) {
    CMatrix h(9), o = identity(3);
    at(h, 3, 0, 0) = 3.0;
    at(h, 3, 1, 1) = 1.0;
    at(h, 3, 2, 2) = 2.0;
    const Solution s = solve(h, o, 3);
    EXPECT_EQ(s.status, numlib::kEigOk);
    EXPECT_EQ(s.fallbk, 0);
    EXPECT_EQ(s.e, (std::vector<double>{1.0, 2.0, 3.0}));
    // Eigenvector of 1 is +-e2, of 2 is +-e3, of 3 is +-e1 (any phase).
    const std::size_t where[3] = {1, 2, 0};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(std::abs(at(s.z, 3, i, k)), i == where[k] ? 1.0 : 0.0, 1e-15);
    EXPECT_EQ(s.z, s.z_in_o) << "H and O both receive the eigenvectors";
}

// Pairs built with known eigenvalues: distinct, degenerate, clustered, with
// an ill-conditioned overlap, and of the sizes the engine solves.
struct KnownSpectrumCase {
    const char* name;
    std::vector<double> eigenvalues;
    double b_condition;  // the overlap's condition number is its square
    double eigenvalue_tol;
    double residual_tol;
};


std::vector<double> degenerate_spectrum() {
    // Multiplicities 3, 5, 1, 4 (their vectors must stay orthogonal).
    const std::pair<double, int> levels[] = {{2.0, 4}, {0.75, 1}, {0.25, 5}, {-1.5, 3}};
    std::vector<double> d;
    for (const auto& [value, count] : levels) d.insert(d.end(), static_cast<std::size_t>(count), value);
    return d;
}

std::vector<double> clustered_spectrum() {
    // Groups of eigenvalues 1e-9 apart, far closer than the grouping criterion.
    std::vector<double> d;
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 4; ++k) d.push_back(g + 1e-9 * k);
    return d;
}

class KnownSpectrum : public ::testing::TestWithParam<KnownSpectrumCase> {};

TEST_P(KnownSpectrum, EigenpairsSatisfyTheIdentities) {
    const KnownSpectrumCase& c = GetParam();
    const std::size_t n = c.eigenvalues.size();
    const HermitianPair p = hermitian_pair(c.eigenvalues, c.b_condition, 1234u + static_cast<unsigned>(n));
    const Solution s = solve(p.h, p.o, n);
    ASSERT_EQ(s.status, numlib::kEigOk);
    EXPECT_EQ(s.fallbk, 0);
    std::vector<double> expected = c.eigenvalues;
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(s.e[i], expected[i], c.eigenvalue_tol) << i;
    EXPECT_TRUE(std::is_sorted(s.e.begin(), s.e.end()));
    const Residuals r = residuals(p.h, p.o, s, n);
    EXPECT_LT(r.eigen, c.residual_tol);
    EXPECT_LT(r.orthonormal, c.residual_tol);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownSpectrum,
    ::testing::Values(KnownSpectrumCase{"order1", {4.5}, 3.0, 1e-13, 1e-13},
                      KnownSpectrumCase{"order2", {-1.0, 1.0}, 2.0, 1e-13, 1e-13},
                      KnownSpectrumCase{"order7", spread(7, -2.0, 3.0), 4.0, 1e-12, 1e-12},  // odd: a row and a column left over from the pairs
                      KnownSpectrumCase{"order10", spread(10, -3.0, 5.0), 10.0, 1e-12, 1e-12},
                      KnownSpectrumCase{"degenerate", degenerate_spectrum(), 5.0, 1e-12, 1e-11},
                      KnownSpectrumCase{"clustered", clustered_spectrum(), 5.0, 1e-12, 1e-10},
                      KnownSpectrumCase{"ill_conditioned_overlap", spread(40, -2.0, 2.0), 1e5,
                                        1e-6, 1e-6},
                      KnownSpectrumCase{"order100", spread(100, -10.0, 10.0), 20.0, 1e-11, 1e-11},
                      KnownSpectrumCase{"order300", spread(300, -1.0, 1.0), 10.0, 1e-11, 1e-11}),
    [](const auto& info) { return std::string(info.param.name); });

// Few distinct, heavily repeated eigenvalues in a random basis (as at
// high-symmetry k-points): the tridiagonal matrix has long runs of tiny
// off-diagonal elements next to diagonal elements near zero, and eigenvalues
// equal to rounding.  Every eigenvalue must come out to rounding and the
// vectors O-orthonormal to the level of a reference LAPACK solver.
struct RepeatedLevelsCase {
    const char* name;
    std::vector<double> levels;  // cycled through to fill the spectrum
    double overlap_scale;        // O = overlap_scale * I
    std::size_t n;
};

class RepeatedLevels : public ::testing::TestWithParam<RepeatedLevelsCase> {};

TEST_P(RepeatedLevels, GiveEigenvaluesToRoundingAndOrthonormalVectors) {
    const RepeatedLevelsCase& c = GetParam();
    std::vector<double> d(c.n);
    for (std::size_t i = 0; i < c.n; ++i) d[i] = c.levels[i % c.levels.size()];
    const HermitianPair p = scaled_identity_pair(d, c.overlap_scale, 4321u + static_cast<unsigned>(c.n));
    const Solution s = solve(p.h, p.o, c.n);
    EXPECT_EQ(s.status, numlib::kEigOk);
    std::sort(d.begin(), d.end());
    double scale = 0.0;
    for (double x : d) scale = std::max(scale, std::abs(x));
    double worst = 0.0;
    for (std::size_t i = 0; i < c.n; ++i) worst = std::max(worst, std::abs(s.e[i] - d[i]));
    EXPECT_LT(worst, 1e-13 * scale);
    const Residuals r = residuals(p.h, p.o, s, c.n);
    EXPECT_LT(r.eigen, 1e-13);
    EXPECT_LT(r.orthonormal, 1e-13);

    const Solution values_only = solve(p.h, p.o, c.n, 1, 1, 0);
    EXPECT_EQ(values_only.status, numlib::kEigOk);
    worst = 0.0;
    for (std::size_t i = 0; i < c.n; ++i) worst = std::max(worst, std::abs(values_only.e[i] - d[i]));
    EXPECT_LT(worst, 1e-13 * scale) << "eigenvalues only";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatedLevels,
    ::testing::Values(RepeatedLevelsCase{"minus1_0_1", {-1.0, 0.0, 1.0}, 1.0, 100},
                      RepeatedLevelsCase{"double_zero", {0.0, 0.0, 1.0}, 1.0, 100},
                      RepeatedLevelsCase{"zero_one", {0.0, 1.0}, 1.0, 100},
                      RepeatedLevelsCase{"near_zero", {-1.0, 1e-3, 1.0}, 1.0, 100},
                      RepeatedLevelsCase{"overlap2", {-1.0, 0.3, 1.0}, 2.0, 100},
                      RepeatedLevelsCase{"overlap2_wide", {-2.0, 0.0, 5.0}, 2.0, 100},
                      RepeatedLevelsCase{"wide", {-2.0, 0.0, 5.0}, 1.0, 100},
                      RepeatedLevelsCase{"cluster", {0.5, 0.5 + 1e-10, 0.5 + 2e-10, 2.0}, 1.0, 100},
                      RepeatedLevelsCase{"minus1_0_1_n500", {-1.0, 0.0, 1.0}, 1.0, 500},
                      RepeatedLevelsCase{"wide_n500", {-2.0, 0.0, 5.0}, 1.0, 500},
                      RepeatedLevelsCase{"cluster_n500", {0.5, 0.5 + 1e-10, 0.5 + 2e-10, 2.0}, 1.0, 500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibEigen1c, SplitTridiagonalGivesUnitVectorsOfTheSubmatrices) {
    // H block diagonal with a zero coupling: the tridiagonal matrix splits.
    const std::size_t n = 6;
    CMatrix h(n * n);
    for (std::size_t i = 0; i < n; ++i) at(h, n, i, i) = static_cast<double>(i % 3);
    at(h, n, 0, 1) = cplx(0.0, 0.5);
    at(h, n, 1, 0) = cplx(0.0, -0.5);
    at(h, n, 4, 5) = 0.25;
    at(h, n, 5, 4) = 0.25;
    const Solution s = solve(h, identity(n), n);
    ASSERT_EQ(s.status, numlib::kEigOk);
    const Residuals r = residuals(h, identity(n), s, n);
    EXPECT_LT(r.eigen, 1e-14);
    EXPECT_LT(r.orthonormal, 1e-14);
}

TEST(LibEigen1c, TwoBlocksAlternateTheirEigenvalues) {
    CMatrix h(16), o = identity(4);
    at(h, 4, 0, 0) = 1.0;
    at(h, 4, 1, 1) = 5.0;
    at(h, 4, 2, 2) = 2.0;
    at(h, 4, 3, 3) = 3.0;
    // An off-diagonal block is neither read nor written.
    at(h, 4, 3, 0) = 99.0;
    at(h, 4, 0, 3) = 99.0;
    at(o, 4, 2, 1) = 77.0;
    const Solution s = solve(h, o, 4, 2, 1);
    EXPECT_EQ(s.e, (std::vector<double>{1.0, 2.0, 5.0, 3.0}));
    EXPECT_EQ(at(s.z, 4, 3, 0), cplx(99.0));
    EXPECT_EQ(at(s.z_in_o, 4, 2, 1), cplx(77.0));
    EXPECT_EQ(std::abs(at(s.z, 4, 2, 2)), 1.0) << "block 2's first vector is its own e1";
}

TEST(LibEigen1c, BlockCountThatDoesNotDivideTheOrderStops) {
    CMatrix h = identity(5), o = identity(5);
    std::vector<double> e(5);
    int fallbk = 0;
    try {
        (void)LIB_EIGEN1C(5, h, o, e, 2, 1, 1, fallbk, 0, 1e-7);
        FAIL() << "no stop";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<lib_eigen1c>: error in dimension");
    }
}

TEST(LibEigen1c, EigenvaluesOnlyLeaveTheMatricesUnchanged) {
    const HermitianPair p = hermitian_pair(spread(12, -1.0, 1.0), 3.0, 77u);
    const Solution with = solve(p.h, p.o, 12);
    const Solution without = solve(p.h, p.o, 12, 1, 1, 0);
    EXPECT_EQ(without.z, p.h);
    EXPECT_EQ(without.z_in_o, p.o);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(without.e[i], with.e[i], 1e-13);
}

TEST(LibEigen1c, IndefiniteOverlapGoesThroughTheLowdinFallback) {
    // O = diag(1, -1), H = diag(2, 3): H z = e O z has e = 2 (z = e1) and
    // e = -3 (z = e2 up to a phase; z^H O z = -1 is what Lowdin gives with W = diag(1, i)).
    CMatrix h(4), o(4);
    at(h, 2, 0, 0) = 2.0;
    at(h, 2, 1, 1) = 3.0;
    at(o, 2, 0, 0) = 1.0;
    at(o, 2, 1, 1) = -1.0;
    const Solution s = solve(h, o, 2);
    EXPECT_EQ(s.fallbk, 1);
    EXPECT_EQ(s.status, numlib::kEigOk);
    ASSERT_EQ(s.e.size(), 2u);
    EXPECT_NEAR(s.e[0], -3.0, 1e-14);
    EXPECT_NEAR(s.e[1], 2.0, 1e-14);
    const Residuals r = residuals(h, o, s, 2);
    EXPECT_LT(r.eigen, 1e-14);
}

TEST(LibEigen1c, FallbackFlagReportsTheLastBlock) {
    // Block 1 needs the fallback, block 2 does not.
    CMatrix h = identity(4), o = identity(4);
    at(o, 4, 1, 1) = -1.0;
    Solution s = solve(h, o, 4, 2, 1);
    EXPECT_EQ(s.fallbk, 0);
    // Now the other way round.
    o = identity(4);
    at(o, 4, 3, 3) = -1.0;
    s = solve(h, o, 4, 2, 1);
    EXPECT_EQ(s.fallbk, 1);
}

TEST(LibEigen1c, ChecksAreSilentForAGoodSolutionAndReportEveryQuantityAtZeroTolerance) {
    const std::size_t n = 3;
    const HermitianPair p = hermitian_pair({-1.0, 0.5, 2.0}, 2.0, 5u);
    std::vector<double> e(n);
    int fallbk = 0;
    {
        CapturedOutput out;
        CMatrix h = p.h, o = p.o;
        ASSERT_EQ(LIB_EIGEN1C(3, h, o, e, 1, 1, 1, fallbk, 1, 1e-7), 0);
        EXPECT_EQ(out.str(), "");
    }
    {
        CapturedOutput out;
        CMatrix h = p.h, o = p.o;
        ASSERT_EQ(LIB_EIGEN1C(3, h, o, e, 1, 1, 1, fallbk, 1, 0.0), 0);
        EXPECT_EQ(out.lines_containing(" <EIGEN>: WRONG EIGENVECTORS:"), 9);
        EXPECT_EQ(out.lines_containing(" <EIGEN>: WRONG ORTHOGONALIZATION:"), 6);
        EXPECT_EQ(out.lines_containing(" <EIGEN>: WRONG NORMALIZATION:"), 3);
    }
}

TEST(LibEigen1c, WorkStorageIsCountedAndGivenBack) {
    engine::MemoryBook book;
    book.add(0.001, "EARLIER");  // a small earlier peak that the solver's work storage passes
    book.release(0.001);
    const HermitianPair p = hermitian_pair(spread(32, -1.0, 1.0), 2.0, 9u);
    CMatrix h = p.h, o = p.o;
    std::vector<double> e(32);
    int fallbk = 0;
    ASSERT_EQ(LIB_EIGEN1C(32, h, o, e, 1, 1, 1, fallbk, 0, 1e-7, &book), 0);
    EXPECT_EQ(book.current(), 0.0);
    EXPECT_DOUBLE_EQ(book.peak(), 3.0 * 2.0 * 32 * 32 * 8 / 1048576.0);
    EXPECT_EQ(book.peak_routine(), "<LIB_EIGEN1C> Subroutine");
}

// The second-difference matrix tridiag(-1, 2, -1) of order n has the
// eigenvalues 2 - 2 cos(k pi / (n + 1)) and the eigenvectors
// sin(j k pi / (n + 1)) (a textbook result).
class SecondDifference : public ::testing::Test {
protected:
    static constexpr int n = 12;
    std::vector<double> d = std::vector<double>(n, 2.0);
    std::vector<double> e = std::vector<double>(n, -1.0);
    std::vector<double> e2 = std::vector<double>(n, 1.0);
    SecondDifference() {
        e[0] = 0.0;
        e2[0] = 0.0;
    }
    static double eigenvalue(int k) { return 2.0 - 2.0 * std::cos(k * std::numbers::pi / (n + 1)); }
    // |cosine| between column k of z and the k-th textbook vector.
    static double alignment(const std::vector<double>& z, int k) {
        double dot = 0.0, norm_z = 0.0, norm_v = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double v = std::sin(j * k * std::numbers::pi / (n + 1));
            const double zj = z[static_cast<std::size_t>((j - 1) + (k - 1) * n)];
            dot += v * zj;
            norm_z += zj * zj;
            norm_v += v * v;
        }
        return std::abs(dot) / std::sqrt(norm_z * norm_v);
    }
};

TEST_F(SecondDifference, ImplicitQlAndInverseIterationGiveTheTextbookPairs) {
    std::vector<double> w(n), rv1(n), rv(5 * n), z(n * n);
    std::vector<int> ind(n);
    ASSERT_EQ(numlib::EIG_IMTQLV(n, d, e, e2, w, ind, rv1), 0);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(w[k - 1], eigenvalue(k), 1e-14);
    ASSERT_EQ(numlib::EIG_TINVIT(n, d, e, e2, w, ind, z, rv), 0);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(alignment(z, k), 1.0, 1e-14);
}

TEST_F(SecondDifference, QlWithVectorsGivesTheTextbookPairs) {
    std::vector<double> z(n * n, 0.0);
    for (int i = 0; i < n; ++i) z[static_cast<std::size_t>(i + i * n)] = 1.0;
    ASSERT_EQ(numlib::EIG_IMTQL2(n, d, e, z), 0);
    for (int k = 1; k <= n; ++k) {
        EXPECT_NEAR(d[k - 1], eigenvalue(k), 1e-14);
        EXPECT_NEAR(alignment(z, k), 1.0, 1e-14);
    }
}

}  // namespace

namespace {

// The lowest nvec vectors alone are those of the full solve to the last bit
// (each column goes back to the original basis with the same neighbours
// whatever the count); the columns not formed come back zero.  Odd and even
// counts take the paired and single column paths of the plain solver, and
// counts inside, at and past a chunk of the blocked solver's way back; two
// spin blocks take nvec per block.
class LowestVectors : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LowestVectors, OnlyMatchTheFullSolveBitForBit) {
    const std::size_t m = GetParam();
    const HermitianPair one = hermitian_pair(spread(m, -2.0, 3.0), 4.0, 31u);
    const HermitianPair two = hermitian_pair(spread(m, -1.0, 2.0), 2.0, 47u);
    for (const std::size_t nb : {std::size_t{1}, std::size_t{2}}) {
        // nb blocks on the diagonal of a matrix of order nb m.
        const std::size_t n = nb * m;
        CMatrix h(n * n), o(n * n);
        for (std::size_t b = 0; b < nb; ++b) {
            const HermitianPair& p = b == 0 ? one : two;
            for (std::size_t j = 0; j < m; ++j)
                for (std::size_t i = 0; i < m; ++i) {
                    at(h, n, b * m + i, b * m + j) = at(p.h, m, i, j);
                    at(o, n, b * m + i, b * m + j) = at(p.o, m, i, j);
                }
        }
        const int blocks = static_cast<int>(nb);
        CMatrix hf = h, of = o;
        std::vector<double> ef(n);
        int fallbk = -1;
        ASSERT_EQ(LIB_EIGEN1C(static_cast<int>(n), hf, of, ef, blocks, 1, 1, fallbk, 0, 1e-7), numlib::kEigOk);
        const int mi = static_cast<int>(m);
        for (const int nvec : {0, 3, 4, 40, 63, 64, 65, mi - 1, mi}) {
            SCOPED_TRACE("blocks " + std::to_string(nb) + ", nvec " + std::to_string(nvec));
            CMatrix hv = h, ov = o;
            std::vector<double> ev(n);
            ASSERT_EQ(LIB_EIGEN1C(static_cast<int>(n), hv, ov, ev, blocks, 1, 1, fallbk, 0, 1e-7, nullptr, nvec),
                      numlib::kEigOk);
            EXPECT_EQ(ev, ef);
            const std::size_t formed = std::min(m, static_cast<std::size_t>(nvec));
            for (std::size_t b = 0; b < nb; ++b)
                for (std::size_t c = 0; c < m; ++c)
                    for (std::size_t r = 0; r < m; ++r) {
                        const std::size_t i = b * m + r, j = b * m + c;
                        const cplx want = c < formed ? at(of, n, i, j) : cplx{};
                        ASSERT_EQ(at(ov, n, i, j), want) << "row " << i << " column " << j;
                        ASSERT_EQ(at(hv, n, i, j), want) << "row " << i << " column " << j;
                    }
        }
    }
}

// Order 11 goes through the plain solver, 130 through the blocked one.
INSTANTIATE_TEST_SUITE_P(Orders, LowestVectors, ::testing::Values(std::size_t{11}, std::size_t{130}));

}  // namespace
