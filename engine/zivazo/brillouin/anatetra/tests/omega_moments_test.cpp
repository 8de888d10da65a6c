// Resolvent and logarithm moments over the unit triangle against scipy's
// dblquad (tests/reference/omega.py), every case of the closed forms, the
// exact constant cases and the refusals.

#include "anatetra/omega_moments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

struct Row {
    char kind;  // 'R' resolvent, 'L' logarithm
    double z[6];
    int n, m;
    double re, im;
};
const Row kRows[] = {
#include "reference/omega_values.inc"
};

struct Table {
    std::vector<cplx> A, B;
    int N, kase = -9, error = -9;
    cplx at(int n, int m) const { return A[std::size_t(n + (N + 1) * m)]; }
};

Table omega(cplx z1, cplx z2, cplx z3, int N, int M, char method = 'W', int flag = 0, char kind = 'R') {
    Table t{std::vector<cplx>(std::size_t((N + 1) * (M + 1)), cplx(7, 7)),
            std::vector<cplx>(std::size_t((N + 1) * (M + 1)), cplx(7, 7)), N};
    if (kind == 'R')
        TET_OMEGARES(z1, z2, z3, t.A, t.B, N, M, flag, 1e-8, 1e-14, method, t.kase, t.error);
    else
        TET_OMEGALOG(z1, z2, z3, t.A, t.B, N, M, flag, 1e-8, method, t.kase, t.error);
    return t;
}

TEST(OmegaRes, MomentsMatchQuadrature) {
    // By operand set, in the order of omega.py; the series in z3 reports the
    // power-moment table's way (1: |z2/z1| > 0.7).
    const int expected_case[] = {0, 1, 1, 1, 2, 1, 0, 1, 1, 1, 2, 1};
    int set = -1;
    std::array<double, 7> last{};
    for (const Row& r : kRows) {
        const cplx z1(r.z[0], r.z[1]), z2(r.z[2], r.z[3]), z3(r.z[4], r.z[5]);
        std::array<double, 7> now;
        now[0] = r.kind;
        std::copy(std::begin(r.z), std::end(r.z), now.begin() + 1);
        if (set < 0 || now != last) ++set;
        last = now;
        const Table t = omega(z1, z2, z3, 3, 3, 'W', 0, r.kind);
        ASSERT_EQ(t.error, 0) << z1 << z2 << z3;
        EXPECT_EQ(t.kase, expected_case[set]) << "set " << set << " " << z1 << z2 << z3;
        const cplx want(r.re, r.im);
        // Case 2 takes z1 + z2 x as z1: it is off by about |z2| times the
        // moments (|z2| = 1e-9 in its row).
        const double neglected = t.kase == 2 ? std::abs(z2) : 0.0;
        EXPECT_LE(std::abs(t.at(r.n, r.m) - want), 1e-10 * std::max(1.0, std::abs(want)) + neglected)
            << r.kind << " " << z1 << z2 << z3 << " n " << r.n << " m " << r.m << " case " << t.kase;
    }
}

// Orders up to 15, as the log-over-linear series in L asks for, against
// mpmath (reference/omega_high.py).  The reduction of case 1 expands y^m in
// powers of (z1 + z2 x)/z3 and, before the double series took these
// operands, was off by up to 1e8 at (14, 14).
const Row kHighRows[] = {
#include "reference/omega_high_values.inc"
};

TEST(OmegaRes, HighOrdersMatchMpmath) {
    for (const Row& r : kHighRows) {
        const cplx z1(r.z[0], r.z[1]), z2(r.z[2], r.z[3]), z3(r.z[4], r.z[5]);
        const Table t = omega(z1, z2, z3, 15, 15);
        ASSERT_EQ(t.error, 0) << z1 << z2 << z3;
        const cplx want(r.re, r.im);
        // The exchanged reduction (the last two sets) still cancels to about
        // 1e-15 absolute, small against the low orders that carry the sums.
        EXPECT_LE(std::abs(t.at(r.n, r.m) - want), 1e-10 * std::abs(want) + 2e-14)
            << z1 << z2 << z3 << " n " << r.n << " m " << r.m << " case " << t.kase << " got " << t.at(r.n, r.m);
    }
}

// D = z2 x + z3 y, no constant term (reference/homogeneous.py, mpmath).
TEST(OmegaRes, DenominatorWithoutConstantTerm) {
    const Table t = omega(0.0, cplx(1, 0.3), cplx(0.4, -0.8), 3, 2);
    ASSERT_EQ(t.error, 0);
    const struct {
        int n, m;
        cplx want;
    } rows[] = {{0, 0, {1.0390206609972815, 0.42613797529157988}},
                {1, 0, {0.27800200183758174, 0.040964112198761188}},
                {0, 1, {0.241508328661059, 0.17210487544702875}},
                {3, 2, {0.0032959775435385426, 0.00087067142762066214}}};
    for (const auto& r : rows) EXPECT_LE(std::abs(t.at(r.n, r.m) - r.want), 1e-13) << r.n << " " << r.m;
}

// z2 = z3 = 0: n! m!/((n + m + 2)! z1) exactly (to rounding).
TEST(OmegaRes, ConstantResolvent) {
    const cplx z1(0.3, -1.2);
    const Table t = omega(z1, 0, 0, 4, 4);
    ASSERT_EQ(t.error, 0);
    EXPECT_EQ(t.kase, 0);
    auto fact = [](int k) { return std::tgamma(k + 1.0); };
    for (int n = 0; n <= 4; ++n)
        for (int m = 0; m <= 4; ++m)
            EXPECT_LE(std::abs(t.at(n, m) - fact(n) * fact(m) / (fact(n + m + 2) * z1)), 1e-16) << n << m;
}

