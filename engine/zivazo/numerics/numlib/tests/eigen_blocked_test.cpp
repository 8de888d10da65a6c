// The blocked Hermitian eigensolver (the orders from which LIB_EIGEN1C takes
// it) against LAPACK's zhegv, the independent reference here, and its
// divide-and-conquer stage against LAPACK's dstev and textbook spectra.
// Besides the eigenvalues, every case checks the identities of the results:
// H Z = O Z diag(E) and Z^H O Z = I (Q^T Q = I and T Q = Q diag(E) for the
// tridiagonal stage), against what the reference itself reaches.

#include "numlib/eigen_herm.h"
#include "numlib/eigen_herm_stages.h"

#include "eigen_fixtures.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/work_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <thread>

extern "C" void zhegv_(const int* itype, const char* jobz, const char* uplo, const int* n, std::complex<double>* a,
                       const int* lda, std::complex<double>* b, const int* ldb, double* w,
                       std::complex<double>* work, const int* lwork, double* rwork, int* info);
extern "C" void dstev_(const char* jobz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
                       int* info);

namespace {

using namespace numlib_test;

Solution lapack_solve(const CMatrix& h, const CMatrix& o, std::size_t n) {
    Solution s;
    s.z = h;
    CMatrix b = o;
    s.e.assign(n, 0.0);
    const int ni = static_cast<int>(n), itype = 1, lwork = 64 * ni;
    std::vector<cplx> work(static_cast<std::size_t>(lwork));
    std::vector<double> rwork(3 * n);
    zhegv_(&itype, "V", "U", &ni, s.z.data(), &ni, b.data(), &ni, s.e.data(), work.data(), &lwork, rwork.data(),
           &s.status);
    return s;
}

// H Hermitian with entries in the unit square, O = B B^H / n + I (the
// benchmark's pairs).
HermitianPair random_pair(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    HermitianPair p{CMatrix(n * n), identity(n)};
    const CMatrix b = random_matrix(n, seed + 1);
    const CMatrix bbh = multiply(b, adjoint(b, n), n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i <= j; ++i) {
            const cplx v = i == j ? cplx(dist(gen), 0.0) : cplx(dist(gen), dist(gen));
            at(p.h, n, i, j) = v;
            at(p.h, n, j, i) = std::conj(v);
            at(p.o, n, i, j) += at(bbh, n, i, j) / static_cast<double>(n);
            if (i != j) at(p.o, n, j, i) = std::conj(at(p.o, n, i, j));
        }
    return p;
}

std::vector<double> cycled(std::size_t n, const std::vector<double>& levels) {
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = levels[i % levels.size()];
    return d;
}

std::vector<double> clusters(std::size_t n) {
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<double>(i % 5) + 1e-9 * static_cast<double>(i / 5);
    return d;
}

struct AgreementCase {
    const char* name;
    std::size_t n;
    HermitianPair (*make)(std::size_t n);
    double eigenvalue_tol;  // relative to the largest |eigenvalue|
};

class AgreesWithLapack : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(AgreesWithLapack, InEigenvaluesAndReachesItsResiduals) {
    const AgreementCase& c = GetParam();
    const HermitianPair p = c.make(c.n);
    const Solution own = solve(p.h, p.o, c.n);
    const Solution ref = lapack_solve(p.h, p.o, c.n);
    ASSERT_EQ(ref.status, 0);
    ASSERT_EQ(own.status, numlib::kEigOk);
    EXPECT_EQ(own.fallbk, 0);
    EXPECT_TRUE(std::is_sorted(own.e.begin(), own.e.end()));
    double scale = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < c.n; ++i) {
        scale = std::max(scale, std::abs(ref.e[i]));
        worst = std::max(worst, std::abs(own.e[i] - ref.e[i]));
    }
    EXPECT_LE(worst, c.eigenvalue_tol * scale);

    const Residuals r_own = residuals(p.h, p.o, own, c.n);
    const Residuals r_ref = residuals(p.h, p.o, ref, c.n);
    EXPECT_LE(r_own.eigen, std::max(8.0 * r_ref.eigen, 1e-13)) << "reference " << r_ref.eigen;
    EXPECT_LE(r_own.orthonormal, std::max(8.0 * r_ref.orthonormal, 1e-13)) << "reference " << r_ref.orthonormal;

