/*
 * Checks the Coulomb routines against independent results. Gaunt coefficients are compared with a
 * numerical integral, shell matrices with closed formulas and symmetries, and the shell-pair and
 * spin-orbital forms with the shell matrix itself. The shell helper supplies that matrix to the
 * Umatrix, Umatpot and Umatrep tests, and the cubic case also goes through LIB_TRANSCUB.
 */
#include "harmonics/coulomb.h"
#include "harmonics/transform.h"
#include "harmonics/ylm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace harmonics {
namespace {

constexpr double kPi = 3.141592653589793;

// The Gaunt integral by quadrature: Gauss-Legendre in cos(theta) (numpy's
// nodes would do as well; here a Newton iteration on P_n) and a uniform
// azimuth grid, exact for the polynomial degrees involved.
double gaunt_by_quadrature(int l1, int m1, int k, int l2, int m2) {
    // Sixteen Gauss nodes are exact up to degree 31, while the product reaches at most 3 + 6 + 3 =
    // 12. The azimuthal orders -m1, m1 - m2 and m2 add up to zero, so the integrand does not
    // depend on phi.
    const int n = 16, nphi = 32;
    double sum = 0.0;
    std::vector<cplx> y(static_cast<std::size_t>(ylm_index(8, 8) + 1));
    for (int i = 1; i <= n; ++i) {
        double x = std::cos(kPi * (i - 0.25) / (n + 0.5)), dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = x;
            for (int j = 2; j <= n; ++j) {
                // The three-term Legendre recurrence; after the loop p1 holds P_n and p0 holds
                // P_(n-1), both needed for the derivative.
                const double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::abs(dx) < 1e-16) break;
        }
        // The standard Gauss-Legendre weight, 2 / ((1 - x^2) P_n'(x)^2), with dp from the last
        // Newton step.
        const double weight = 2.0 / ((1.0 - x * x) * dp * dp);
        for (int j = 0; j < nphi; ++j) {
            const double phi = 2.0 * kPi * j / nphi, s = std::sqrt(1.0 - x * x);
            LIB_YLM(s * std::cos(phi), s * std::sin(phi), x, 8, y);
            const cplx v = std::conj(y[ylm_index(l1, m1)]) * y[ylm_index(k, m1 - m2)] * y[ylm_index(l2, m2)];
            sum += weight * (2.0 * kPi / nphi) * v.real();
        }
    }
    return sum;
}

TEST(Gaunt, CoefficientsAgreeWithQuadrature) {
    for (int l1 = 0; l1 <= 3; ++l1)
        for (int l2 = 0; l2 <= 3; ++l2)
            for (int k = std::abs(l1 - l2); k <= l1 + l2; k += 2)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2) {
                        // No harmonic of degree k has an order m1 - m2 larger than k in magnitude,
                        // so there is nothing to index in y.
                        if (std::abs(m1 - m2) > k) continue;
                        EXPECT_NEAR(gaunt_coefficient(l1, m1, k, l2, m2), gaunt_by_quadrature(l1, m1, k, l2, m2), 1e-14)
                            << l1 << m1 << k << l2 << m2;
                    }
    // The table takes 1-based indices l * l + l + m + 1: (2, 1) is 8 and (1, 0) is 3. Exact
    // equality requires the table to hold the very value the function returns.
    const auto t = make_gaunt_table(2);
    EXPECT_EQ(t(1, 2 * 2 + 2 + 1 + 1, 1 * 1 + 1 + 0 + 1), gaunt_coefficient(2, 1, 3, 1, 0));  // k = 3 under k div 2 = 1
}

struct Shell {
    std::vector<double> umat;
    double u = 0.0, j = 0.0;
};

// f lists the Slater integrals in the order F0, F2, F4, F6, as many as l + 1. The table for l = 3
// also covers the smaller shells.
Shell shell(int l, std::vector<double> f) {
    Shell s;
    HUB_UMATRIX(l, f, s.umat, s.u, s.j, make_gaunt_table(3));
    return s;
}

