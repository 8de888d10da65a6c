// The generalised non-Hermitian eigenproblem: right and left eigenvectors,
// the resolvent they represent, ordering, two-block layout, and its stops.
// The Hermitian cases are cross-checked against the separate Hermitian
// solver, which shares no eigen-solution code with this one.

#include "numlib/eigen_general.h"

#include "numlib/cfinv.h"
#include "numlib/eigen_herm.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "bounded_call.h"
#include "matrix_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace numlib_test;
using numlib::CMPEIG1A;

using engine::testing::CapturedOutput;

struct Result {
    CMatrix left;   // hmat on return: left eigenvectors transposed
    CMatrix right;  // omat on return
    std::vector<cplx> eig;
    int ierr = -1;
};

Result solve(const CMatrix& h, const CMatrix& o, std::size_t n, int iblk2 = 1, int iblk1 = 1,
             int ivec = 1, int icheck = 0, double tol = 1e-7) {
    Result r;
    r.left = h;
    r.right = o;
    r.eig.assign(n, cplx(-99.0));
    CMPEIG1A(static_cast<int>(n), r.left, r.right, r.eig, iblk2, iblk1, ivec, r.ierr, icheck, tol);
    return r;
}

// (z O - H)^-1 by a direct inverse, the independent side of the checks.
CMatrix direct_resolvent(const CMatrix& h, const CMatrix& o, std::size_t n, cplx z) {
    CMatrix resolvent(n * n);
    for (std::size_t k = 0; k < n * n; ++k) resolvent[k] = z * o[k] - h[k];
    std::vector<int> ipiv(n);
    int info = 0;
    numlib::LIB_CFINV(static_cast<int>(n), resolvent, static_cast<int>(n), ipiv, info);
    EXPECT_EQ(info, 0);
    return resolvent;
}

// sum_j x_j r_j / (z - lambda_j) with R(j, :) = hmat(:, j): the resolvent
// of the pencil when the vectors are right.
CMatrix pole_expansion(const Result& r, std::size_t n, cplx z) {
    CMatrix expansion(n * n);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t c = 0; c < n; ++c)
            for (std::size_t j = 0; j < n; ++j)
                at(expansion, n, a, c) += at(r.right, n, a, j) * at(r.left, n, c, j) / (z - r.eig[j]);
    return expansion;
}

// H = O A with A = V diag(d) V^-1, so H x = lambda O x for lambda in d.
CMatrix non_hermitian_h(const CMatrix& o, const std::vector<cplx>& d, unsigned seed) {
    const std::size_t n = d.size();
    const CMatrix v = random_matrix(n, seed);
    CMatrix vinv = v;
    std::vector<int> ipiv(n);
    int info = 0;
    numlib::LIB_CFINV(static_cast<int>(n), vinv, static_cast<int>(n), ipiv, info);
    CMatrix dm(n * n);
    for (std::size_t i = 0; i < n; ++i) dm[i + i * n] = d[i];
    return multiply(o, multiply(multiply(v, dm, n), vinv, n), n);
}

// R O X = I to `tolerance`, with R(j, :) = hmat(:, j), and x_j^H O x_j = 1
// to 1e-12: the left and right vectors of a solution of the pencil (H, O).
void expect_biorthonormal(const Result& r, const CMatrix& o, std::size_t n, double tolerance) {
    const CMatrix ox = multiply(o, r.right, n);
    CMatrix rmat(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) at(rmat, n, j, i) = at(r.left, n, i, j);
    EXPECT_LT(max_abs_difference(multiply(rmat, ox, n), identity(n)), tolerance);
    const CMatrix gram = multiply(adjoint(r.right, n), ox, n);
    for (std::size_t j = 0; j < n; ++j) EXPECT_LT(std::abs(at(gram, n, j, j) - 1.0), 1e-12) << j;
}

