// The magnetic vertices of a correlated shell against closed forms:
//  - a Zeeman field B S_z: [S_q, S_0] = -q S_q, so Dmag(q) of the spin kind
//    is -i q B S_q (S_+1 has the single element (up, down) = -1/sqrt2) and
//    the orbital kind vanishes;
//  - a field c times the unit matrix: no first-order vertex, no spin-spin
//    or orbit-orbit term, and the spin-orbit kinds -2c and +2c times
//    (S_q1 L_q + S_q L_q1) / 2;
//  - any Hermitian field: D(q)^+ = (-1)^q D(-q) element by element;
//  - one spin channel: all zero.

#include "susceptibility/chi_magpar_field.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace susceptibility {
namespace {

struct Fixture {
    ChiChannels ch;
    ChiArrays A;
    MagFieldInput in;
    explicit Fixture(int l, int nspin = 2, int norbs = 1) {
        CorrelatedShells cs;
        cs.nspin = nspin;
        cs.lmaxb = {l};
        cs.corrat = {true};
        cs.corrl = {std::vector<bool>(std::size_t(l + 1), false)};
        cs.corrl[0][std::size_t(l)] = true;
        ch = ChiChannels(cs);
        ChiDims d;
        d.nspin = nspin;
        d.norbs = norbs;
        d.lmxb = l;
        d.nlbk = lblock_length(l);
        d.nchi = ch.nchi();
        A.CHI_ALLOCATE('A', d, ChiFlags{}, nullptr);
        in.hub_scheme = 2;
        auto zero = [](int, int, int, int) { return cplx{}; };
        in.vhub = in.vdbc = in.vcns = in.sigstat = zero;
    }
};

TEST(ChiMagparField, ZeemanFieldTurnsIntoTheSpinTorque) {
    const double B = 0.3;
    Fixture f(2);
    // lda+u: vhub - vdbc + vcns; the field sits in vhub, halves in vdbc and vcns cancel.
    f.in.vhub = [B](int e, int, int s, int o) {
        for (int m = -2; m <= 2; ++m)
            if (o == 1 && e == lblock_slot(2, m, m) - 1) return cplx(s == 1 ? 0.5 * B : -0.5 * B);
        return cplx{};
    };
    f.in.vdbc = f.in.vcns = [](int e, int, int, int) { return cplx(0.01 * e, 0.02); };
    CHI_MAGPAR_FIELD(f.A, f.ch, f.in);
    for (int q = -1; q <= 1; ++q)
        for (int s1 = 1; s1 <= 2; ++s1)
            for (int s2 = 1; s2 <= 2; ++s2)
                for (int m1 = -2; m1 <= 2; ++m1)
                    for (int m = -2; m <= 2; ++m) {
                        cplx spin{};  // -i q B S_q(s1, s2) on the diagonal in m
                        if (m1 == m && q == 1 && s1 == 1 && s2 == 2) spin = cplx(0, -1) * B * (-1.0 / std::sqrt(2.0));
                        if (m1 == m && q == -1 && s1 == 2 && s2 == 1) spin = cplx(0, 1) * B * (1.0 / std::sqrt(2.0));
                        const int e = lblock_slot(2, m1, m);
                        EXPECT_NEAR(std::abs(f.A.dmag(e, 1, s1, s2, q, 1) - spin), 0.0, 1e-14) << q << s1 << s2 << m1 << m;
                        EXPECT_NEAR(std::abs(f.A.dmag(e, 1, s1, s2, q, 2)), 0.0, 1e-14);
                        EXPECT_EQ(f.A.dmag(e, 1, s1, s2, q, 3), cplx{});
                    }
}

TEST(ChiMagparField, ConstantFieldLeavesOnlyTheSpinOrbitPair) {
    const double c = 0.7;
    Fixture f(1);
    f.in.hub_scheme = 3;  // DMFT: sigstat - vdbc
    f.in.sigstat = [c](int e, int, int, int o) {
        for (int m = -1; m <= 1; ++m)
            if (o == 1 && e == lblock_slot(1, m, m) - 1) return cplx(c);
        return cplx{};
    };
    CHI_MAGPAR_FIELD(f.A, f.ch, f.in);
    // S_q1 L_q + S_q L_q1 on (m, s): L_q only for q = 0 has a diagonal, so
    // take (q1, q) = (0, 0): S_0 L_0 = m s_z, and the pair (+1, -1).
    for (int s = 1; s <= 2; ++s)
        for (int m = -1; m <= 1; ++m) {
            const int e = lblock_slot(1, m, m);
            const double asl = 2.0 * (s == 1 ? 0.5 : -0.5) * m / 2.0;  // (S_0 L_0 + S_0 L_0) / 2
            EXPECT_NEAR(std::abs(f.A.smag(e, 1, s, s, 0, 0, 2) - (-2.0 * c * asl)), 0.0, 1e-14) << s << m;
            EXPECT_NEAR(std::abs(f.A.smag(e, 1, s, s, 0, 0, 3) - (2.0 * c * asl)), 0.0, 1e-14) << s << m;
        }
    for (std::size_t i = 0; i < f.A.Dmag.size(); ++i) EXPECT_NEAR(std::abs(f.A.Dmag[i]), 0.0, 1e-14);
    for (int k : {1, 4, 5})
        for (int q1 = -1; q1 <= 1; ++q1)
            for (int q = -1; q <= 1; ++q)
                for (int s1 = 1; s1 <= 2; ++s1)
                    for (int s2 = 1; s2 <= 2; ++s2)
                        for (int e = 1; e <= lblock_length(1); ++e)
                            EXPECT_NEAR(std::abs(f.A.smag(e, 1, s1, s2, q1, q, k)), 0.0, 1e-14) << k;
    for (int q1 = -1; q1 <= 1; ++q1)
        for (int q = -1; q <= 1; ++q)
            for (int s1 = 1; s1 <= 2; ++s1)
                for (int s2 = 1; s2 <= 2; ++s2)
                    for (int e = 1; e <= lblock_length(1); ++e)
                        EXPECT_NEAR(std::abs(f.A.smag(e, 1, s1, s2, q1, q, 2) + f.A.smag(e, 1, s1, s2, q1, q, 3)), 0.0, 1e-14);
}

// A general field with spin-orbit blocks (not Hermitian as given: the
// vertices are those of its Hermitian part), the hermiticity of the
// stored vertices; one spin channel gives zeros; an f shell passes, a g
// shell stops.
TEST(ChiMagparField, HermitianPartSymmetriesAndLimits) {
    auto general = [](int e, int, int s, int o) { return cplx(std::sin(1.3 * e + s + 2 * o), std::cos(0.7 * e - s * o)); };
    Fixture f(2, 2, 2);
    f.in.vhub = general;
    CHI_MAGPAR_FIELD(f.A, f.ch, f.in);
    // The Hermitian part of the same field, given directly.
    Fixture h(2, 2, 2);
    h.in.vhub = [&](int e, int atom, int s, int o) {
        // element (m1, m) of block (s, s') and its partner (m, m1) of (s', s)
        const int l = 2, n = 5;
        const int m1 = e - lblock_slot(2, -2, -2) + 1;
        const int r = m1 % n - l, c = m1 / n - l;
        const int sp = o == 1 ? s : 3 - s;
        const int op = o == 1 ? 1 : 2;
        const cplx partner = general(lblock_slot(2, c, r) - 1, atom, sp, op);
        return 0.5 * (general(e, atom, s, o) + std::conj(partner));
    };
    CHI_MAGPAR_FIELD(h.A, h.ch, h.in);
    double worst = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < f.A.Dmag.size(); ++i) {
        worst = std::max(worst, std::abs(f.A.Dmag[i] - h.A.Dmag[i]));
        largest = std::max(largest, std::abs(f.A.Dmag[i]));
    }
    EXPECT_LT(worst, 1e-13);
    EXPECT_GT(largest, 0.1);
    for (int k = 1; k <= 2; ++k)
        for (int q = -1; q <= 1; ++q)
            for (int s1 = 1; s1 <= 2; ++s1)
                for (int s2 = 1; s2 <= 2; ++s2)
                    for (int m1 = -2; m1 <= 2; ++m1)
                        for (int m = -2; m <= 2; ++m) {
                            const cplx x = f.A.dmag(lblock_slot(2, m1, m), 1, s1, s2, q, k);
                            const cplx y = f.A.dmag(lblock_slot(2, m, m1), 1, s2, s1, -q, k);
                            EXPECT_NEAR(std::abs((q == 0 ? 1.0 : -1.0) * std::conj(y) - x), 0.0, 1e-13);
                        }

    Fixture one(2, 1);
    one.in.vhub = general;
    std::fill(one.A.Dmag.begin(), one.A.Dmag.end(), cplx{5.0});
    CHI_MAGPAR_FIELD(one.A, one.ch, one.in);
    for (int e = lblock_slot(2, -2, -2); e <= lblock_slot(2, 2, 2); ++e) EXPECT_EQ(one.A.dmag(e, 1, 1, 1, 0, 1), cplx{});

    Fixture fshell(3);
    EXPECT_FALSE(engine::testing::run_until_stop([&] { CHI_MAGPAR_FIELD(fshell.A, fshell.ch, fshell.in); }).stopped);
}

}  // namespace
}  // namespace susceptibility
