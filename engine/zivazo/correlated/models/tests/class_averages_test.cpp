// Class averages: members of one class share their mean, others stay.

#include "models/class_averages.h"
#include "models/semicircle.h"

#include <gtest/gtest.h>

#include <vector>

namespace models {
namespace {

TEST(ClassAverages, MembersShareTheirMeanOthersStay) {
    // Orbitals 1 and 3 form class 1, orbital 2 class 2, orbital 4 no class (0).
    const std::vector<int> classes = {1, 2, 1, 0};
    std::vector<double> v = {1.0, 5.0, 3.0, 7.0};
    QMC_DEGAVR(v, classes, 4);
    EXPECT_EQ(v, (std::vector<double>{2.0, 5.0, 2.0, 7.0}));

    std::vector<double> M(16);
    for (int e = 0; e < 16; ++e) M[static_cast<size_t>(e)] = e;
    QMC_DEGAVR2(M, classes, 4);
    EXPECT_EQ(M[0], 5.0);   // (0 + 10) / 2
    EXPECT_EQ(M[10], 5.0);
    EXPECT_EQ(M[8], 5.0);   // (2,0) entry 8 and (0,2) entry 2: mean 5
    EXPECT_EQ(M[2], 5.0);
    EXPECT_EQ(M[1], 1.0);   // between classes: untouched
    EXPECT_EQ(M[15], 15.0);

    const int m = 2;
    std::vector<std::complex<double>> F(static_cast<size_t>(m * 16), 0.0);
    const auto at = [&](int j, int a, int b) -> std::complex<double>& { return F[static_cast<size_t>(j + m * (a + 4 * b))]; };
    at(1, 0, 0) = {1.0, 2.0};
    at(1, 2, 2) = {3.0, 0.0};
    at(1, 0, 2) = 9.0;
    VUR_DEGAVR(F, classes, 4, m, 1);
    EXPECT_EQ(at(1, 0, 0), std::complex<double>(2.0, 1.0));
    EXPECT_EQ(at(1, 2, 2), std::complex<double>(2.0, 1.0));
    EXPECT_EQ(at(1, 0, 2), std::complex<double>(9.0, 0.0));  // off-diagonal untouched
    EXPECT_EQ(at(0, 0, 0), std::complex<double>(0.0, 0.0));

    // The matrix-per-point layout, with two tables of disjoint orbitals:
    // each set is averaged within itself.
    std::vector<std::complex<double>> G(static_cast<size_t>(16 * m), 0.0);
    const auto g = [&](int a, int b, int j) -> std::complex<double>& { return G[static_cast<size_t>(a + 4 * (b + 4 * j))]; };
    g(0, 0, 1) = {1.0, 2.0};
    g(1, 1, 1) = {3.0, -4.0};
    g(2, 2, 1) = 5.0;
    g(3, 3, 1) = 7.0;
    g(0, 1, 1) = 9.0;
    const std::vector<int> two = {1, 1, 0, 0, 0, 0, 3, 3};
    VUR_DEGAVR2(G, two, 4, m, 2);
    EXPECT_EQ(g(0, 0, 1), std::complex<double>(2.0, -1.0));
    EXPECT_EQ(g(1, 1, 1), std::complex<double>(2.0, -1.0));
    EXPECT_EQ(g(2, 2, 1), std::complex<double>(6.0, 0.0));
    EXPECT_EQ(g(3, 3, 1), std::complex<double>(6.0, 0.0));
    EXPECT_EQ(g(0, 1, 1), std::complex<double>(9.0, 0.0));
    EXPECT_EQ(g(0, 0, 0), std::complex<double>(0.0, 0.0));
}

TEST(ClassAverages, HermitianPart) {
    using c = std::complex<double>;
    // Already Hermitian: unchanged.
    std::vector<c> h = {c(1, 0), c(2, -1), c(2, 1), c(-3, 0)};
    const std::vector<c> kept = h;
    LIB_HERMIT(h, 2);
    EXPECT_EQ(h, kept);
    // A general matrix becomes (H + H^dagger)/2; the diagonal turns real.
    std::vector<c> a = {c(1, 5), c(2, 0), c(0, 4), c(3, -2)};
    LIB_HERMIT(a, 2);
    EXPECT_EQ(a, (std::vector<c>{c(1, 0), c(1, -2), c(1, 2), c(3, 0)}));
}

// Bethe bath: t^2 G_sc(z) decays as t^2/z, has Im opposite to Im z in both
// half planes, and equals t^2 times the Hilbert transform of the semicircle
// (sum over a fine midpoint grid of rho(e) = sqrt(4t^2 - e^2)/(2 pi t^2)).
TEST(Semicircle, BetheHybridisation) {
    const double t = 0.5;
    for (const std::complex<double> z : {std::complex<double>(0.0, 0.3), std::complex<double>(0.2, -0.7),
                                         std::complex<double>(-1.3, 0.05), std::complex<double>(0.0, -40.0)}) {
        const std::complex<double> d = LIB_SEMIHILB(t, z);
        EXPECT_LT(d.imag() * z.imag(), 0.0) << z;
        const int n = 200000;
        std::complex<double> h = 0.0;
        for (int i = 0; i < n; ++i) {
            const double e = -2 * t + (i + 0.5) * 4 * t / n;
            h += std::sqrt(4 * t * t - e * e) / (2 * 3.141592653589793 * t * t) / (z - e) * (4 * t / n);
        }
        EXPECT_NEAR(std::abs(d - t * t * h), 0.0, 2e-4) << z;
    }
}

}  // namespace
}  // namespace models