TEST(Cmpeig1a, NonHermitianPairGivesTheResolventThroughRightAndLeftVectors) {
    const std::size_t n = 7;
    const HermitianPair base = hermitian_pair(std::vector<double>(n, 1.0), 4.0, 21u);
    const CMatrix& o = base.o;
    std::vector<cplx> d;
    for (std::size_t k = 0; k < n; ++k)
        d.push_back(cplx(static_cast<double>((k * 3) % n) - 3.0, 0.3 * static_cast<double>(k)));
    const CMatrix h = non_hermitian_h(o, d, 22u);

    CapturedOutput out;
    const Result r = solve(h, o, n, 1, 1, 1, 1, 1e-9);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_EQ(out.str(), "") << "the residual checks found nothing";

    // Sorted by real part; each chosen eigenvalue found.
    for (std::size_t k = 1; k < n; ++k) EXPECT_LE(r.eig[k - 1].real(), r.eig[k].real());
    for (const cplx& want : d) {
        double nearest = 1e300;
        for (const cplx& got : r.eig) nearest = std::min(nearest, std::abs(got - want));
        EXPECT_LT(nearest, 1e-10);
    }
    expect_biorthonormal(r, o, n, 1e-10);

    // (z O - H)^-1 = sum_j x_j r_j / (z - lambda_j) at a point off the spectrum.
    const cplx z(0.4, -1.1);
    EXPECT_LT(max_abs_difference(pole_expansion(r, n, z), direct_resolvent(h, o, n, z)), 1e-10);
}

TEST(Cmpeig1a, HermitianPairAgreesWithTheHermitianSolver) {
    for (std::size_t n : {1u, 4u, 60u}) {
        std::vector<double> d;
        for (std::size_t k = 0; k < n; ++k) d.push_back(std::sin(1.7 * static_cast<double>(k)));
        const HermitianPair p = hermitian_pair(d, 3.0, 31u + static_cast<unsigned>(n));
        const Result r = solve(p.h, p.o, n);
        ASSERT_EQ(r.ierr, 0);
        CMatrix h = p.h, o = p.o;
        std::vector<double> e(n);
        int fallbk = 0;
        ASSERT_EQ(numlib::LIB_EIGEN1C(static_cast<int>(n), h, o, e, 1, 1, 0, fallbk, 0, 1e-7), 0);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(r.eig[k].real(), e[k], 1e-11) << n << ' ' << k;
            EXPECT_NEAR(r.eig[k].imag(), 0.0, 1e-11) << n << ' ' << k;
        }
    }
}

TEST(Cmpeig1a, EigenvaluesOnlyLeaveTheMatricesUnchanged) {
    const HermitianPair p = hermitian_pair({3.0, -1.0, 2.0}, 2.0, 41u);
    const Result r = solve(p.h, p.o, 3, 1, 1, 0);
    EXPECT_EQ(r.left, p.h);
    EXPECT_EQ(r.right, p.o);
    EXPECT_NEAR(r.eig[0].real(), -1.0, 1e-13);
    EXPECT_NEAR(r.eig[1].real(), 2.0, 1e-13);
    EXPECT_NEAR(r.eig[2].real(), 3.0, 1e-13);
}

