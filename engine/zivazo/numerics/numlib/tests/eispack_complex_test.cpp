// The complex general eigenroutines: helpers against exact values, and the
// whole chain against matrices with eigenvalues chosen in advance.

#include "numlib/eispack_complex.h"

#include "../src/eispack_qr.h"
#include "bounded_call.h"
#include "matrix_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace numlib_test;

TEST(EispackHelpers, PythagCsrootCdiv) {
    EXPECT_NEAR(numlib::EIG_PYTHAG(3.0, 4.0), 5.0, 1e-15);
    EXPECT_EQ(numlib::EIG_PYTHAG(0.0, 0.0), 0.0);
    EXPECT_NEAR(numlib::EIG_PYTHAG(1e300, 1e300), std::sqrt(2.0) * 1e300, 1e285);

    struct Root {
        double xr, xi, yr, yi;
    };
    const Root roots[] = {{-4.0, 0.0, 0.0, 2.0},  {-4.0, -0.0, 0.0, 2.0}, {4.0, 0.0, 2.0, 0.0},
                          {0.0, 2.0, 1.0, 1.0},   {0.0, -2.0, 1.0, -1.0}, {3.0, 4.0, 2.0, 1.0},
                          {-3.0, -4.0, 1.0, -2.0}};
    for (const Root& r : roots) {
        double yr = 0, yi = 0;
        numlib::EIG_CSROOT(r.xr, r.xi, yr, yi);
        EXPECT_NEAR(yr, r.yr, 1e-15) << r.xr << ' ' << r.xi;
        EXPECT_NEAR(yi, r.yi, 1e-15) << r.xr << ' ' << r.xi;
    }
    double cr = 0, ci = 0;
    numlib::EIG_CDIV(1.0, 2.0, 3.0, 4.0, cr, ci);  // (1 + 2i) / (3 + 4i) = (11 + 2i) / 25
    EXPECT_NEAR(cr, 0.44, 1e-16);
    EXPECT_NEAR(ci, 0.08, 1e-16);
    numlib::EIG_CDIV(1e300, 0.0, 1e300, 1e300, cr, ci);  // no overflow in |b|^2
    EXPECT_NEAR(cr, 0.5, 1e-15);
    EXPECT_NEAR(ci, -0.5, 1e-15);
}

TEST(EispackCbal, TriangularMatrixIsolatesEveryEigenvalue) {
    const int n = 4;
    std::vector<double> ar(16), ai(16), scale(4);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            ar[static_cast<std::size_t>(i + j * n)] = 1.0 + i + 10.0 * j;
            ai[static_cast<std::size_t>(i + j * n)] = 0.5 * i;
        }
    const std::vector<double> before_r = ar, before_i = ai;
    int low = 0, igh = 0;
    numlib::EIG_CBAL(n, n, ar, ai, low, igh, scale);
    EXPECT_EQ(low, igh);
    // Permuted, never scaled: the same multiset of entries.
    std::vector<double> sorted_before = before_r, sorted_after = ar;
    std::sort(sorted_before.begin(), sorted_before.end());
    std::sort(sorted_after.begin(), sorted_after.end());
    EXPECT_EQ(sorted_before, sorted_after);
}

struct GeneralEigen {
    std::vector<cplx> values;
    CMatrix vectors;
    int ierr = -1;
};

GeneralEigen eig_cg(const CMatrix& a, std::size_t n, int matz = 1) {
    std::vector<double> ar(n * n), ai(n * n), wr(n), wi(n), zr(n * n), zi(n * n), f1(n), f2(n), f3(n);
    for (std::size_t k = 0; k < n * n; ++k) {
        ar[k] = a[k].real();
        ai[k] = a[k].imag();
    }
    GeneralEigen r;
    const int nn = static_cast<int>(n);
    numlib::EIG_CG(nn, nn, ar, ai, wr, wi, matz, zr, zi, f1, f2, f3, r.ierr);
    for (std::size_t k = 0; k < n; ++k) r.values.push_back(cplx(wr[k], wi[k]));
    r.vectors.resize(n * n);
    for (std::size_t k = 0; k < n * n; ++k) r.vectors[k] = cplx(zr[k], zi[k]);
    return r;
}

