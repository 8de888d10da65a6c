#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "potpar/sphere_kappa_sums.h"

namespace {

using potpar::cplx;
using potpar::LIB_SPHKAPSUM;
using potpar::SphereSumData;
using potpar::sums_index;

cplx wave(double s, int i) { return cplx(std::sin(s * (i + 1)), std::cos(0.7 * s * (i + 3))); }

// Three atoms (sorts 0, 1, 0), sort 0 up to l = 2 and sort 1 up to l = 1,
// two spin blocks, two k-points of one spin; panel 0 has two tail energies,
// panel 1 none.
struct Fixture {
    SphereSumData d;
    std::vector<cplx> a, b, c0, c1, c2, c3;
    explicit Fixture(bool hermitian) {
        d.ncomp = 9;
        d.natom_bound = 3;
        d.nkappa_bound = 2;
        d.nblock = 2;
        d.lb = 2;
        d.nsort_bound = 2;
        d.npanel = 2;
        d.panel_nkappa = {2, 0};
        d.sort_lmax = {2, 1};
        d.atom_sort = {0, 1, 0};
        d.nspin = 1;
        const std::size_t ncoef = 9 * 3 * 2 * 2 * 2, npar = 3 * 2 * 2 * 2 * 2;
        for (std::size_t i = 0; i < ncoef; ++i) {
            a.push_back(wave(0.31, static_cast<int>(i)));
            b.push_back(wave(0.47, static_cast<int>(i)));
        }
        for (std::size_t i = 0; i < npar; ++i) {
            // For the Hermitian form the parameters must not depend on kappa.
            const int key = hermitian ? static_cast<int>(i % 6 + 24 * (i / 24)) : static_cast<int>(i);
            c0.push_back(hermitian ? cplx(1.0 + 0.1 * key, 0.0) : wave(0.11, key));
            c1.push_back(wave(0.23, key));
            c2.push_back(hermitian ? std::conj(wave(0.23, key)) : wave(0.37, key));
            c3.push_back(hermitian ? cplx(0.5 - 0.05 * key, 0.0) : wave(0.53, key));
        }
        d.a = a;
        d.b = b;
        d.c0 = c0;
        d.c1 = c1;
        d.c2 = c2;
        d.c3 = c3;
        d.hankel.assign(3 * 2 * 2 * 2, 1);
    }
    std::vector<cplx> run(int ik, int is, int js, int ipan) {
        std::vector<cplx> sums(3 * 2 * 2 * 2, cplx(-4.0, 4.0));
        LIB_SPHKAPSUM(d, sums, ik, is, js, ipan);
        return sums;
    }
};

TEST(SphKapSum, HermitianParametersGiveAHermitianResult) {
    Fixture f(true);
    const auto s = f.run(2, 1, 2, 1);
    for (int sort = 0; sort < 2; ++sort)
        for (int l = 0; l <= f.d.sort_lmax[sort]; ++l) {
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(s[sums_index(f.d, l, sort, i, i)].imag(), 0.0, 1e-13) << sort << l << i;
                EXPECT_LT(std::abs(s[sums_index(f.d, l, sort, 0, 1)] - std::conj(s[sums_index(f.d, l, sort, 1, 0)])),
                          1e-13);
            }
        }
    EXPECT_EQ(s[sums_index(f.d, 2, 1, 0, 0)], cplx(-4.0, 4.0));  // beyond the sort's moments
}