TEST(Cmpeig1a, OrderOneBlock) {
    const Result r = solve({cplx(6.0, 2.0)}, {4.0}, 1);
    EXPECT_NEAR(std::abs(r.eig[0] - cplx(1.5, 0.5)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(r.right[0] - 0.5), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(r.left[0] - 0.5), 0.0, 1e-15);
}

TEST(Cmpeig1a, EqualRealPartsKeepTheirOrder) {
    // Eigenvalues 2 + i, 2 + 2i, 1 in that order come out as 1, 2 + 2i, 2 + i.
    CMatrix h(9);
    at(h, 3, 0, 0) = cplx(2.0, 1.0);
    at(h, 3, 1, 1) = cplx(2.0, 2.0);
    at(h, 3, 2, 2) = 1.0;
    const Result r = solve(h, identity(3), 3);
    EXPECT_EQ(r.eig, (std::vector<cplx>{1.0, cplx(2.0, 2.0), cplx(2.0, 1.0)}));
    // The vectors moved with their eigenvalues.
    EXPECT_EQ(std::abs(at(r.right, 3, 2, 0)), 1.0);
    EXPECT_EQ(std::abs(at(r.right, 3, 1, 1)), 1.0);
    EXPECT_EQ(std::abs(at(r.right, 3, 0, 2)), 1.0);
}

TEST(Cmpeig1a, TwoBlocksAlternateAndFillTheOtherHalfWithZeros) {
    const std::size_t nb = 3, n = 6;
    const HermitianPair b1 = hermitian_pair({1.0, 4.0, 6.0}, 2.0, 51u);
    const HermitianPair b2 = hermitian_pair({2.0, 3.0, 5.0}, 2.0, 52u);
    CMatrix h(n * n, cplx(8.0, 8.0)), o(n * n, cplx(9.0, 9.0));  // junk off the blocks
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) {
            at(h, n, i, j) = at(b1.h, nb, i, j);
            at(o, n, i, j) = at(b1.o, nb, i, j);
            at(h, n, nb + i, nb + j) = at(b2.h, nb, i, j);
            at(o, n, nb + i, nb + j) = at(b2.o, nb, i, j);
        }
    const Result r = solve(h, o, n, 2, 1);
    ASSERT_EQ(r.ierr, 0);
    const double expected[6] = {1, 2, 4, 3, 6, 5};
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(r.eig[k].real(), expected[k], 1e-12);
    for (std::size_t k = 0; k < nb; ++k)
        for (std::size_t i = 0; i < nb; ++i) {
            EXPECT_EQ(at(r.right, n, nb + i, 2 * k), cplx(0.0));
            EXPECT_EQ(at(r.right, n, i, 2 * k + 1), cplx(0.0));
            EXPECT_EQ(at(r.left, n, nb + i, 2 * k), cplx(0.0));
            EXPECT_EQ(at(r.left, n, i, 2 * k + 1), cplx(0.0));
        }
    // Column 2k holds block 1's vector k: H1 x = lambda O1 x.
    for (std::size_t k = 0; k < nb; ++k)
        for (std::size_t i = 0; i < nb; ++i) {
            cplx res = 0.0;
            for (std::size_t c = 0; c < nb; ++c)
                res += (at(b1.h, nb, i, c) - r.eig[2 * k] * at(b1.o, nb, i, c)) * at(r.right, n, c, 2 * k);
            EXPECT_LT(std::abs(res), 1e-12);
        }
}

TEST(Cmpeig1a, StopsOnABadBlockCountAndOnAnIndefiniteOverlap) {
    try {
        solve(identity(3), identity(3), 3, 2, 1);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<CMPEIG1A>: error in dimension");
    }
    CMatrix o = identity(3);
    at(o, 3, 1, 1) = -2.0;
    engine::MemoryBook book;
    CapturedOutput out;
    try {
        CMatrix h = identity(3), om = o;
        std::vector<cplx> eig(3);
        int ierr = 0;
        CMPEIG1A(3, h, om, eig, 1, 1, 1, ierr, 0, 1e-7, &book);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<CMPEIG1A>: OVERLAP MATRIX IS NOT POSITIVE DEFINED");
    }
    EXPECT_EQ(out.str(), "<CMPEIG1A>: OVERLAP MATRIX IS NOT POSITIVE DEFINED\n");
    EXPECT_EQ(book.current(), 0.0) << "the work storage is given back on the stop";
    EXPECT_EQ(book.peak_routine(), "<CMPEIG1A> Subroutine");
}

TEST(Cmpeig1a, ZeroToleranceReportsEveryResidual) {
    const HermitianPair p = hermitian_pair({1.0, 2.0}, 2.0, 61u);
    CapturedOutput out;
    solve(p.h, p.o, 2, 1, 1, 1, 1, 0.0);
    const auto lines = out.lines();
    for (const auto& line : lines) EXPECT_EQ(line.rfind(" <CMPEIG1A>: WRONG EIGENVECTORS:", 0), 0u) << line;
    EXPECT_EQ(lines.size(), 8u) << "right and left residuals, 2 x 2 each";
}