TEST(Umatrix, AveragesFollowTheTextbookRelations) {
    const double f0 = 0.8, f2 = 0.55, f4 = 0.37, f6 = 0.21;
    struct Case {
        int l;
        std::vector<double> f;
        double j;
    };
    // The fourth case isolates F2: with F2 = 1 and the others 0, J is 1 / 14, which pins its
    // weight separately from that of F4.
    const Case cases[] = {
        {0, {f0}, 0.0},
        {1, {f0, f2}, f2 / 5.0},
        {2, {f0, f2, f4}, (f2 + f4) / 14.0},
        {2, {0.0, 1.0, 0.0}, 0.0714285714285714},
        {3, {f0, f2, f4, f6}, (286 * f2 + 195 * f4 + 250 * f6) / 6435.0},
    };
    for (const auto& c : cases) {
        const auto s = shell(c.l, c.f);
        EXPECT_NEAR(s.u, c.f[0], 1e-14) << c.l;
        EXPECT_NEAR(s.j, c.j, 1e-14) << c.l;
    }
    // a single d element by Slater-Condon: <22|V|22> = F0 + 4/49 F2 + 1/441 F4
    const auto d = shell(2, {f0, f2, f4});
    EXPECT_NEAR(d.umat[umat_index(2, 2, 2, 2, 2)], f0 + 4.0 / 49.0 * f2 + f4 / 441.0, 1e-14);
    EXPECT_NEAR(shell(0, {f0}).umat[0], f0, 1e-15);
}

TEST(Umatrix, SymmetryAndSelectionRule) {
    const auto s = shell(3, {0.8, 0.55, 0.37, 0.21});
    const int l = 3;
    for (int a = -l; a <= l; ++a)
        for (int b = -l; b <= l; ++b)
            for (int c = -l; c <= l; ++c)
                for (int d = -l; d <= l; ++d) {
                    const double v = s.umat[umat_index(l, a, b, c, d)];
                    // The interaction conserves the total m, so a + c must equal b + d. Other
                    // elements must be exactly zero, not merely small; the allowed ones are
                    // unchanged when the two electrons' index pairs are swapped.
                    if (a - b != d - c) {
                        EXPECT_EQ(v, 0.0);
                    } else {
                        EXPECT_NEAR(v, s.umat[umat_index(l, c, d, a, b)], 1e-15);
                    }
                }
    // F0 alone: a constant direct interaction and nothing off the density
    const auto f0 = shell(2, {0.9, 0.0, 0.0});
    for (int a = -2; a <= 2; ++a)
        for (int b = -2; b <= 2; ++b) {
            EXPECT_NEAR(f0.umat[umat_index(2, a, a, b, b)], 0.9, 1e-15);
            if (a != b) {
                for (int c = -2; c <= 2; ++c)
                    for (int d = -2; d <= 2; ++d) EXPECT_NEAR(f0.umat[umat_index(2, a, b, c, d)], 0.0, 1e-15);
            }
        }
    // A negative l must leave umat alone but still reset both averages to zero.
    std::vector<double> keep(3, 4.0);
    double u = 1, j = 1;
    HUB_UMATRIX(-1, {}, keep, u, j, make_gaunt_table(3));
    EXPECT_EQ(keep, std::vector<double>(3, 4.0));
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(j, 0.0);
}

TEST(Umatpot, ShellPairsAndUntouchedPadding) {
    // np = 1 + 9 + 25 = 35 is the number of (m, m') pairs for l = 0 to 2. nlb is larger, which
    // leaves padding rows and columns whose marker value -9 must survive.
    const int lmax = 2, nlb = 38, np = 35;
    std::vector<double> fkg(static_cast<std::size_t>(5 * 3 * 3));
    for (std::size_t i = 0; i < fkg.size(); ++i) fkg[i] = 0.1 + 0.05 * static_cast<double>(i % 7);
    std::vector<double> udir(nlb * nlb, -9.0), uexc(nlb * nlb, -9.0), uavl(9), javl(9);
    HUB_UMATPOT(fkg, udir, uexc, uavl, javl, lmax, nlb, make_gaunt_table(2));
    for (int i = 0; i < nlb; ++i)
        for (int j = 0; j < nlb; ++j)
            if (i >= np || j >= np) {
                EXPECT_EQ(udir[i + nlb * j], -9.0);
                EXPECT_EQ(uexc[i + nlb * j], -9.0);
            }
    // the d-d block is the shell matrix for F^k = fkg(k, 2, 2)
    auto F = [&](int k, int l1, int l2) { return fkg[k + 5 * (l1 + 3 * l2)]; };
    const auto d = shell(2, {F(0, 2, 2), F(2, 2, 2), F(4, 2, 2)});
    for (int m1 = -2; m1 <= 2; ++m1)
        for (int m2 = -2; m2 <= 2; ++m2)
            for (int m3 = -2; m3 <= 2; ++m3)
                for (int m4 = -2; m4 <= 2; ++m4)
                    EXPECT_NEAR(udir[lblock_index(2, m1, m2) + nlb * lblock_index(2, m3, m4)], d.umat[umat_index(2, m1, m2, m3, m4)], 1e-15);
    EXPECT_NEAR(uavl[2 + 3 * 2], d.u, 1e-15);
    EXPECT_NEAR(javl[2 + 3 * 2], d.j, 1e-15);
    for (int l2 = 0; l2 <= 2; ++l2) EXPECT_EQ(javl[0 + 3 * l2], 0.0);
    // the s-p exchange is F^1(s,p)/3 per pair (only k = 1 couples them)
    for (int m = -1; m <= 1; ++m)
        EXPECT_NEAR(uexc[lblock_index(0, 0, 0) + nlb * lblock_index(1, m, m)], F(1, 0, 1) / 3.0, 1e-15);
    // The factor 0.5 is 1 / (2 l1 (2 l2 + 1)) for l1 = 1, l2 = 0, not the 1 / 3 of a plain mean
    // over the three pairs. Column 0 is the s-s pair.
    double dsum = 0.0;
    for (int m = -1; m <= 1; ++m) dsum += udir[lblock_index(1, m, m) + nlb * 0] - uexc[lblock_index(1, m, m) + nlb * 0];
    EXPECT_NEAR(javl[1 + 3 * 0], uavl[1 + 3 * 0] - 0.5 * dsum, 1e-15);
}

