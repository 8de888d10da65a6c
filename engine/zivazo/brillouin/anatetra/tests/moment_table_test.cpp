// The power-moment table against mpmath quadrature (tests/reference/
// momtab.py), its three ways and its failures.

#include "anatetra/moment_table.h"

#include "kernels/list_directed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

struct Row {
    double a_re, a_im, b_re, b_im, x0, x1;
    int n, m;
    double re, im;
};
const Row kRows[] = {
#include "reference/momtab_values.inc"
};

struct Table {
    std::vector<cplx> A, B;
    int N, M, method = -9, failure = -9;
    cplx at(int n, int m) const { return A[std::size_t(n + (N + 1) * m)]; }
};

Table table(cplx a, cplx b, double x0, double x1, int N, int M, char mode = 'T') {
    Table t{std::vector<cplx>(std::size_t((N + 1) * (M + 1)), cplx(7, 7)),
            std::vector<cplx>(std::size_t((N + 1) * (M + 1)), cplx(7, 7)), N, M};
    TET_MOMTAB(t.A, t.B, a, b, x0, x1, 0, 1e-8, 1e-14, 'R', N, M, mode, t.method, t.failure);
    return t;
}

// Each way (binomial series below |B/A| = 0.7, the antiderivative above,
// the reciprocal column from the term selector) against the quadrature.
TEST(MomentTable, EntriesMatchQuadrature) {
    for (const Row& r : kRows) {
        const Table t = table({r.a_re, r.a_im}, {r.b_re, r.b_im}, r.x0, r.x1, 6, 6);
        ASSERT_EQ(t.failure, 0);
        const cplx want(r.re, r.im);
        EXPECT_LE(std::abs(t.at(r.n, r.m) - want), 2e-14 * std::max(1.0, std::abs(want)))
            << "A " << r.a_re << "," << r.a_im << " B " << r.b_re << "," << r.b_im << " [" << r.x0 << ", " << r.x1
            << "] n " << r.n << " m " << r.m << " method " << t.method;
        for (const cplx v : t.B) EXPECT_EQ(v, cplx(0));
    }
}

TEST(MomentTable, WaysAndFailures) {
    // |B/A| = 0.447: the series; 2: the antiderivative.
    EXPECT_EQ(table({1, 0.5}, {0.3, -0.4}, 0, 1, 3, 3).method, 2);
    EXPECT_EQ(table({1, 0.5}, {2, -1}, 0, 1, 3, 3).method, 1);
    // B = 0: T(n, m) = 2^-m/(n + 1).
    {
        const Table t = table(2, 0, 0, 1, 3, 4);
        for (int m = 0; m <= 4; ++m)
            for (int n = 0; n <= 3; ++n)
                EXPECT_NEAR(std::abs(t.at(n, m) - std::pow(2.0, -m) / (n + 1)), 0.0, 1e-15) << n << " " << m;
    }
    // M = 0: the powers alone.
    {
        const Table t = table({1, 0.5}, {2, -1}, 0, 1, 2, 0);
        EXPECT_EQ(t.failure, 0);
        EXPECT_EQ(t.at(2, 0), cplx(1.0 / 3.0));
    }
    // A = 0 on [0.5, 1]: plain powers of B x, a logarithm for x^-1.
    {
        const Table t = table(0, 2, 0.5, 1, 2, 1);
        EXPECT_EQ(t.method, 0);
        EXPECT_NEAR(std::abs(t.at(0, 1) - 0.5 * std::log(2.0)), 0.0, 1e-16);
        for (int n = 1; n <= 2; ++n)
            EXPECT_NEAR(std::abs(t.at(n, 1) - (1 - std::pow(0.5, n)) / (2 * n)), 0.0, 1e-16) << n;
    }
    // Divergent and degenerate inputs: failure 1 and both tables zero.
    for (const auto& [a, b] : {std::pair{cplx(0), cplx(1)}, std::pair{cplx(0), cplx(0)}}) {
        const Table t = table(a, b, 0, 1, 0, 1);
        EXPECT_EQ(t.failure, 1);
        for (const cplx v : t.A) EXPECT_EQ(v, cplx(0));
        for (const cplx v : t.B) EXPECT_EQ(v, cplx(0));
    }
    // A within eps of 1 is exactly 1.
    {
        const Table s = table(1.0 + 1e-15, {0.3, 0.1}, 0, 1, 2, 3), t = table(1.0, {0.3, 0.1}, 0, 1, 2, 3);
        for (std::size_t i = 0; i < s.A.size(); ++i) EXPECT_EQ(s.A[i], t.A[i]);
    }
}

// The Simpson table agrees with the closed form to its own accuracy.
TEST(MomentTable, SimpsonModeAgrees) {
    const Table c = table({1, 0.5}, {2, -1}, 0, 1, 5, 4), n = table({1, 0.5}, {2, -1}, 0, 1, 5, 4, 'N');
    ASSERT_EQ(n.failure, 0);
    for (std::size_t i = 0; i < c.A.size(); ++i) EXPECT_LE(std::abs(c.A[i] - n.A[i]), 1e-11) << i;
}

// The diagnostic reads pairs until its input ends: one ordinary pair, whose
// entry n = 0, m = 2 is int_0^1 (A + B x)^-2 dx = 1/(A (A + B)) in both
// tables, then A = B = 0, which the closed form refuses.
TEST(MomentTable, DiagnosticWritesBothTablesUntilInputEnds) {
    const cplx A(1.0, 0.5), B(0.5, -0.25);
    std::istringstream in("(1.0,0.5) (0.5,-0.25)\n(0,0),(0,0)\n");
    std::ostringstream out;
    TET_MOMTABTEST(in, out);
    const std::string s = out.str();
    std::size_t entries = 0, pos = 0;
    while ((pos = s.find(" X-Moment    =", pos)) != std::string::npos) ++entries, ++pos;
    EXPECT_EQ(entries, 2u * 38u * 13u);
    EXPECT_EQ(s.find(" T Result Failed!"), s.rfind(" T Result Failed!"));
    EXPECT_GT(s.find(" T Result Failed!"), s.find(" X-Moment    ="));
    const std::string key = " X-Moment    =" + kernels::list_directed_int(0) + kernels::list_directed_int(2) + "\n";
    const std::size_t at = s.find(key);
    ASSERT_NE(at, std::string::npos);
    std::istringstream lines(s.substr(at + key.size()));
    std::string type, simp;
    std::getline(lines, type);
    std::getline(lines, simp);
    ASSERT_EQ(type.rfind(" Integral Type  =", 0), 0u) << type;
    ASSERT_EQ(simp.rfind(" Integral Simp  =", 0), 0u) << simp;
    cplx t, q;
    ASSERT_TRUE(kernels::read_first_complex(type.substr(17), t));
    ASSERT_TRUE(kernels::read_first_complex(simp.substr(17), q));
    const cplx exact = 1.0 / (A * (A + B));
    EXPECT_LE(std::abs(t - exact), 1e-14 * std::abs(exact));
    EXPECT_LE(std::abs(q - exact), 1e-9 * std::abs(exact));
}

}  // namespace
}  // namespace anatetra