// Matrices with a zero eigenvalue, among them the boson matrix of an
// insulating two-spin slave-boson pass (the two pair states of one electron
// degenerate, the empty and the full one near 0): every right vector is a
// unit eigenvector and the left ones invert O X.  A zero root first in the
// triangle used to come back as the zero vector, and the inversion stopped.
TEST(Cmpeig1a, ZeroEigenvaluesKeepTheirVectors) {
    const double a = -2.0057541070719777e-18, b = -1.678530773108394e-14, c = -2.0000000000077254,
                 d = -1.5450975839462412e-11;
    const std::vector<std::vector<double>> cases = {
        {1.0, 1.0, 1.0, 1.0},
        {0.0, 0.0, 0.0, 0.0},
        {2.0, 1.0, 0.0, 1.0, 2.0, 1.0, 0.0, 1.0, 0.5},
        {a, b, b, 0.0, b, c, 0.0, b, b, 0.0, c, b, 0.0, b, b, d},
    };
    for (const auto& values : cases) {
        const std::size_t n = values.size() == 4 ? 2 : values.size() == 9 ? 3 : 4;
        SCOPED_TRACE("order " + std::to_string(n) + ", first entry " + std::to_string(values[0]));
        CMatrix h(n * n);
        for (std::size_t k = 0; k < n * n; ++k) h[k] = values[k];
        const Result r = solve(h, identity(n), n);
        ASSERT_EQ(r.ierr, 0);
        CMatrix rmat(n * n);
        for (std::size_t j = 0; j < n; ++j) {
            double norm = 0.0, residual = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                norm += std::norm(at(r.right, n, i, j));
                cplx hx{};
                for (std::size_t k = 0; k < n; ++k) hx += h[i + k * n] * at(r.right, n, k, j);
                residual = std::max(residual, std::abs(hx - r.eig[j] * at(r.right, n, i, j)));
                at(rmat, n, j, i) = at(r.left, n, i, j);
            }
            EXPECT_NEAR(norm, 1.0, 1e-12) << j;
            EXPECT_LT(residual, 1e-12) << j;
        }
        EXPECT_LT(max_abs_difference(multiply(rmat, r.right, n), identity(n)), 1e-8);
    }
}

// A NaN or an infinity in H or O once sent the balancing into a sweep that
// never ended.  Each such block now fails at once as an iteration that found
// no root: status nb, NaN eigenvalues (and NaN vectors when asked for), the
// diagonalisation line once; eigenvalues only still leaves both matrices as
// they came.  The row without a fault solves the same pencil, eigenvalues
// chosen in advance.
TEST(Cmpeig1a, NonFiniteInputFailsAtOnceWithTheSolverStatus) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::size_t n = 4;
    const HermitianPair base = hermitian_pair(std::vector<double>(n, 1.0), 3.0, 51u);
    const std::vector<cplx> d{cplx(-1.0, 0.5), cplx(0.25, -0.3), cplx(1.5, 0.0), cplx(3.0, 0.2)};
    const CMatrix h0 = non_hermitian_h(base.o, d, 52u);

    struct Fault {
        const char* name;
        bool in_overlap;
        int i, j;  // -1: every element
        cplx value;
    };
    const Fault faults[] = {
        {"no fault", false, 0, 0, h0[0]},
        {"NaN in one element of H", false, 2, 1, cplx(nan, 0.0)},
        {"Inf in one element of H", false, 0, 3, cplx(0.0, inf)},
        {"H all NaN", false, -1, -1, cplx(nan, nan)},
        {"NaN on the diagonal of O", true, 1, 1, cplx(nan, 0.0)},
        {"NaN in the lower triangle of O", true, 3, 0, cplx(0.0, nan)},
        {"NaN in the upper triangle of O", true, 0, 2, cplx(nan, 0.0)},
        {"-Inf in O", true, 2, 3, cplx(-inf, 0.0)},
    };
    for (const Fault& f : faults)
        for (int ivec : {0, 1}) {
            SCOPED_TRACE(std::string(f.name) + ", ivec " + std::to_string(ivec));
            CMatrix h = h0, o = base.o;
            CMatrix& m = f.in_overlap ? o : h;
            if (f.i < 0) {
                for (cplx& x : m) x = f.value;
            } else {
                at(m, n, static_cast<std::size_t>(f.i), static_cast<std::size_t>(f.j)) = f.value;
            }
            auto r = std::make_shared<Result>();
            const BoundedCall call = run_bounded(
                [r, h, o, ivec] { *r = solve(h, o, n, 1, 1, ivec); }, std::chrono::seconds(20));
            ASSERT_TRUE(call.finished) << "the solver did not return";
            ASSERT_EQ(call.stop, "");
            const bool faulty = std::string(f.name) != "no fault";
            if (!faulty) {
                ASSERT_EQ(r->ierr, 0);
                EXPECT_EQ(call.output, "");
                for (std::size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(r->eig[k] - d[k]), 1e-10) << k;
                continue;
            }
            EXPECT_EQ(r->ierr, static_cast<int>(n));
            EXPECT_EQ(call.output, "<CMPEIG1A>: ERROR IN DIAGONALIZATION PROGRAM\n");
            for (const cplx& e : r->eig) EXPECT_TRUE(std::isnan(e.real()) && std::isnan(e.imag()));
            if (ivec == 0) {
                EXPECT_EQ(std::memcmp(r->left.data(), h.data(), n * n * sizeof(cplx)), 0);
                EXPECT_EQ(std::memcmp(r->right.data(), o.data(), n * n * sizeof(cplx)), 0);
            } else {
                for (std::size_t k = 0; k < n * n; ++k)
                    EXPECT_TRUE(std::isnan(r->left[k].real()) && std::isnan(r->right[k].real())) << k;
            }
        }
}

