// The dispatcher's conditioning of the coefficients, its scale factors, its
// early exit and its zeros after an evaluator's error.

#include "anatetra/term_select.h"

#include "logterms/one_linear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

struct Call {
    std::vector<cplx> R1, R2;
    int kase = -9, error = -9;
};

Call select(char family, char sub, cplx A0, cplx A1, cplx B0, cplx B1, int n = 2, double lo = 0, double hi = 1,
            double eps = 1e-14) {
    Call c;
    c.R1.assign(std::size_t(std::max(n + 1, 3)), cplx(7, 7));
    c.R2 = c.R1;
    TET_TERMSEL(c.R1, c.R2, A0, A1, B0, B1, lo, hi, 1, 1e-7, eps, sub, n, family, c.kase, c.error);
    return c;
}

TEST(TermSelect, ScalingFollowsTheSubCode) {
    // int_0^1 dx/(2 + 4x) = log(3)/4: the evaluator sees 0.5 + x.
    const Call r = select('T', 'R', 2, 4, 0, 0, 0);
    EXPECT_EQ(r.error, 0);
    EXPECT_NEAR(std::abs(r.R1[0] - std::log(3.0) / 4.0), 0.0, 1e-15);

    // (1 - x)/(A B) has degree -2: doubled coefficients give a quarter,
    // exactly (scaling by powers of 2 rounds nothing).
    const cplx a0(0.3, 0.2), a1(1.1, -0.4), b0(2, 0.5), b1(0.7, 0.3);
    const Call t1 = select('T', 'T', a0, a1, b0, b1), t2 = select('T', 'T', 2.0 * a0, 2.0 * a1, 2.0 * b0, 2.0 * b1);
    // Li2(A/B) and log(A/B) do not change under a common factor; log A / B
    // scales with B only.
    const Call p1 = select('T', 'P', a0, a1, b0, b1), p2 = select('T', 'P', 2.0 * a0, 2.0 * a1, 2.0 * b0, 2.0 * b1);
    const Call m1 = select('T', 'M', a0, a1, b0, b1), m2 = select('T', 'M', 4.0 * a0, 4.0 * a1, 4.0 * b0, 4.0 * b1);
    const Call i1 = select('T', 'I', a0, a1, b0, b1), i2 = select('T', 'I', a0, a1, 8.0 * b0, 8.0 * b1);
    for (const Call* c : {&t1, &t2, &p1, &p2, &m1, &m2, &i1, &i2}) ASSERT_EQ(c->error, 0);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(t2.R1[k], t1.R1[k] / 4.0) << k;
        EXPECT_EQ(p2.R1[k], p1.R1[k]) << k;
        EXPECT_EQ(m2.R1[k], m1.R1[k]) << k;
        EXPECT_EQ(i2.R1[k], i1.R1[k] / 8.0) << k;
        EXPECT_EQ(t1.R2[k], cplx(0)) << k;
    }
}

TEST(TermSelect, EarlyExitSnappingAndErrors) {
    // A negligible scale: error 1, nothing written.
    for (const char sub : {'R', 'T', 'I', 'P', 'M'}) {
        const Call c = select('T', sub, 1e-15, 1e-15, 1e-15, 1e-15);
        EXPECT_EQ(c.error, 1) << sub;
        EXPECT_EQ(c.R1[0], cplx(7, 7)) << sub;
    }
    // A constant term within eps of 1 is exactly 1; Q ignores B.
    {
        const Call snapped = select('T', 'Q', 1.0 + 1e-15, cplx(0.5, 0.5), 3, 3);
        logterms::TermContext ctx;
        std::vector<cplx> A(3), B;
        logterms::TET_TERMTQ(ctx, 0, 1, 1.0, cplx(0.5, 0.5), A, B, 2);
        for (int k = 0; k <= 2; ++k) EXPECT_EQ(snapped.R1[k], A[k]) << k;
    }
    // The evaluator's error (log starting on its cut) gives zeros.
    {
        const Call c = select('T', 'Q', -1, cplx(0.3, 0.5), 0, 0);
        EXPECT_EQ(c.error, -2);
        for (int k = 0; k <= 2; ++k) EXPECT_EQ(c.R1[k], cplx(0)) << k;
    }
    // Codes without an evaluator: zeros and error 2.
    for (const auto& [family, sub] : {std::pair{'T', 'X'}, std::pair{'W', 'M'}, std::pair{'Z', 'Q'}}) {
        const Call c = select(family, sub, cplx(0.3, 0.2), cplx(1.1, -0.4), 2, 1);
        EXPECT_EQ(c.error, 2) << family << sub;
        for (int k = 0; k <= 2; ++k) EXPECT_EQ(c.R1[k], cplx(0)) << family << sub;
    }
    // n < 0: nothing written, no error.
    {
        const Call c = select('T', 'T', cplx(0.3, 0.2), cplx(1.1, -0.4), 2, 1, -1);
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(c.R1[0], cplx(7, 7));
    }
}

// The closed forms against the Simpson reference through the dispatcher, on
// the self-check's fixed dilogarithm input and one input of each sub-code
// whose functions cross their cuts (off the reference's mesh points).
TEST(TermSelect, ClosedFormsAgreeWithTheReference) {
    struct In {
        char sub;
        cplx a0, a1, b0, b1;
    };
    const std::vector<In> inputs{
        {'P', cplx(0.2, 0.04), cplx(0.005, 0.0023), cplx(1.4, 0.214), cplx(0.05, -0.12)},
        {'P', cplx(4, -0.5), cplx(-2, 1.0007), 1, 0.5},
        {'Q', cplx(-1, -0.5), cplx(0, 1.0007), 0, 0},
        {'R', cplx(5, 1), cplx(0.2, -0.1), 0, 0},
        {'T', cplx(-1, -0.5), cplx(0, 1.0007), cplx(0.5, 1), cplx(-1, 0.2)},
        {'I', cplx(1, 0.3), cplx(-2, -0.1007), cplx(-1, 0.4), cplx(0.2, -0.9)},
        {'L', cplx(-1, -0.5), cplx(0, 1.0007), cplx(3, 1), cplx(0.2, -0.1)},
        {'M', cplx(-1, -0.5), cplx(0, 1.0007), 1, 0.5},
    };
    for (const In& in : inputs) {
        const Call t = select('T', in.sub, in.a0, in.a1, in.b0, in.b1);
        const Call n = select('N', in.sub, in.a0, in.a1, in.b0, in.b1);
        EXPECT_EQ(t.error, 0) << in.sub;
        EXPECT_EQ(n.error, 0) << in.sub;
        for (int k = 0; k <= 2; ++k) EXPECT_LE(std::abs(t.R1[k] - n.R1[k]), 1e-8) << in.sub << " k=" << k;
    }
}

}  // namespace
}  // namespace anatetra
