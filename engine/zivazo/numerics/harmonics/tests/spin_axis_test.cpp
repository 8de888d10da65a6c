#include "harmonics/spin_axis.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace harmonics {
namespace {

const cplx I(0.0, 1.0);
const double r2 = 1.0 / std::sqrt(2.0);
constexpr int kNlm = 35;  // up to l = 2

using Comp = std::array<cplx, 4>;  // M1 up-up, M2 dn-dn, M3 up-dn, M4 dn-up

// Carries one element's components with nsp = nsc = 2, at element (m1, m2) of block l.
Comp carry(const Comp& m, std::array<double, 3> a1, std::array<double, 3> a2, int l = 1, int m1 = 0, int m2 = 1) {
    std::vector<cplx> set(spin_set_length(kNlm, 2), cplx(0.0));
    const int e = lblock_index(l, m1, m2);
    set[spin_set_index(kNlm, e, 1, 1)] = m[0];
    set[spin_set_index(kNlm, e, 2, 1)] = m[1];
    set[spin_set_index(kNlm, e, 1, 2)] = m[2];
    set[spin_set_index(kNlm, e, 2, 2)] = m[3];
    LIB_LBLKTRANS(set, l, kNlm, 2, 2, a1, a2);
    return {set[spin_set_index(kNlm, e, 1, 1)], set[spin_set_index(kNlm, e, 2, 1)], set[spin_set_index(kNlm, e, 1, 2)],
            set[spin_set_index(kNlm, e, 2, 2)]};
}

void expect_near(const Comp& a, const Comp& b) {
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(std::abs(a[q] - b[q]), 0.0, 1e-15) << "component " << q + 1;
}

TEST(SpinAxis, ComponentMapsForKnownAxes) {
    const std::array<double, 3> z = {0, 0, 1}, mz = {0, 0, -1}, x = {1, 0, 0}, y = {0, 1, 0};
    struct Case {
        Comp in;
        std::array<double, 3> to;
        Comp out;
    };
    const Case cases[] = {
        {{1.0, 0.0, 0.0, 0.0}, mz, {0.0, 1.0, 0.0, 0.0}},  // antiparallel: the spins exchange
        {{0.3, 0.7, 0.2 * I, -0.5}, mz, {0.7, 0.3, -0.5, 0.2 * I}},
        {{1.0, 0.0, 0.0, 0.0}, x, {0.5, 0.5, -r2, r2}},
        {{0.0, 1.0, 0.0, 0.0}, x, {0.5, 0.5, r2, -r2}},
        {{1.0, 1.0, 0.0, 0.0}, x, {1.0, 1.0, 0.0, 0.0}},  // the spin unit stays
        {{1.0, 0.0, 0.0, 0.0}, y, {0.5, 0.5, -r2, r2}},
    };
    for (const auto& c : cases) expect_near(carry(c.in, z, c.to), c.out);
    // off-diagonal components towards y pick up the phase of the azimuth
    const Comp m3x = carry({0, 0, 1, 0}, z, x), m3y = carry({0, 0, 1, 0}, z, y);
    const Comp m4x = carry({0, 0, 0, 1}, z, x), m4y = carry({0, 0, 0, 1}, z, y);
    for (int q = 0; q < 4; ++q) {
        EXPECT_NEAR(std::abs(m3y[q] - std::exp(-I * (1.5707963267948966)) * m3x[q]), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(m4y[q] - std::exp(I * (1.5707963267948966)) * m4x[q]), 0.0, 1e-15);
    }
    // the map does not depend on the element or the moment
    expect_near(carry({0.1, 0.2, 0.3, 0.4}, {1, 1, 0}, {0, 1, 2}, 2, -2, 1),
                carry({0.1, 0.2, 0.3, 0.4}, {1, 1, 0}, {0, 1, 2}, 1, 1, -1));
    // there and back again
    const Comp in = {0.3, -0.2, 0.1 + 0.4 * I, 0.25 * I};
    expect_near(carry(carry(in, {0.2, 0.5, 0.1}, {-1, 0.3, 0.4}), {-1, 0.3, 0.4}, {0.2, 0.5, 0.1}), in);
}

TEST(SpinAxis, CasesThatChangeNothing) {
    const Comp in = {0.3, -0.2, 0.1 + 0.4 * I, 0.25 * I};
    expect_near(carry(in, {0, 0, 1}, {0, 0, 1}), in);
    expect_near(carry(in, {0, 0, 0}, {1, 0, 0}), in);
    expect_near(carry(in, {1, 0, 0}, {0, 0, 4e-6}), in);
    std::vector<cplx> set(spin_set_length(kNlm, 1), cplx(0.7));
    LIB_LBLKTRANS(set, 1, kNlm, 1, 1, std::array<double, 3>{0, 0, 1}, std::array<double, 3>{1, 0, 0});
    EXPECT_EQ(set, std::vector<cplx>(set.size(), cplx(0.7)));
}

TEST(SpinAxis, CollinearSetsMixTheirSpinDiagonalParts) {
    // nsp = 2, nsc = 1: the spin-diagonal components keep the part of the map
    // between them, so an antiparallel axis exchanges them instead of zeroing.
    struct Case {
        std::array<double, 3> to;
        int nsp, nsc;
        cplx out1, out2;
    };
    const Case cases[] = {
        {{0, 0, -1}, 2, 1, 0.7, 0.3},
        {{1, 0, 0}, 2, 1, 0.5, 0.5},   // c^2 = s^2 = 1/2
        {{0, 0, -1}, 1, 2, 0.7, 0.3},  // one spin index, two kinds: the same 2 x 2 part
    };
    for (const auto& c : cases) {
        std::vector<cplx> set(spin_set_length(kNlm, c.nsc), cplx(0.0));
        const int e = lblock_index(2, 1, 1);
        const bool two_spins = c.nsp == 2;
        set[spin_set_index(kNlm, e, 1, 1)] = 0.3;
        set[two_spins ? spin_set_index(kNlm, e, 2, 1) : spin_set_index(kNlm, e, 1, 2)] = 0.7;
        LIB_LBLKTRANS(set, 2, kNlm, c.nsp, c.nsc, std::array<double, 3>{0, 0, 1}, c.to);
        EXPECT_NEAR(std::abs(set[spin_set_index(kNlm, e, 1, 1)] - c.out1), 0.0, 1e-15);
        EXPECT_NEAR(std::abs(set[two_spins ? spin_set_index(kNlm, e, 2, 1) : spin_set_index(kNlm, e, 1, 2)] - c.out2), 0.0, 1e-15);
    }
}

}  // namespace
}  // namespace harmonics