    const Solution values_only = solve(p.h, p.o, c.n, 1, 1, 0);
    ASSERT_EQ(values_only.status, numlib::kEigOk);
    worst = 0.0;
    for (std::size_t i = 0; i < c.n; ++i) worst = std::max(worst, std::abs(values_only.e[i] - ref.e[i]));
    EXPECT_LE(worst, c.eigenvalue_tol * scale) << "eigenvalues only";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgreesWithLapack,
    ::testing::Values(
        AgreementCase{"random_96", 96, [](std::size_t n) { return random_pair(n, 96u); }, 1e-12},
        AgreementCase{"random_97", 97, [](std::size_t n) { return random_pair(n, 97u); }, 1e-12},
        AgreementCase{"random_230", 230, [](std::size_t n) { return random_pair(n, 230u); }, 1e-12},
        AgreementCase{"spread_150", 150, [](std::size_t n) { return hermitian_pair(spread(n, -3.0, 4.0), 10.0, 5u); },
                      1e-12},
        AgreementCase{"degenerate_160", 160,
                      [](std::size_t n) { return hermitian_pair(cycled(n, {-1.0, 0.25, 2.0}), 3.0, 6u); }, 1e-12},
        AgreementCase{"repeated_unit_overlap_200", 200,
                      [](std::size_t n) { return scaled_identity_pair(cycled(n, {-2.0, 0.0, 5.0}), 1.0, 7u); },
                      1e-13},
        AgreementCase{"clustered_128", 128, [](std::size_t n) { return hermitian_pair(clusters(n), 4.0, 8u); },
                      1e-12},
        AgreementCase{"ill_conditioned_overlap_120", 120,
                      [](std::size_t n) { return hermitian_pair(spread(n, -2.0, 2.0), 1e4, 9u); }, 1e-7}),
    [](const auto& info) { return std::string(info.param.name); });

// Within a sharing loop of one point the other threads take the solver's
// chunks of columns (both solves of the standard form, the reduction's
// products with the matrix and its trailing updates, the way back, the
// overlap's vectors): the solution is the one of the calling thread alone,
// to the bit.
// (The tests run with OMP_NUM_THREADS=2: one thread takes chunks.)
TEST(BlockedSolver, ChunksOnTheFreeThreadsGiveTheSameBits) {
    const std::size_t n = 230;
    const HermitianPair p = random_pair(n, 31u);
    const Solution alone = solve(p.h, p.o, n);
    ASSERT_EQ(alone.status, numlib::kEigOk);
    Solution shared;
    engine::sharing_points(1, 1, [&](int, int) {
        // Let the free thread reach the loop's desk before the first chunks.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shared = solve(p.h, p.o, n);
    });
    ASSERT_EQ(shared.status, numlib::kEigOk);
    EXPECT_TRUE(shared.e == alone.e);
    EXPECT_TRUE(shared.z == alone.z);
    EXPECT_TRUE(shared.z_in_o == alone.z_in_o);
}

TEST(BlockedSolver, IndefiniteOverlapGoesThroughTheLowdinFallback) {
    // H = diag(1 .. n), O = I but for O(n, n) = -1: e = -n and 1 .. n - 1.
    const std::size_t n = 120;
    CMatrix h(n * n), o = identity(n);
    for (std::size_t i = 0; i < n; ++i) at(h, n, i, i) = static_cast<double>(i + 1);
    at(o, n, n - 1, n - 1) = -1.0;
    const Solution s = solve(h, o, n);
    EXPECT_EQ(s.fallbk, 1);
    EXPECT_EQ(s.status, numlib::kEigOk);
    EXPECT_NEAR(s.e[0], -static_cast<double>(n), 1e-12);
    for (std::size_t i = 1; i < n; ++i) EXPECT_NEAR(s.e[i], static_cast<double>(i), 1e-12) << i;
    EXPECT_LT(residuals(h, o, s, n).eigen, 1e-13);
}