// A = V diag(d) V^-1 with V = a random unitary times a diagonal scaling:
// a non-normal matrix with the eigenvalues d.
CMatrix with_eigenvalues(const std::vector<cplx>& d, unsigned seed) {
    const std::size_t n = d.size();
    const CMatrix u = random_unitary(n, seed);
    const CMatrix w = random_unitary(n, seed + 7);
    CMatrix s(n * n), sinv(n * n), dm(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i + i * n] = 1.0 + 0.5 * static_cast<double>(i);
        sinv[i + i * n] = 1.0 / s[i + i * n];
        dm[i + i * n] = d[i];
    }
    const CMatrix v = multiply(multiply(u, s, n), w, n);
    const CMatrix vinv = multiply(multiply(adjoint(w, n), sinv, n), adjoint(u, n), n);
    return multiply(multiply(v, dm, n), vinv, n);
}

TEST(EispackCg, EigenpairsOfNonNormalMatricesWithKnownSpectrum) {
    for (std::size_t n : {1u, 2u, 5u, 30u}) {
        std::vector<cplx> d;
        for (std::size_t k = 0; k < n; ++k)
            d.push_back(cplx(std::cos(1.3 * static_cast<double>(k)) * 3.0, std::sin(0.7 * static_cast<double>(k))));
        const CMatrix a = with_eigenvalues(d, 100u + static_cast<unsigned>(n));
        const GeneralEigen r = eig_cg(a, n);
        ASSERT_EQ(r.ierr, 0) << n;
        // Every chosen eigenvalue is found.
        for (const cplx& want : d) {
            double nearest = 1e300;
            for (const cplx& got : r.values) nearest = std::min(nearest, std::abs(got - want));
            EXPECT_LT(nearest, 1e-11) << n;
        }
        // A z = lambda z, relative to |z|.
        const CMatrix az = multiply(a, r.vectors, n);
        for (std::size_t k = 0; k < n; ++k) {
            double res = 0.0, norm = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                res = std::max(res, std::abs(az[i + k * n] - r.values[k] * r.vectors[i + k * n]));
                norm = std::max(norm, std::abs(r.vectors[i + k * n]));
            }
            EXPECT_LT(res, 1e-11 * norm) << n << ' ' << k;
        }
        // Eigenvalues only: the same values.
        const GeneralEigen values_only = eig_cg(a, n, 0);
        ASSERT_EQ(values_only.ierr, 0);
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_LT(std::abs(values_only.values[k] - r.values[k]), 1e-11);
    }
}

TEST(EispackCg, EqualEigenvaluesGiveFiniteVectors) {
    const std::size_t n = 3;
    // Upper triangular with a repeated diagonal 2 (a Jordan block): the back
    // substitution meets a zero denominator and perturbs it.
    CMatrix jordan(9);
    at(jordan, n, 0, 0) = 2.0;
    at(jordan, n, 1, 1) = 2.0;
    at(jordan, n, 2, 2) = cplx(3.0, 1.0);
    at(jordan, n, 0, 1) = 1.0;
    at(jordan, n, 0, 2) = cplx(0.5, 0.5);
    at(jordan, n, 1, 2) = 0.25;
    const GeneralEigen r = eig_cg(jordan, n);
    ASSERT_EQ(r.ierr, 0);
    for (const cplx& z : r.vectors) EXPECT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
    // The coupling 1 of the block is no rounding: the vector of the second
    // 2 divides it by the perturbed denominator and comes out along the
    // first one, the block's only eigenvector, (1, 4e-17, 0) once the
    // overflow control has divided the column by its largest element.
    // Dropping that coupling as for independent vectors would give the
    // second unit vector; putting the unit back on the diagonal of the
    // isolated row in place of the divided 1 gave (1, 1, 0).  Either has
    // the residual 1.
    const CMatrix jz = multiply(jordan, r.vectors, n);
    for (std::size_t k = 0; k < n; ++k) {
        double res = 0.0, norm = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            res = std::max(res, std::abs(at(jz, n, i, k) - r.values[k] * at(r.vectors, n, i, k)));
            norm = std::max(norm, std::abs(at(r.vectors, n, i, k)));
        }
        EXPECT_LT(res, 1e-14 * norm) << k;
    }

    // A full, diagonalisable matrix with the same double eigenvalue: true
    // eigenvectors.
    const CMatrix b = with_eigenvalues({2.0, 2.0, cplx(3.0, 1.0)}, 3u);
    const GeneralEigen s = eig_cg(b, n);
    ASSERT_EQ(s.ierr, 0);
    const CMatrix bz = multiply(b, s.vectors, n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_LT(std::abs(bz[i + k * n] - s.values[k] * s.vectors[i + k * n]), 1e-12);
}