TEST(Umatrep, RepresentationsOfTheSpinOrbitalMatrix) {
    const int l = 2, h = 5, n = 10;
    const auto s = shell(l, {0.8, 0.55, 0.37});
    // HUB_UMATTRANS reads <m1 m2|V|m3 m4>: exchange the middle indices first
    std::vector<double> u(s.umat.size());
    for (int a = -l; a <= l; ++a)
        for (int b = -l; b <= l; ++b)
            for (int c = -l; c <= l; ++c)
                for (int d = -l; d <= l; ++d) u[umat_index(l, a, c, b, d)] = s.umat[umat_index(l, a, b, c, d)];
    std::vector<double> w2;
    HUB_UMATREP(l, u, w2, 2);
    auto W = [&](const std::vector<double>& w, int a, int b, int c, int d) { return w[a + n * (b + n * (c + n * d))]; };
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c)
                for (int d = 0; d < n; ++d) {
                    // The interaction keeps each electron's spin, so a must share its spin with c,
                    // and b with d. With h = 5, index 7 is spin 1 and m = 7 % 5 - 2 = 0.
                    const bool spins = a / h == c / h && b / h == d / h;
                    const double want = spins ? u[umat_index(l, a % h - l, b % h - l, c % h - l, d % h - l)] : 0.0;
                    ASSERT_NEAR(W(w2, a, b, c, d), want, 1e-15);
                }
    // the pair trace sum_ab <ab|V|ab> is the same in every basis
    double t2 = 0.0;
    // A unitary change of basis leaves this trace alone, so it tests the other representations
    // without knowing their elements.
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) t2 += W(w2, a, b, a, b);
    for (int rep : {1, 3, 4}) {
        std::vector<double> w;
        HUB_UMATREP(l, u, w, rep);
        double t = 0.0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) t += W(w, a, b, a, b);
        EXPECT_NEAR(t, t2, 1e-12) << rep;
    }
    // the cubic result is the spherical one transformed with the cubic basis:
    // for real cubic functions <x y|V|x y> from an explicit sum
    std::vector<double> w1;
    HUB_UMATREP(l, u, w1, 1);
    std::vector<cplx> trm(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) trm[i + n * i] = 1.0;
    // Starting from the identity and transforming the rows alone leaves the transformation matrix
    // itself in trm; code 0 keeps the columns as they are.
    LIB_TRANSCUB(n, -1, n, 0, trm);  // rows: T1^T, i.e. trm(s, a) = <s|a>
    std::vector<double> wt;
    HUB_UMATTRANS(l, u, wt, trm);
    EXPECT_LT(std::abs(W(w1, 1, 3, 1, 3) - W(wt, 1, 3, 1, 3)), 1e-15);

    // an s shell: U on the diagonal pairs in every representation
    const auto s0 = shell(0, {0.7});
    // With l = 0 the two states differ in spin alone, so 0.7 must appear where a = c and b = d and
    // zero elsewhere, in each of the four codes.
    for (int rep = 1; rep <= 4; ++rep) {
        std::vector<double> w;
        HUB_UMATREP(0, s0.umat, w, rep);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                    for (int d = 0; d < 2; ++d)
                        EXPECT_NEAR(w[a + 2 * (b + 2 * (c + 2 * d))], (a == c && b == d) ? 0.7 : 0.0, 1e-15);
    }
    std::vector<double> w;
    // Code 5 is the first beyond the valid range and must stop the run with this exact message.
    EXPECT_EQ(test::stop_message([&] { HUB_UMATREP(l, u, w, 5); }), "<HUB_UMATREP>:: Representation code must be 1 to 4");
}

}  // namespace
}  // namespace harmonics