// A large sector's diagonalisation polls the abort inside its stages and,
// under a progress scope, says where it is; a stop thrown by the poll leaves
// the solver.  Without a scope nothing is printed.
TEST(BlockedSolver, PollsAndReportsProgressInsideItsStages) {
    const std::size_t n = 200;
    const HermitianPair p = random_pair(n, 5u);
    std::vector<double> e(n);
    int fallbk = 0;
    int polls = 0;
    {
        engine::LongWorkPoll count([&] { ++polls; }, std::chrono::seconds(0));
        engine::testing::CapturedOutput silent;
        CMatrix h = p.h, o = p.o;
        ASSERT_EQ(numlib::LIB_EIGEN1C(static_cast<int>(n), h, o, e, 1, 1, 1, fallbk, 0, 1e-7), 0);
        EXPECT_EQ(silent.str(), "");
    }
    EXPECT_GT(polls, 4);
    {
        engine::testing::CapturedOutput out;
        const engine::LongWorkProgress progress("RAT_SHLHAMDIAG", "sector", std::chrono::seconds(0));
        CMatrix h = p.h, o = p.o;
        ASSERT_EQ(numlib::LIB_EIGEN1C(static_cast<int>(n), h, o, e, 1, 1, 1, fallbk, 0, 1e-7), 0);
        for (const char* stage : {"standard form, column 1 of 200", "tridiagonal reduction, column 1 of 200",
                                  "tridiagonal eigenproblem, order 200 of 200", "back-transformation, reflector 1 of 199",
                                  "vectors of the overlap, column 1 of 200"})
            EXPECT_NE(out.str().find(" <RAT_SHLHAMDIAG>:: sector: " + std::string(stage) + "\n"), std::string::npos)
                << stage << "\n" << out.str();
    }
    int seen = 0;
    engine::LongWorkPoll stop([&] {
        if (++seen == polls / 2) throw engine::RunStop("Aborted.", engine::StopKind::aborted);
    }, std::chrono::seconds(0));
    CMatrix h = p.h, o = p.o;
    EXPECT_THROW((void)numlib::LIB_EIGEN1C(static_cast<int>(n), h, o, e, 1, 1, 1, fallbk, 0, 1e-7), engine::RunStop);
    EXPECT_EQ(seen, polls / 2);
}

TEST(BlockedSolver, WorkStorageIsCountedAndGivenBack) {
    engine::MemoryBook book;
    const std::size_t n = 100;
    const HermitianPair p = random_pair(n, 3u);
    CMatrix h = p.h, o = p.o;
    std::vector<double> e(n);
    int fallbk = 0;
    ASSERT_EQ(numlib::LIB_EIGEN1C(static_cast<int>(n), h, o, e, 1, 1, 1, fallbk, 0, 1e-7, &book), 0);
    EXPECT_EQ(book.current(), 0.0);
    // The three complex copies and at least the two real matrices of the
    // divide-and-conquer stage.
    const double matrix_mb = 16.0 * static_cast<double>(n * n) / 1048576.0;
    EXPECT_GE(book.peak(), 4.0 * matrix_mb);
    EXPECT_LT(book.peak(), 5.0 * matrix_mb);
    EXPECT_EQ(book.peak_routine(), "<LIB_EIGEN1C> Subroutine");
}

// The divide-and-conquer stage on its own: symmetric tridiagonal matrices
// with diagonal d and off-diagonal e (e[i] couples rows i and i + 1).
struct Tridiagonal {
    std::vector<double> d, e;
};

struct TridiagonalCase {
    const char* name;
    Tridiagonal (*make)();
};

Tridiagonal second_difference() {
    return {std::vector<double>(200, 2.0), std::vector<double>(199, -1.0)};
}

// Wilkinson's W21+ glued six times by 1e-9: pairs of eigenvalues equal to
// far below the deflation tolerance, and clusters across the blocks.
Tridiagonal glued_wilkinson() {
    Tridiagonal t;
    for (int block = 0; block < 6; ++block)
        for (int i = 0; i < 21; ++i) {
            t.d.push_back(std::abs(10.0 - i));
            if (block < 5 || i < 20) t.e.push_back(i < 20 ? 1.0 : 1e-9);
        }
    return t;
}

Tridiagonal random_tridiagonal() {
    std::mt19937_64 gen(11u);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Tridiagonal t;
    for (int i = 0; i < 300; ++i) t.d.push_back(dist(gen));
    for (int i = 0; i < 299; ++i) t.e.push_back(dist(gen));
    return t;
}

// Nearly a multiple of the identity: every eigenvalue within 2e-9 of 1.
Tridiagonal near_identity() {
    return {std::vector<double>(150, 1.0), std::vector<double>(149, 1e-9)};
}

// Zero couplings split the matrix, and a piece may be a single row.
Tridiagonal split_pieces() {
    Tridiagonal t = random_tridiagonal();
    for (const std::size_t i : {0u, 40u, 41u, 150u, 298u}) t.e[i] = 0.0;
    return t;
}

Tridiagonal tiny_scale() {
    Tridiagonal t = random_tridiagonal();
    for (double& x : t.d) x *= 1e-200;
    for (double& x : t.e) x *= 1e-200;
    return t;
}

Tridiagonal huge_scale() {
    Tridiagonal t = random_tridiagonal();
    for (double& x : t.d) x *= 1e200;
    for (double& x : t.e) x *= 1e200;
    return t;
}

class DivideAndConquer : public ::testing::TestWithParam<TridiagonalCase> {};