// z2 = z3 = 0: log(z1) n! m!/(n + m + 2)!.
TEST(OmegaLog, ConstantLogarithm) {
    const cplx z1(0.3, -1.2);
    const Table t = omega(z1, 0, 0, 4, 4, 'W', 0, 'L');
    ASSERT_EQ(t.error, 0);
    auto fact = [](int k) { return std::tgamma(k + 1.0); };
    for (int n = 0; n <= 4; ++n)
        for (int m = 0; m <= 4; ++m)
            EXPECT_LE(std::abs(t.at(n, m) - std::log(z1) * fact(n) * fact(m) / fact(n + m + 2)), 1e-16) << n << m;
}

TEST(OmegaLog, Refusals) {
    // The imaginary part changes sign over the triangle: 101, zero tables.
    for (const auto& [z1, z2, z3] : {std::tuple{cplx(-1, 0.1), cplx(0), cplx(0, -0.2)},
                                     std::tuple{cplx(0, 0.1), cplx(0, -0.08), cplx(0, -0.08)}}) {
        const Table t = omega(z1, z2, z3, 2, 2, 'W', 0, 'L');
        EXPECT_EQ(t.error, 101) << z1 << z2 << z3;
        EXPECT_EQ(t.kase, 0);
        for (const cplx v : t.A) EXPECT_EQ(v, cplx(0));
    }

}

TEST(OmegaRes, ClosedFormAgreesWithTheQuadraturePath) {
    for (const auto& [z1, z2, z3] : {std::tuple{cplx(1, 0.2), cplx(0.8, -0.1), cplx(0.6, 0.5)},
                                     std::tuple{cplx(-0.5, -0.05), cplx(0.3, -0.6), cplx(1.1, -0.2)}}) {
        for (const char kind : {'R', 'L'}) {
            const Table w = omega(z1, z2, z3, 2, 2, 'W', 0, kind), n = omega(z1, z2, z3, 2, 2, 'N', 0, kind);
            ASSERT_EQ(n.error, 0);
            for (std::size_t i = 0; i < w.A.size(); ++i) EXPECT_LE(std::abs(w.A[i] - n.A[i]), 1e-9) << kind << i;
        }
    }
}

TEST(OmegaRes, Refusals) {
    // a(x) = 1 - 0.95 x comes to 0.05 = z3 at x = 1: the series in z3
    // would not converge and the reduction takes over (refused with 97
    // before, which left a valid integral without a value).
    for (const char kind : {'R', 'L'}) {
        const Table w = omega(1, -0.95, 0.05, 2, 2, 'W', 0, kind), n = omega(1, -0.95, 0.05, 2, 2, 'N', 0, kind);
        EXPECT_EQ(w.error, 0) << kind;
        EXPECT_EQ(w.kase, 1) << kind;
        for (std::size_t i = 0; i < w.A.size(); ++i) EXPECT_LE(std::abs(w.A[i] - n.A[i]), 1e-9) << kind << i;
    }
    // Another method letter: zeros, case 0, error 0.
    {
        const Table t = omega(1, 0.5, 0.5, 1, 1, 'X');
        EXPECT_EQ(t.error, 0);
        EXPECT_EQ(t.kase, 0);
        for (const cplx v : t.A) EXPECT_EQ(v, cplx(0));
    }
    // The series paths leave B zero with the flag set.
    {
        const Table t = omega(cplx(1, 0.2), cplx(0.05, -0.03), cplx(0.04, 0.06), 1, 1, 'W', 1);
        for (const cplx v : t.B) EXPECT_EQ(v, cplx(0));
    }
}

// The two moment diagnostics walk their grids as long as there are values
// to read (two per point): one index line per point evaluated, then the
// cases met.  On the points checked the closed forms and Simpson reference
// agree to 1e-3 in every moment to order 14.
struct Sweep {
    int points = 0, reports = 0;
    std::vector<std::string> cases;
};

Sweep sweep(void (*test)(std::istream&, std::ostream&), int values) {
    std::string input;
    for (int i = 0; i < values; ++i) input += "0 ";
    std::istringstream in(input);
    std::ostringstream out;
    test(in, out);
    std::istringstream lines(out.str());
    Sweep s;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(" Degeneracy case ", 0) == 0) s.cases.push_back(line);
        else if (line.rfind(" Integral Omega(N,M)", 0) == 0) ++s.reports;
        else if (line.size() == 6 * 12) ++s.points;
    }
    return s;
}

TEST(OmegaMoments, DiagnosticsWalkTheirGridsUntilInputEnds) {
    // One point's values: the second point's index line is written before
    // its read meets the end.  Slopes 0.2 of z1 there take the double
    // series; the reduction put order (14, 14) at 2.4e8 against 1.4e-7.
    const Sweep res = sweep(TET_OMRESTEST, 2);
    EXPECT_EQ(res.points, 2);
    EXPECT_EQ(res.reports, 0);
    ASSERT_EQ(res.cases.size(), 4u);
    EXPECT_EQ(res.cases[0], " Degeneracy case            0 checked!");
    const Sweep log = sweep(TET_OMLOGTEST, 200);
    EXPECT_EQ(log.points, 101);
    EXPECT_EQ(log.reports, 0);
    ASSERT_EQ(log.cases.size(), 4u);
    for (int k = 0; k < 3; ++k) EXPECT_NE(log.cases[std::size_t(k)].find(" checked!"), std::string::npos) << k;
}

}  // namespace
}  // namespace anatetra