// Two spin blocks, the second one broken: the status reports it, while the
// first block is still solved and interleaved in its places.
TEST(Cmpeig1a, NonFiniteSecondBlockLeavesTheFirstSolved) {
    const std::size_t nb = 3, n = 2 * nb;
    const HermitianPair base = hermitian_pair(std::vector<double>(nb, 1.0), 2.0, 61u);
    const std::vector<cplx> d{cplx(-2.0, 0.1), cplx(0.5, 0.0), cplx(1.0, -0.4)};
    const CMatrix h1 = non_hermitian_h(base.o, d, 62u);
    CMatrix h(n * n), o(n * n);
    for (std::size_t j = 0; j < nb; ++j)
        for (std::size_t i = 0; i < nb; ++i) {
            at(h, n, i, j) = at(h1, nb, i, j);
            at(o, n, i, j) = at(base.o, nb, i, j);
            at(h, n, nb + i, nb + j) = at(h1, nb, i, j);
            at(o, n, nb + i, nb + j) = at(base.o, nb, i, j);
        }
    at(h, n, nb + 1, nb + 2) = std::numeric_limits<double>::quiet_NaN();
    for (int ivec : {0, 1}) {
        SCOPED_TRACE("ivec " + std::to_string(ivec));
        auto r = std::make_shared<Result>();
        const BoundedCall call =
            run_bounded([r, h, o, ivec] { *r = solve(h, o, n, 2, 1, ivec); }, std::chrono::seconds(20));
        ASSERT_TRUE(call.finished) << "the solver did not return";
        EXPECT_EQ(r->ierr, static_cast<int>(nb));
        for (std::size_t k = 0; k < nb; ++k) {
            EXPECT_LT(std::abs(r->eig[2 * k] - d[k]), 1e-10) << k;
            EXPECT_TRUE(std::isnan(r->eig[2 * k + 1].real())) << k;
        }
    }
}

}  // namespace

namespace {

bool same_bits(const CMatrix& a, const CMatrix& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(cplx)) == 0;
}

}  // namespace