TEST_P(DivideAndConquer, MatchesTheReferenceAndGivesOrthonormalVectors) {
    const Tridiagonal t = GetParam().make();
    const int n = static_cast<int>(t.d.size());
    const auto un = t.d.size();
    std::vector<double> d = t.d, e = t.e, q(un * un), work(2 * un * un + 8 * un);
    std::vector<int> iwork(6 * un);
    ASSERT_EQ(numlib::EIG_TRIDIVIDE(n, d, e, q, work, iwork), 0);

    std::vector<double> ref_d = t.d, ref_e = t.e, unused(1);
    int info = 0, one = 1;
    dstev_("N", &n, ref_d.data(), ref_e.data(), unused.data(), &one, unused.data(), &info);
    ASSERT_EQ(info, 0);
    double norm = 0.0;
    for (std::size_t i = 0; i < un; ++i)
        norm = std::max(norm, std::abs(t.d[i]) + (i > 0 ? std::abs(t.e[i - 1]) : 0.0) +
                                  (i + 1 < un ? std::abs(t.e[i]) : 0.0));
    const double eps = DBL_EPSILON;
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
    double worst = 0.0;
    for (std::size_t i = 0; i < un; ++i) worst = std::max(worst, std::abs(d[i] - ref_d[i]));
    // LAPACK's own divide and conquer (dstedc) is 17 eps ||T|| from dstev on
    // the random matrix of order 300.
    EXPECT_LE(worst, 40.0 * eps * norm);

    double residual = 0.0, orthogonality = 0.0;
    for (std::size_t j = 0; j < un; ++j) {
        const double* qj = q.data() + j * un;
        for (std::size_t i = 0; i < un; ++i) {
            double tq = t.d[i] * qj[i];
            if (i > 0) tq += t.e[i - 1] * qj[i - 1];
            if (i + 1 < un) tq += t.e[i] * qj[i + 1];
            residual = std::max(residual, std::abs(tq - d[j] * qj[i]));
        }
        for (std::size_t k = 0; k <= j; ++k) {
            double dot = 0.0;
            for (std::size_t i = 0; i < un; ++i) dot += q[i + k * un] * qj[i];
            orthogonality = std::max(orthogonality, std::abs(dot - (k == j ? 1.0 : 0.0)));
        }
    }
    EXPECT_LE(residual, 100.0 * eps * norm);
    EXPECT_LE(orthogonality, 100.0 * eps * static_cast<double>(n));
}

INSTANTIATE_TEST_SUITE_P(Cases, DivideAndConquer,
                         ::testing::Values(TridiagonalCase{"second_difference", second_difference},
                                           TridiagonalCase{"glued_wilkinson", glued_wilkinson},
                                           TridiagonalCase{"random", random_tridiagonal},
                                           TridiagonalCase{"near_identity", near_identity},
                                           TridiagonalCase{"split_pieces", split_pieces},
                                           TridiagonalCase{"tiny_scale", tiny_scale},
                                           TridiagonalCase{"huge_scale", huge_scale}),
                         [](const auto& info) { return std::string(info.param.name); });

// The textbook pairs of tridiag(-1, 2, -1): eigenvalues 2 - 2 cos(k pi /
// (n + 1)), vectors sin(j k pi / (n + 1)).
TEST(DivideAndConquer, SecondDifferenceGivesTheTextbookPairs) {
    const int n = 200;
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> d(un, 2.0), e(un - 1, -1.0), q(un * un), work(2 * un * un + 8 * un);
    std::vector<int> iwork(6 * un);
    ASSERT_EQ(numlib::EIG_TRIDIVIDE(n, d, e, q, work, iwork), 0);
    for (int k = 1; k <= n; ++k) {
        const double angle = k * std::numbers::pi / (n + 1);
        EXPECT_NEAR(d[static_cast<std::size_t>(k - 1)], 2.0 - 2.0 * std::cos(angle), 1e-14) << k;
        double dot = 0.0, norm = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double v = std::sin(j * angle);
            dot += v * q[static_cast<std::size_t>((j - 1) + (k - 1) * n)];
            norm += v * v;
        }
        EXPECT_NEAR(std::abs(dot) / std::sqrt(norm), 1.0, 1e-13) << k;
    }
}

TEST(DivideAndConquer, ZeroMatrixGivesUnitVectors) {
    const std::size_t n = 70;
    std::vector<double> d(n, 0.0), e(n - 1, 0.0), q(n * n), work(2 * n * n + 8 * n);
    std::vector<int> iwork(6 * n);
    ASSERT_EQ(numlib::EIG_TRIDIVIDE(static_cast<int>(n), d, e, q, work, iwork), 0);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(q[i + j * n], i == j ? 1.0 : 0.0);
}

}  // namespace