TEST(EispackCg, RootsIsolatedByBalancingGetTrueVectors) {
    // Column 1 is zero below the diagonal and row 5 left of it, so balancing
    // isolates a(1,1) = 0 and a(5,5) and leaves a full 3 x 3 block between:
    // the isolated roots take their vectors from the triangle, and a zero
    // root must still get a non-zero vector.
    const std::size_t n = 5;
    const cplx rows[5][5] = {{0.0, {1, 2}, 3, {0, -1}, 2},
                             {0, {2, 1}, {1, -1}, 4, {0.5, 0}},
                             {0, {-1, 0.5}, 3, {1, 1}, 1},
                             {0, 2, {0, 2}, -1, {1, -2}},
                             {0, 0, 0, 0, {1.5, -0.5}}};
    CMatrix a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) at(a, n, i, j) = rows[i][j];
    const GeneralEigen r = eig_cg(a, n);
    ASSERT_EQ(r.ierr, 0);
    EXPECT_EQ(r.values[0], cplx(0.0, 0.0));
    EXPECT_EQ(r.values[4], cplx(1.5, -0.5));
    const CMatrix az = multiply(a, r.vectors, n);
    for (std::size_t k = 0; k < n; ++k) {
        double res = 0.0, norm = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            res = std::max(res, std::abs(at(az, n, i, k) - r.values[k] * at(r.vectors, n, i, k)));
            norm = std::max(norm, std::abs(at(r.vectors, n, i, k)));
        }
        EXPECT_GT(norm, 0.5) << k;
        EXPECT_LT(res, 1e-13 * norm) << k;
    }
}

TEST(EispackCg, OrderBeyondTheLeadingDimensionIsRefused) {
    std::vector<double> ar(25, 1.0), ai(25), wr(5, -3.0), wi(5), zr(25), zi(25), f1(5), f2(5), f3(5);
    int ierr = 0;
    numlib::EIG_CG(4, 5, ar, ai, wr, wi, 1, zr, zi, f1, f2, f3, ierr);
    EXPECT_EQ(ierr, 50);
    EXPECT_EQ(wr, std::vector<double>(5, -3.0));
}

TEST(EispackCchol, FactorAndNegativeSecondPivot) {
    // O = U^H U for a known U.
    const cplx i{0.0, 1.0};
    const std::size_t n = 3;
    CMatrix u(9);
    at(u, n, 0, 0) = 2.0;
    at(u, n, 0, 1) = 1.0 + i;
    at(u, n, 0, 2) = -i;
    at(u, n, 1, 1) = 1.0;
    at(u, n, 1, 2) = 0.5;
    at(u, n, 2, 2) = 3.0;
    CMatrix o = multiply(adjoint(u, n), u, n);
    std::vector<double> p(n);
    int ierr = -1;
    numlib::EIG_CCHOL(3, o, 3, p, ierr);
    ASSERT_EQ(ierr, 0);
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(p[k], 1.0 / at(u, n, k, k).real(), 1e-15);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = r + 1; c < n; ++c) EXPECT_NEAR(std::abs(at(o, n, r, c) - at(u, n, r, c)), 0.0, 1e-15);

    CMatrix bad = {1.0, 2.0, 2.0, 1.0};  // second pivot 1 - 4 = -3
    numlib::EIG_CCHOL(2, bad, 2, p, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NEAR(p[1], -3.0, 1e-15);
}

