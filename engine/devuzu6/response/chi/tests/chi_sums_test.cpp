#include "chi_fixture.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace devuzu6 {
namespace {

using testing::CubicChi;

// Slice 1 (principal-value weights) or 2 (delta weights) of the one s-s
// pair of a record of (q-point 1, frequency 0).
cplx chi_of(const ChiRecords& rec, int c12, int c34, int slice = 1) {
    const auto* b = rec.find(c12, c34, 1, 0);
    return b ? (*b)[rec.index(1, 1, 1, 1, slice)] : cplx{};
}

// A broadening this large leaves the tetrahedron form of the Lindhard
// quotient alone (the point sum and its Lorentzian cut drop out).
constexpr double kTetrahedronForm = 1e4;

// At q = 0 and omega = 0 every band pair coincides, so the static
// susceptibility is minus the density of states at E_F (both spins), which
// the band integration finds on its own; one mesh step away it has moved by
// less than 1 %.
TEST(OlderChiSums, StaticLimitIsTheDensityOfStatesAtTheFermiLevel) {
    CubicChi c(16, -0.125, 1);
    EXPECT_NEAR(c.efermi, 0.0, 1e-7);
    const cplx chi0 = chi_of(c.records({0, 0, 0}, 0.0, 0.1), 1, 1);
    EXPECT_NEAR(chi0.real(), -c.dos, 1e-6);
    EXPECT_NEAR(chi0.imag(), 0.0, 1e-14);
    const double chi1 = chi_of(c.records({1, 0, 0}, 0.0, kTetrahedronForm), 1, 1).real();
    EXPECT_LT(std::fabs(chi1 + c.dos), 0.01 * c.dos);
    EXPECT_LT(chi1, -c.dos);
}

// The static Lindhard sum of the half-filled band against the zone average
// of lindhard_sc.py (midpoint sums on 256^3, 512^3 and 1024^3 points,
// extrapolated; their last two steps differ by 0.1-0.3 %): the tetrahedron
// sums on 12^3 and 16^3 carry an error ~ 1/N^2, and their extrapolation
// agrees with it to 0.5 %.  Each mesh alone is off by 1-2 %.
TEST(OlderChiSums, StaticSusceptibilityMatchesTheLindhardSum) {
    struct Case {
        std::array<int, 3> step12, step16;
        double reference;
    };
    const Case cases[] = {
        {{3, 0, 0}, {4, 0, 0}, -2.4487},  // q = (1/4, 0, 0)
        {{6, 0, 0}, {8, 0, 0}, -3.0730},  // (1/2, 0, 0)
        {{6, 6, 0}, {8, 8, 0}, -2.7584},  // (1/2, 1/2, 0)
    };
    CubicChi c12(12, -0.125, 1), c16(16, -0.125, 1);
    for (const Case& k : cases) {
        const double a = chi_of(c12.records(k.step12, 0.0, kTetrahedronForm), 1, 1).real();
        const double b = chi_of(c16.records(k.step16, 0.0, kTetrahedronForm), 1, 1).real();
        const double limit = (256.0 * b - 144.0 * a) / 112.0;
        EXPECT_NEAR(limit, k.reference, 0.005 * std::fabs(k.reference)) << k.reference;
        EXPECT_GT(std::fabs(b - k.reference), 0.005 * std::fabs(k.reference)) << "the extrapolation is what agrees";
    }
}

// Two spin channels of a non-magnetic band: the diagonal channels carry
// half the one-channel value each and nothing between different spins; the
// transverse pair (1,2)(2,1) is channel pair (nspin + 1, nspin + 2) with
// the factor sqrt 2 (-sqrt 2) = -2; every other record of (q, omega) stays
// zero.
TEST(OlderChiSums, SpinChannelsOfANonMagneticBand) {
    CubicChi one(8, -0.125, 1), two(8, -0.125, 2);
    const std::array<int, 3> q{2, 0, 0};
    const double chi = chi_of(one.records(q, 0.0, 0.1), 1, 1).real();
    const ChiRecords r = two.records(q, 0.0, 0.1);
    ASSERT_LT(chi, -1.0);
    for (int c12 = 1; c12 <= 4; ++c12)
        for (int c34 = 1; c34 <= 4; ++c34) {
            double expected = 0.0;
            if (c12 == c34 && c12 <= 2) expected = chi / 2;
            if ((c12 == 3 && c34 == 4) || (c12 == 4 && c34 == 3)) expected = -chi;
            const cplx v = chi_of(r, c12, c34);
            EXPECT_NEAR(v.real(), expected, 1e-10) << c12 << " " << c34;
            EXPECT_NEAR(v.imag(), 0.0, 1e-10) << c12 << " " << c34;
        }
}

// Records of two spins: nspin^4 = 16 per (q-point, frequency), the
// transverse channels after the diagonal ones.
TEST(OlderChiSums, RecordNumbersOfTheChannelPairs) {
    ChiRecords r(2, 3, 1, 1);
    struct Case {
        int s1, s2, s3, s4, iq, iw;
        long long number;
    };
    const Case cases[] = {{1, 1, 1, 1, 1, 0, 1},  {2, 2, 2, 2, 1, 0, 6},  {1, 2, 2, 1, 1, 0, 12},
                          {2, 1, 1, 2, 1, 0, 15}, {2, 1, 2, 1, 1, 0, 16}, {1, 1, 1, 1, 1, 1, 17},
                          {1, 1, 1, 1, 2, 0, 65}};
    for (const Case& k : cases)
        EXPECT_EQ(r.number(chi_channel(k.s1, k.s2, 2), chi_channel(k.s3, k.s4, 2), k.iq, k.iw), k.number);
    EXPECT_EQ(chi_channel(1, 2, 1), 2);
}

}  // namespace
}  // namespace devuzu6
