// The LINPACK factorisation, determinant and inverse: the published edge
// cases, exact determinants, and inverses against numpy
// (reference/linpack_reference.py).

#include "hirsch_fye/linpack.h"

#include <gtest/gtest.h>

#include <vector>

namespace hirsch_fye {
namespace {

// The determinant is det[0] * 10^det[1], with the mantissa scaled to at least 1 and below 10 in
// size unless it is zero. ipvt holds 1-based rows, and info is 0 or the 1-based step that met a
// zero pivot.
struct Factored {
    std::vector<double> a;
    std::vector<int> ipvt;
    int info = 0;
    double det[2] = {0.0, 0.0};
};

Factored factor_and_det(std::vector<double> a, int n) {
    Factored f;
    f.a = std::move(a);
    f.ipvt.assign(static_cast<size_t>(n), 0);
    DGEFA(f.a.data(), n, n, f.ipvt.data(), f.info);
    std::vector<double> work(static_cast<size_t>(n));
    DGEDI(f.a.data(), n, n, f.ipvt.data(), f.det, work.data(), 10);
    return f;
}

TEST(Linpack, FactorisationEdgeCases) {
    struct Case {
        const char* what;
        int n;
        std::vector<double> a;  // column-major
        std::vector<int> ipvt;
        int info;
        double det0, det1;
    };
    // In "exchange", step 1 takes row 2 and the last pivot entry is its own index, hence {2, 2},
    // and the one swap makes the determinant -1. In "tie" the entries 2 and -2 are equal in size,
    // so row 1 stays; elimination leaves pivots 2 and 4, giving 8. The last two cases pin the
    // scaling: 30 * 50 = 1.5 * 10^3 and 0.25 = 2.5 * 10^-1.
    const Case cases[] = {
        {"order 1", 1, {4.0}, {1}, 0, 4.0, 0.0},
        {"zero of order 1", 1, {0.0}, {1}, 1, 0.0, 0.0},
        {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}, 0, 1.0, 0.0},
        {"exchange", 2, {0, 1, 1, 0}, {2, 2}, 0, -1.0, 0.0},
        {"zero column", 2, {0, 0, 1, 2}, {1, 2}, 1, 0.0, 0.0},
        {"tie takes the upper row", 2, {2, -2, 1, 3}, {1, 2}, 0, 8.0, 0.0},
        {"determinant 1500", 2, {30, 0, 0, 50}, {1, 2}, 0, 1.5, 3.0},
        {"determinant 0.25", 2, {0.5, 0, 0, 0.5}, {1, 2}, 0, 2.5, -1.0},
    };
    for (const Case& c : cases) {
        const Factored f = factor_and_det(c.a, c.n);
        EXPECT_EQ(f.ipvt, c.ipvt) << c.what;
        EXPECT_EQ(f.info, c.info) << c.what;
        EXPECT_DOUBLE_EQ(f.det[0], c.det0) << c.what;
        EXPECT_DOUBLE_EQ(f.det[1], c.det1) << c.what;
    }
}

// Checks LIB_RINV into a separate output and in place, then the condition estimate of DGECO on the
// same matrices. Matrices and inverses are stored by columns.
TEST(Linpack, InverseAgainstNumpy) {
    struct Case {
        int n;
        std::vector<double> a, inv;
        double rcond;
    };
    const Case cases[] = {
        {3,
         {0.822563338278786, -0.956658396816936, 0.809934500412594, 0.816425318697527, 0.676149990410961,
          -0.134032697433330, -0.200728103297105, 0.080667628579217, 0.563477688630106},
         {4.353828850953786e-01, 6.716092555330379e-01, -4.660593040091570e-01, -4.813047717300177e-01,
          6.957021421224012e-01, 8.573048841216376e-01, 2.240005200550102e-01, 1.396509775014144e-01,
          1.485936470610533e+00},
         1.898559554186772e-01},
        {5,
         {-0.908786689006105, -0.965577946469085, -0.965757725404266, 0.613735581402863, 0.043231103134344,
          -0.874027300210458, 0.881745323591302, 0.568952365853172, 0.556866708345407, -0.887711420073955,
          -0.130971142701977, -0.009171778855201, 0.732331194097159, -0.248389049218121, -0.416560487109954,
          0.829798723997678, 0.203227280515105, 0.264736336818002, -0.900619823337538, 0.643077079311215,
          0.716721127810406, -0.399257007759252, -0.247619641395099, 0.131926753825604, -0.848562768898576},
         {-1.235430532598943e+00, -9.927290132051330e-01, -3.313053975332094e-01, -1.347159929500598e+00,
          1.172911726615968e-01, 2.073639725917721e-01, 1.157163261680769e+00, -9.885341993856428e-01,
          1.152707380478826e+00, 1.588586243727436e-01, -1.586308283811035e+00, -1.546055003097443e+00,
          1.074640178703183e+00, -2.458447924684740e+00, -8.540927655858043e-01, -2.297000075847901e+00,
          -1.994788278427928e+00, -3.420123246715306e-01, -3.938862635179871e+00, -8.473491847851150e-01,
          -1.035262671463265e+00, -1.241920803770652e+00, -1.814797546405131e-01, -1.575187953420197e+00,
          -1.036644869048804e+00},
         2.816355393740828e-02},
    };
    for (const Case& c : cases) {
        const size_t n = static_cast<size_t>(c.n);
        std::vector<double> inv(n * n), same = c.a, work(n);
        std::vector<int> ipvt(n);
        EXPECT_EQ(LIB_RINV(c.a.data(), inv.data(), ipvt.data(), work.data(), c.n), 0);
        // Input and output are the same buffer here. The result is compared for exact equality
        // with the separate-output one, so overlapping storage must not change even the rounding.
        EXPECT_EQ(LIB_RINV(same.data(), same.data(), ipvt.data(), work.data(), c.n), 0);
        for (size_t e = 0; e < n * n; ++e) {
            EXPECT_NEAR(inv[e], c.inv[e], 1e-12) << "n " << c.n << " entry " << e;
            EXPECT_EQ(same[e], inv[e]) << "in place, n " << c.n;
        }
        // The estimate bounds the true reciprocal condition from above and
        // stays within a small factor of it.
        std::vector<double> f = c.a, z(n);
        double rcond = 0.0;
        DGECO(f.data(), c.n, c.n, ipvt.data(), rcond, z.data());
        // The factor 1 - 1e-12 only leaves room for rounding when the estimate meets the true
        // value.
        EXPECT_GE(rcond, c.rcond * (1 - 1e-12)) << c.n;
        EXPECT_LE(rcond, 10.0 * c.rcond) << c.n;
    }
}

// Partial pivoting takes row 2 first, with pivot 2 and multiplier 1/2, which leaves 2 - 4 / 2 = 0
// exactly as the second pivot. The expected return value 2 is therefore the failing step, and the
// contents of inv are not checked.
TEST(Linpack, SingularMatrixIsReportedNotInverted) {
    const std::vector<double> a = {1, 2, 2, 4};  // rank 1
    std::vector<double> inv(4);
    std::vector<int> ipvt(2);
    std::vector<double> work(2);
    EXPECT_EQ(LIB_RINV(a.data(), inv.data(), ipvt.data(), work.data(), 2), 2);
}

}  // namespace
}  // namespace hirsch_fye