// The modulus once looped for ever on a NaN ratio: a NaN argument, or two
// infinite ones.  IEEE hypot gives Inf for an infinite argument; here a NaN
// wins, so that a NaN is never hidden.
TEST(EispackHelpers, PythagOfNonFiniteArgumentsReturns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double a, b;
        bool want_nan;
    };
    const Case cases[] = {{nan, 1.0, true},  {1.0, nan, true},   {nan, nan, true},  {inf, nan, true},
                          {inf, inf, false}, {-inf, 3.0, false}, {0.0, -inf, false}};
    for (const Case& c : cases) {
        auto out = std::make_shared<double>(0.0);
        const BoundedCall call =
            run_bounded([out, c] { *out = numlib::EIG_PYTHAG(c.a, c.b); }, std::chrono::seconds(20));
        ASSERT_TRUE(call.finished) << c.a << ' ' << c.b;
        if (c.want_nan) {
            EXPECT_TRUE(std::isnan(*out)) << c.a << ' ' << c.b;
        } else {
            EXPECT_EQ(*out, inf) << c.a << ' ' << c.b;
        }
    }
}

// The driver on a matrix with a NaN or an infinity: the balancing leaves the
// broken rows alone and the QR iteration spends its budget of 30 n steps,
// so the call returns with a nonzero code instead of running for ever.  Also
// a finite matrix whose row sums overflow, which the scaling loop of the
// balancing could not leave.
TEST(EispackCg, NonFiniteMatrixEndsWithTheIterationCode) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::size_t n = 5;
    struct Case {
        const char* name;
        int i, j;  // -1: every element
        cplx value;
        bool finite;
    };
    const Case cases[] = {{"NaN in one element", 3, 1, cplx(nan, 0.0), false},
                          {"Inf in one element", 0, 4, cplx(inf, 0.0), false},
                          {"-Inf imaginary part", 2, 2, cplx(0.0, -inf), false},
                          {"all NaN", -1, -1, cplx(nan, nan), false},
                          {"row sum overflows", 1, 3, cplx(1.7e308, 1.7e308), true}};
    for (const Case& c : cases)
        for (int matz : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", matz " + std::to_string(matz));
            CMatrix a = random_matrix(n, 71u);
            if (c.i < 0) {
                for (cplx& x : a) x = c.value;
            } else {
                at(a, n, static_cast<std::size_t>(c.i), static_cast<std::size_t>(c.j)) = c.value;
            }
            if (c.finite) at(a, n, 1, 4) = c.value;
            auto r = std::make_shared<GeneralEigen>();
            const BoundedCall call =
                run_bounded([r, a, matz] { *r = eig_cg(a, n, matz); }, std::chrono::seconds(20));
            ASSERT_TRUE(call.finished) << "the eigenroutines did not return";
            if (!c.finite) {
                EXPECT_GT(r->ierr, 0);
            }
        }
}

// Every element of x has the bits of the same element of y.
void same_bits(const std::vector<double>& x, const std::vector<double>& y, const char* what) {
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(x[k]), std::bit_cast<std::uint64_t>(y[k]))
            << what << " element " << k << ": " << x[k] << " against " << y[k];
}

