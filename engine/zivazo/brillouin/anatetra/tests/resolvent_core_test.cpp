// The closed-form core against scipy's tplquad (tests/reference/
// rescore.py): the series, the face reductions and the planar cases, with
// their case numbers; constant factors and the refusal of non-finite input.

#include "anatetra/resolvent_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

struct Row {
    double c[16];
    double m[8];
};
const Row kRows[] = {
#include "reference/rescore_values.inc"
};

struct Result {
    std::array<cplx, 4> M;
    int kase = -9, status = -9;
};

// u = A - D.r, v = B - F.r given as z = A, E0 = 0.
Result core(cplx A, cplx D1, cplx D2, cplx D3, cplx B, cplx F1, cplx F2, cplx F3) {
    Result r;
    TET_RESCORE(A, 0.0, D1, D2, D3, B, 0.0, F1, F2, F3, 1e-6, 1e-9, 2e-15, r.M, r.kase, r.status);
    return r;
}

TEST(ResolventCore, MomentsMatchQuadrature) {
    // By row of rescore.py; 0 is the series (no case number).
    const int expected_case[] = {1, 0, 2, 5, 6, 7, 9, 10, 11, 8};
    int i = 0;
    for (const Row& row : kRows) {
        cplx v[8];
        for (int j = 0; j < 8; ++j) v[j] = cplx(row.c[2 * j], row.c[2 * j + 1]);
        const Result r = core(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        ASSERT_EQ(r.status, 0) << "row " << i;
        EXPECT_EQ(r.kase, expected_case[i]) << "row " << i;
        for (int k = 0; k < 4; ++k) {
            const cplx want(row.m[2 * k], row.m[2 * k + 1]);
            // The general case to 1e-12; the others, whose closed forms divide
            // by powers of one slope, to 1e-10 (measured: 2.5e-11 in case 9).
            const double rel = i == 0 ? 1e-12 : 1e-10;
            EXPECT_LE(std::abs(r.M[std::size_t(k)] - want), rel * std::abs(want)) << "row " << i << " M" << k;
        }
        ++i;
    }
}

TEST(ResolventCore, ConstantFactorsAndRefusals) {
    // u = A, v = B: the series with order 1, exactly 1/(6AB), 1/(24AB).
    const cplx A(0.3, 0.7), B(-1.1, 0.2);
    const Result r = core(A, 0, 0, 0, B, 0, 0, 0);
    ASSERT_EQ(r.status, 0);
    EXPECT_LE(std::abs(r.M[0] - 1.0 / (6.0 * A * B)), 1e-16);
    for (int k = 1; k < 4; ++k) EXPECT_LE(std::abs(r.M[std::size_t(k)] - 1.0 / (24.0 * A * B)), 1e-16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Result bad = core(cplx(nan, 0), 1, 0.3, -0.6, B, -0.5, 0.7, 0.25);
    EXPECT_EQ(bad.status, 99);
    for (const cplx m : bad.M) EXPECT_EQ(m, cplx(0));
}

}  // namespace
}  // namespace anatetra