TEST(SphKapSum, WithoutFlagsOnlyTheFirstTermAveragedOverTheSort) {
    Fixture f(false);
    f.d.hankel.assign(f.d.hankel.size(), 0);
    const int ik = 2, block = 1;  // one spin block index from js = 2
    const auto s = f.run(ik, 1, 2, 1);
    for (int l = 0; l <= 2; ++l) {
        cplx want = 0.0;
        for (int atom : {0, 2})
            for (int m = -l; m <= l; ++m)
                want += std::conj(f.a[f.d.coef(l * l + l + m, atom, 1, block, ik - 1)]) *
                        f.c0[f.d.param(l, 0, 0, 0, block)] * f.a[f.d.coef(l * l + l + m, atom, 0, block, ik - 1)];
        EXPECT_LT(std::abs(s[sums_index(f.d, l, 0, 1, 0)] - want / 2.0), 1e-13) << l;
    }
    // Sort 1 has a single atom: the plain sum.
    cplx one = 0.0;
    for (int m = -1; m <= 1; ++m)
        one += std::conj(f.a[f.d.coef(2 + m, 1, 0, block, ik - 1)]) * f.c0[f.d.param(1, 1, 0, 0, block)] *
               f.a[f.d.coef(2 + m, 1, 0, block, ik - 1)];
    EXPECT_LT(std::abs(s[sums_index(f.d, 1, 1, 0, 0)] - one), 1e-13);
}

TEST(SphKapSum, OneSpinBlockIsChosenByTheSpinOfTheLoop) {
    // Two spins, one spin block: the spin IS = 2 selects the second slot of
    // the spin-block dimension, which therefore holds two entries.  The
    // element positions are spelt out here, apart from the helpers.
    Fixture f(false);
    f.d.nblock = 1;
    f.d.nspin = 2;
    f.d.hankel.assign(f.d.hankel.size(), 0);
    const int ik = 1, is = 2;
    const auto s = f.run(ik, is, 1, 1);
    const int block = is - 1, kspin = (ik - 1) * 2 + (is - 1);
    auto a_at = [&](int comp, int atom, int kappa) {
        return f.a[static_cast<std::size_t>(comp + 9 * (atom + 3 * (kappa + 2 * (block + 2 * kspin))))];
    };
    auto c0_at = [&](int l, int sort, int kappa) {
        return f.c0[static_cast<std::size_t>(l + 3 * (sort + 2 * (kappa + 2 * (0 + 2 * block))))];
    };
    for (int l = 0; l <= 2; ++l) {
        cplx want = 0.0;
        for (int atom : {0, 2})
            for (int m = -l; m <= l; ++m)
                want += std::conj(a_at(l * l + l + m, atom, 0)) * c0_at(l, 0, 1) * a_at(l * l + l + m, atom, 1);
        EXPECT_LT(std::abs(s[sums_index(f.d, l, 0, 0, 1)] - want / 2.0), 1e-13) << l;
    }
}

TEST(SphKapSum, FlagsSwitchTheCouplingTerms) {
    // With B = 0 the flags cannot matter; with A = 0 only the C3 term is left,
    // and only where both channels are flagged.
    Fixture f(false);
    std::vector<cplx> zero(f.b.size(), 0.0);
    f.d.hankel[f.d.flag(1, 0, 1, 0)] = 0;
    const auto with_b = f.run(1, 1, 1, 1);
    f.d.b = zero;
    const auto without_b = f.run(1, 1, 1, 1);
    f.d.hankel.assign(f.d.hankel.size(), 0);
    EXPECT_EQ(f.run(1, 1, 1, 1), without_b);
    EXPECT_NE(with_b, without_b);

    f.d.hankel.assign(f.d.hankel.size(), 1);
    f.d.hankel[f.d.flag(1, 0, 1, 0)] = 0;
    f.d.b = f.b;
    f.d.a = zero;
    const auto only_c3 = f.run(1, 1, 1, 1);
    EXPECT_EQ(only_c3[sums_index(f.d, 1, 0, 0, 1)], cplx(0.0, 0.0));
    EXPECT_EQ(only_c3[sums_index(f.d, 1, 0, 1, 0)], cplx(0.0, 0.0));
    EXPECT_NE(only_c3[sums_index(f.d, 1, 0, 0, 0)], cplx(0.0, 0.0));
}

TEST(SphKapSum, PanelWithoutTailEnergiesLeavesTheSumsAlone) {
    Fixture f(false);
    EXPECT_EQ(f.run(1, 1, 1, 2), std::vector<cplx>(24, cplx(-4.0, 4.0)));
}

}  // namespace