// A unit overlap block takes a shortcut past its factor and the products with
// it; the eigenvalues, both sets of vectors and the residual lines must be
// those of the full path bit for bit, zeros of either sign in H and in the
// unit overlap included.  A shortcut that left out a product's value (the
// left vectors inverted from a stale matrix) or took it from the wrong array
// fails here.
TEST(Cmpeig1a, UnitOverlapShortcutIsTheFullPathBitForBit) {
    const double nz = -0.0;
    struct Case {
        const char* name;
        std::size_t nb;
        int blocks, ivec, icheck;
        double tol;
        unsigned seed;
        bool sparse;        // every third element of H a zero of either sign
        bool signed_zeros;  // the unit overlap written with -0 off the diagonal
    };
    const Case cases[] = {
        {"36 x 36 random, vectors", 36, 1, 1, 0, 1e-5, 61u, false, false},
        {"two blocks of 12, vectors", 12, 2, 1, 0, 1e-5, 62u, false, false},
        {"zeros of both signs in H", 9, 1, 1, 0, 1e-5, 63u, true, false},
        {"-0 in the unit overlap", 9, 1, 1, 0, 1e-5, 64u, true, true},
        {"eigenvalues only", 20, 2, 0, 0, 1e-5, 65u, true, false},
        {"residual lines at tolerance 0", 5, 1, 1, 1, 0.0, 66u, false, false},
        {"order one", 1, 1, 1, 0, 1e-5, 67u, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.nb * static_cast<std::size_t>(c.blocks);
        CMatrix h = random_matrix(n, c.seed);
        if (c.sparse)
            for (std::size_t k = 0; k < h.size(); k += 3)
                h[k] = (k / 3) % 2 == 0 ? cplx(nz, 0.0) : cplx(h[k].real(), nz);
        CMatrix o = identity(n);
        if (c.signed_zeros)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t i = 0; i < n; ++i) at(o, n, i, j) = i == j ? cplx(1.0, nz) : cplx(nz, nz);
        std::string printed[2];
        Result r[2];
        for (int shortcut : {0, 1}) {
            CapturedOutput out;
            Result& x = r[shortcut];
            x.left = h;
            x.right = o;
            x.eig.assign(n, cplx(-99.0));
            numlib::detail::cmpeig1a_blocks(static_cast<int>(n), x.left, x.right, x.eig, c.blocks, 1, c.ivec, x.ierr,
                                            c.icheck, c.tol, nullptr, shortcut == 1);
            printed[shortcut] = out.str();
        }
        ASSERT_EQ(r[0].ierr, 0);
        EXPECT_EQ(r[1].ierr, 0);
        EXPECT_TRUE(same_bits(r[0].eig, r[1].eig));
        EXPECT_TRUE(same_bits(r[0].left, r[1].left));
        EXPECT_TRUE(same_bits(r[0].right, r[1].right));
        EXPECT_EQ(printed[0], printed[1]);
        if (c.icheck == 1) {
            EXPECT_NE(printed[0], "") << "tolerance 0 lists the residuals";
        }
    }
}

// The checks at tolerance 0 list every element they test: the eigenvector
// residuals (H - E O) x, and with icheck 1 also the dual vectors' products;
// at 1e-5 a sound solve lists none.
TEST(Cmpeig1a, TheEigenvectorCheckListsTheResidualsAlone) {
    struct Case {
        int icheck;
        double tol;
        std::size_t lines;
    };
    const std::size_t nb = 5;
    const Case cases[] = {{1, 0.0, 2 * nb * nb}, {numlib::CHECK_EIGENVECTORS, 0.0, nb * nb}, {numlib::CHECK_EIGENVECTORS, 1e-5, 0}};
    for (const Case& c : cases) {
        CMatrix left = random_matrix(nb, 66u), right = identity(nb);
        std::vector<cplx> eig(nb);
        int ierr = 0;
        CapturedOutput out;
        CMPEIG1A(static_cast<int>(nb), left, right, eig, 1, 1, 1, ierr, c.icheck, c.tol);
        const std::string text = out.str();
        std::size_t lines = 0;
        for (auto p = text.find("<CMPEIG1A>: WRONG EIGENVECTORS:"); p != std::string::npos;
             p = text.find("<CMPEIG1A>: WRONG EIGENVECTORS:", p + 1))
            ++lines;
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(lines, c.lines) << c.icheck << " " << c.tol;
    }
}