// The QR iteration with its column rotations four rows a register against
// the form with two rows a register, bit for bit: Hessenberg blocks of orders
// that leave every remainder of four rows, with and without the vectors, the
// active block the whole matrix or inside it (as after balancing).
TEST(EispackQr, FourRowsARegisterGiveTheBitsOfTwo) {
    if (!kernels::has_avx()) GTEST_SKIP() << "no 256-bit instructions on this processor";
    struct Case {
        int n, low, igh;
    };
    const Case cases[] = {{1, 1, 1}, {4, 1, 4}, {7, 1, 7}, {13, 2, 12}, {36, 1, 36}, {38, 3, 37}};
    for (const Case& c : cases)
        for (bool vectors : {false, true}) {
            SCOPED_TRACE("order " + std::to_string(c.n) + (vectors ? ", vectors" : ""));
            const std::size_t n = static_cast<std::size_t>(c.n);
            const CMatrix a = random_matrix(n, 29u + static_cast<unsigned>(c.n));
            struct Run {
                std::vector<double> hr, hi, wr, wi, zr, zi;
                int ierr = -1;
            };
            auto run = [&](bool wide) {
                Run r;
                r.hr.assign(n * n, 0.0);
                r.hi.assign(n * n, 0.0);
                for (std::size_t j = 0; j < n; ++j)
                    for (std::size_t i = 0; i <= std::min(j + 1, n - 1); ++i) {
                        r.hr[i + j * n] = at(a, n, i, j).real();
                        r.hi[i + j * n] = at(a, n, i, j).imag();
                    }
                r.wr.assign(n, 0.0);
                r.wi.assign(n, 0.0);
                r.zr.assign(n * n, 0.0);
                r.zi.assign(n * n, 0.0);
                for (std::size_t i = 0; i < n; ++i) r.zr[i + i * n] = 1.0;
                const numlib::detail::Matrix1 hr(r.hr, c.n), hi(r.hi, c.n), zr(r.zr, c.n), zi(r.zi, c.n);
                const numlib::detail::Vector1 wr(r.wr), wi(r.wi);
                const numlib::detail::QrVectors z{zr, zi};
                const numlib::detail::QrVectors* zp = vectors ? &z : nullptr;
                numlib::detail::start_iteration(hr, hi, wr, wi, c.n, c.low, c.igh, zp);
                r.ierr = numlib::detail::qr_iterate(hr, hi, wr, wi, c.n, c.low, c.igh, zp, wide);
                return r;
            };
            const Run wide = run(true), pairs = run(false);
            ASSERT_EQ(pairs.ierr, 0);
            EXPECT_EQ(wide.ierr, pairs.ierr);
            same_bits(wide.hr, pairs.hr, "hr");
            same_bits(wide.hi, pairs.hi, "hi");
            same_bits(wide.wr, pairs.wr, "wr");
            same_bits(wide.wi, pairs.wi, "wi");
            same_bits(wide.zr, pairs.zr, "zr");
            same_bits(wide.zi, pairs.zi, "zi");
        }
}

// The Hessenberg reduction and the whole vector routine (reduction
// accumulated, iteration, back transformation) four rows a register against
// two, bit for bit, on general matrices, the active block the whole or
// inside.
TEST(EispackQr, VectorRoutineFourRowsARegisterGivesTheBitsOfTwo) {
    if (!kernels::has_avx()) GTEST_SKIP() << "no 256-bit instructions on this processor";
    struct Case {
        int n, low, igh;
    };
    const Case cases[] = {{3, 1, 3}, {6, 1, 6}, {13, 2, 12}, {36, 1, 36}, {39, 2, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.n));
        const std::size_t n = static_cast<std::size_t>(c.n);
        const CMatrix a = random_matrix(n, 41u + static_cast<unsigned>(c.n));
        struct Run {
            std::vector<double> hr, hi, ortr, orti, wr, wi, zr, zi, reduced_r, reduced_i;
            int ierr = -1;
        };
        auto run = [&](bool wide) {
            Run r;
            for (const cplx& x : a) {
                r.hr.push_back(x.real());
                r.hi.push_back(x.imag());
            }
            r.ortr.assign(n, 0.0);
            r.orti.assign(n, 0.0);
            r.wr.assign(n, 0.0);
            r.wi.assign(n, 0.0);
            r.zr.assign(n * n, 0.0);
            r.zi.assign(n * n, 0.0);
            numlib::detail::corth(c.n, c.n, c.low, c.igh, r.hr, r.hi, r.ortr, r.orti, wide);
            r.reduced_r = r.hr;
            r.reduced_i = r.hi;
            numlib::detail::comqr2(c.n, c.n, c.low, c.igh, r.ortr, r.orti, r.hr, r.hi, r.wr, r.wi, r.zr, r.zi,
                                   r.ierr, wide);
            return r;
        };
        const Run wide = run(true), pairs = run(false);
        ASSERT_EQ(pairs.ierr, 0);
        EXPECT_EQ(wide.ierr, pairs.ierr);
        same_bits(wide.reduced_r, pairs.reduced_r, "reduced hr");
        same_bits(wide.reduced_i, pairs.reduced_i, "reduced hi");
        same_bits(wide.wr, pairs.wr, "wr");
        same_bits(wide.wi, pairs.wi, "wi");
        same_bits(wide.zr, pairs.zr, "zr");
        same_bits(wide.zi, pairs.zi, "zi");
    }
}

}  // namespace
