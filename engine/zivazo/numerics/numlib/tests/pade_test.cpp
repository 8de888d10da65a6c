// Pade continuation against functions of known pole form: poles and
// residues come back from 2N samples, the continued fraction reproduces its
// points, and the faults of the recurrence are reported instead of passed on.
#include "numlib/pade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

std::vector<cplx> matsubara(int count, double temp) {
    std::vector<cplx> z;
    for (int n = 0; n < count; ++n) z.emplace_back(0.0, (2 * n + 1) * kPi * temp);
    return z;
}

std::vector<cplx> sample(const std::vector<cplx>& z, const std::vector<double>& poles, const std::vector<double>& res) {
    std::vector<cplx> u;
    for (const cplx x : z) {
        cplx s{};
        for (std::size_t i = 0; i < poles.size(); ++i) s += res[i] / (x - poles[i]);
        u.push_back(s);
    }
    return u;
}

TEST(Pade, PoleFormComesBackFromItsSamples) {
    struct Case {
        std::vector<double> poles, residues;
        double temp, tol;
    };
    const Case cases[] = {
        // Three poles at six Matsubara points: the denominator's roots carry
        // about 1e-12 of rounding (numpy's roots of the same coefficients: 9e-13).
        {{-0.7, 0.1, 0.9}, {0.2, 0.5, 0.3}, 0.01, 2e-12},
        {{0.4}, {1.5}, 0.05, 1e-14},                        // one pole: -c0/c1 and alpha0/c1
        {{-1.0, 1.0}, {0.5, 0.5}, 0.02, 1e-12},             // particle-hole symmetric pair
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.poles.size());
        const std::vector<cplx> z = matsubara(2 * n, c.temp);
        const std::vector<cplx> u = sample(z, c.poles, c.residues);
        const std::vector<cplx> kept = u;
        std::vector<cplx> p(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
        ASSERT_EQ(numlib::LIB_PADE(z, u, p, r, n), numlib::kPadeOk);
        EXPECT_EQ(u, kept);
        // The root finder's order is its own: match each pole to the nearest.
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(
                std::min_element(p.begin(), p.end(), [&](cplx a, cplx b) {
                    return std::abs(a - c.poles[static_cast<std::size_t>(i)]) <
                           std::abs(b - c.poles[static_cast<std::size_t>(i)]);
                }) - p.begin());
            EXPECT_NEAR(std::abs(p[k] - c.poles[static_cast<std::size_t>(i)]), 0.0, c.tol) << "pole " << i;
            EXPECT_NEAR(std::abs(r[k] - c.residues[static_cast<std::size_t>(i)]), 0.0, c.tol) << "residue " << i;
        }
    }
}

TEST(Pade, ContinuedFractionPassesThroughItsPoints) {
    // A function that is not rational of low order: the fraction of 7 points
    // reproduces every one of them, and one point gives a constant.
    const std::vector<cplx> z = matsubara(7, 0.03);
    std::vector<cplx> a;
    for (const cplx x : z) a.push_back(std::exp(-x) / (x + 0.3));
    const std::vector<cplx> u = a;
    std::vector<cplx> g(z.size() * z.size());
    ASSERT_EQ(numlib::LIB_PADECOF(a, z, g, 7), numlib::kPadeOk);
    for (std::size_t k = 0; k < z.size(); ++k)
        EXPECT_NEAR(std::abs(numlib::LIB_PADEVAL(z[k], z, a, 7) - u[k]), 0.0, 1e-12 * std::abs(u[k])) << k;

    std::vector<cplx> one = {cplx(2.0, -1.0)};
    std::vector<cplx> g1(1);
    ASSERT_EQ(numlib::LIB_PADECOF(one, z, g1, 1), numlib::kPadeOk);
    EXPECT_EQ(one[0], cplx(2.0, -1.0));
    EXPECT_EQ(numlib::LIB_PADEVAL(cplx(5.0, 3.0), z, one, 1), cplx(2.0, -1.0));
}

TEST(Pade, ResiduesOfAKnownRationalFunction) {
    // (z + 1)/(2 (z - 1)(z + 2)) = (1/3)/(z - 1) + (1/6)/(z + 2).
    const std::vector<cplx> alpha = {1.0, 1.0}, poles = {1.0, -2.0};
    std::vector<cplx> r(2);
    numlib::LIB_PADERES(2, alpha, poles, 2.0, r);
    EXPECT_NEAR(std::abs(r[0] - 1.0 / 3.0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(r[1] - 1.0 / 6.0), 0.0, 1e-15);
}

TEST(Pade, FaultsAreReportedNotPassedOn) {
    const std::vector<cplx> z = matsubara(4, 0.01);
    struct Case {
        std::vector<cplx> z, u;
        int n, status;
    };
    const Case cases[] = {
        {z, sample(z, {0.1, 0.2}, {0.5, 0.5}), 0, numlib::kPadeRefused},
        {std::vector<cplx>(200, cplx(0.0, 1.0)), std::vector<cplx>(200, 1.0), 100, numlib::kPadeRefused},
        {{z[0], z[0]}, {cplx(1.0), cplx(2.0)}, 1, numlib::kPadeCoincidingPoints},
        {{z[0], z[1]}, {cplx(1.0), cplx(0.0)}, 1, numlib::kPadeZeroIntermediate},
        {{z[0], z[1]}, {cplx(0.5), cplx(0.5)}, 1, numlib::kPadeZeroLeading},  // a constant: no pole
    };
    for (const Case& c : cases) {
        std::vector<cplx> p(static_cast<std::size_t>(std::max(c.n, 1))), r = p;
        EXPECT_EQ(numlib::LIB_PADE(c.z, c.u, p, r, c.n), c.status) << "n = " << c.n;
        EXPECT_FALSE(numlib::pade_status_text(c.status).empty());
    }
}

}  // namespace