// Kramers pairs: a Hermitian matrix made of two time-reversed copies of one
// block has every eigenvalue twice, with two independent vectors.  The
// rounding-size imaginary parts such a matrix carries (the Bloch phase sin pi
// of a tight-binding sum) make the real parts of a pair's eigenvalues come out
// equal and their imaginary parts differ by 1e-32: dividing the vanishing
// coupling of the triangular factor by that difference once gave the pair
// parallel vectors, left vectors of 1e16 and a pole sum off by 10%.  The
// resolvent from the right and left vectors must be the direct inverse of
// z O - H to 1e-12 (relative), the right vectors must solve the pencil, and
// the left vectors stay of the order of the right ones.
TEST(Cmpeig1a, KramersPairsKeepIndependentVectors) {
    // Rows (i, j, H(i, j)) of the upper triangle; the lower one is its
    // conjugate.
    struct Entry {
        std::size_t i, j;
        cplx v;
    };
    // Two copies of the 2 x 2 block (0.3, 0.2 - 3e-17 i; 0.2 + 3e-17 i, 0.4),
    // the second one conjugated, on alternate rows.
    const std::vector<Entry> kramers4 = {{0, 0, 0.3},  {1, 1, 0.3},  {2, 2, 0.4},  {3, 3, 0.4},
                                         {0, 2, cplx(0.2, -3e-17)}, {1, 3, cplx(0.2, 3e-17)}};
    // The spin-orbit s-p band of a simple cubic lattice at k = (1/2, 3/4, 0)
    // (orbitals s, p-1, p0, p+1 of spin up, then of spin down; l.s = 0.15 on
    // p), entries as its Bloch sums give them in double precision: the
    // imaginary parts are the rounding of sin pi.
    const double e1 = -0.084852813742385694, i1 = 1.0391472674825917e-17, e2 = 0.11999999999999994,
                 i2 = 9.797174393178824e-18, so = 0.10606601717798213;
    const std::vector<Entry> sp8 = {
        {0, 0, -0.29999999999999993}, {1, 1, 0.0049999999999999906}, {2, 2, 0.44}, {3, 3, 0.15499999999999997},
        {4, 4, -0.29999999999999993}, {5, 5, 0.15499999999999997},   {6, 6, 0.44}, {7, 7, 0.0049999999999999906},
        {0, 1, cplx(e1, i1)},         {0, 3, cplx(e1, -i1)},         {1, 3, cplx(e2, -i2)},
        {4, 5, cplx(e1, i1)},         {4, 7, cplx(e1, -i1)},         {5, 7, cplx(e2, -i2)},
        {1, 6, so},                   {2, 7, so}};
    // An overlap of 4: the same reduced matrix (scaled by a power of two,
    // which changes no bit of the iteration), through the factor's path.
    const std::vector<Entry> overlap4 = {{0, 0, 4.0}, {1, 1, 4.0}, {2, 2, 4.0}, {3, 3, 4.0}};
    const struct {
        const char* name;
        std::size_t n;
        const std::vector<Entry>* h;
        const std::vector<Entry>* o;  // nullptr: the unit matrix
    } cases[] = {{"time-reversed 2 x 2 blocks, unit overlap", 4, &kramers4, nullptr},
                 {"time-reversed 2 x 2 blocks, overlap 4", 4, &kramers4, &overlap4},
                 {"spin-orbit s-p band", 8, &sp8, nullptr}};
    auto fill = [](const std::vector<Entry>& entries, std::size_t n) {
        CMatrix m(n * n);
        for (const Entry& e : entries) {
            at(m, n, e.i, e.j) = e.v;
            at(m, n, e.j, e.i) = std::conj(e.v);
        }
        return m;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.n;
        const CMatrix h = fill(*c.h, n), o = c.o ? fill(*c.o, n) : identity(n);
        const Result r = solve(h, o, n);
        ASSERT_EQ(r.ierr, 0);
        // Every eigenvalue twice.
        for (std::size_t k = 0; k < n; k += 2) EXPECT_LT(std::abs(r.eig[k] - r.eig[k + 1]), 1e-14) << k;
        double lmax = 0.0;
        for (const cplx& v : r.left) lmax = std::max(lmax, std::abs(v));
        EXPECT_LT(lmax, 10.0);
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i) {
                cplx residual{};
                for (std::size_t k = 0; k < n; ++k)
                    residual += (at(h, n, i, k) - r.eig[j] * at(o, n, i, k)) * at(r.right, n, k, j);
                EXPECT_LT(std::abs(residual), 1e-14) << i << ' ' << j;
            }
        for (const cplx z : {cplx(0.05, 0.04), cplx(-0.3, 0.02)}) {
            const CMatrix resolvent = direct_resolvent(h, o, n, z);
            double scale = 0.0;
            for (const cplx& v : resolvent) scale = std::max(scale, std::abs(v));
            EXPECT_LT(max_abs_difference(pole_expansion(r, n, z), resolvent), 1e-12 * scale) << z;
        }
    }
}

// The solution with the reduction, the back transformation and O X as BLAS
// products: a non-Hermitian H = O V D V^-1 of chosen eigenvalues D with a
// full overlap, one block or two (junk off the blocks, which must be neither
// read nor kept in the vectors).  The eigenvalues must be D's, in the order
// CMPEIG1A gives them, the vectors must satisfy x^H O x = 1 and R O X = I,
// and the poles must give the direct inverse of z O - H.  A product with the
// wrong triangle, a missing conjugate or the block read with the block's
// own order as leading dimension fails here.
TEST(Cmpeig1a, Level3ProductsGiveTheSameEigenpairsAndResolvent) {
    const struct {
        const char* name;
        std::size_t nb;
        int blocks;
        unsigned seed;
        bool unit_overlap;  // the shortcut that skips the factor
    } cases[] = {{"order one", 1, 1, 71u, false},       {"one block of 9", 9, 1, 72u, false},
                 {"two blocks of 7", 7, 2, 73u, false}, {"one block of 48", 48, 1, 74u, false},
                 {"unit overlap, two blocks of 5", 5, 2, 75u, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t nb = c.nb, n = nb * static_cast<std::size_t>(c.blocks);
        CMatrix h(n * n, cplx(8.0, -8.0)), o(n * n, cplx(9.0, 9.0));
        std::vector<std::vector<cplx>> wanted;
        for (std::size_t b = 0; b < static_cast<std::size_t>(c.blocks); ++b) {
            std::vector<double> spread(nb);
            for (std::size_t k = 0; k < nb; ++k) spread[k] = 1.0 + 0.5 * std::cos(static_cast<double>(k + b));
            HermitianPair base = hermitian_pair(spread, 5.0, c.seed + 10u * static_cast<unsigned>(b));
            if (c.unit_overlap) base.o = identity(nb);
            std::vector<cplx> d;
            for (std::size_t k = 0; k < nb; ++k)
                d.push_back(cplx(std::sin(1.3 * static_cast<double>(k + 3 * b)), 0.1 + 0.02 * static_cast<double>(k)));
            const CMatrix hb = non_hermitian_h(base.o, d, c.seed + 10u * static_cast<unsigned>(b) + 1u);
            for (std::size_t j = 0; j < nb; ++j)
                for (std::size_t i = 0; i < nb; ++i) {
                    at(h, n, b * nb + i, b * nb + j) = at(hb, nb, i, j);
                    at(o, n, b * nb + i, b * nb + j) = at(base.o, nb, i, j);
                }
            wanted.push_back(d);
        }
        Result r;
        r.left = h;
        r.right = o;
        r.eig.assign(n, cplx(-99.0));
        numlib::cmpeig1a_level3(static_cast<int>(n), r.left, r.right, r.eig, c.blocks, 1, 1, r.ierr, 0, 1e-5);
        ASSERT_EQ(r.ierr, 0);
        const Result element_wise = solve(h, o, n, c.blocks, 1);
        for (std::size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(r.eig[k] - element_wise.eig[k]), 1e-11) << k;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t b = c.blocks == 2 ? k % 2 : 0;
            double nearest = 1e300;
            for (const cplx& want : wanted[b]) nearest = std::min(nearest, std::abs(r.eig[k] - want));
            EXPECT_LT(nearest, 1e-10) << k;
        }
        // The pencil without the junk: the blocks alone.
        CMatrix hblocks(n * n), oblocks(n * n);
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i)
                if (i / nb == j / nb) {
                    at(hblocks, n, i, j) = at(h, n, i, j);
                    at(oblocks, n, i, j) = at(o, n, i, j);
                }
        expect_biorthonormal(r, oblocks, n, 1e-9);
        const cplx z(0.2, -0.7);
        const CMatrix resolvent = direct_resolvent(hblocks, oblocks, n, z);
        double scale = 0.0;
        for (const cplx& v : resolvent) scale = std::max(scale, std::abs(v));
        EXPECT_LT(max_abs_difference(pole_expansion(r, n, z), resolvent), 1e-10 * scale);
    }
}
