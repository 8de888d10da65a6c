// Tail fits on data that follow their series exactly, and the refusals.

#include "qmc_fits/tail_fits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qmc_fits {
namespace {

// S(w) of the series with coefficients a(0..m).
std::vector<cplx> series(const std::vector<double>& w, const std::vector<double>& a) {
    std::vector<cplx> S;
    for (double x : w) {
        double re = 0.0, im = 0.0;
        for (size_t k = 0; k < a.size(); ++k) (k % 2 == 0 ? re : im) += a[k] / std::pow(x, static_cast<double>(k));
        S.emplace_back(re, im);
    }
    return S;
}

TEST(TailFits, RecoversTheSeriesWithTheFirstTwoFixed) {
    struct Case {
        int m, cnt;
        std::vector<double> a;
    };
    const Case cases[] = {
        {3, 1, {0.4, -1.5, 0.7, -2.0}},
        {3, 12, {0.4, -1.5, 0.7, -2.0}},
        {5, 12, {-0.1, -0.8, 1.3, 0.5, -4.0, 2.5}},
    };
    for (const Case& c : cases) {
        std::vector<double> w;
        for (int i = 0; i < c.cnt; ++i) w.push_back(3.0 + 1.7 * i);
        const std::vector<cplx> S = series(w, c.a);
        std::vector<double> a(c.a.size(), 99.0);
        a[0] = c.a[0];
        a[1] = c.a[1];
        int status = -1;
        QMC_TAILFIT(c.cnt, w, S, c.m, a, status);
        EXPECT_EQ(status, 0);
        for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], c.a[k], 1e-8 * (1 + std::fabs(c.a[k]))) << c.m << " " << k;
    }
}

TEST(TailFits, RefusedOrdersLeaveTheCoefficients) {
    const std::vector<double> w = {2.0, 3.0};
    const std::vector<cplx> S = {{1.0, 0.5}, {0.9, 0.3}};
    struct Case {
        int m, status;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{-1, 1}, Case{0, 1}}) {
        std::vector<double> a = {7.0, 8.0, 9.0, 10.0};
        int status = -1;
        QMC_TAILFIT(2, w, S, c.m, a, status);
        EXPECT_EQ(status, c.status) << c.m;
        EXPECT_EQ(a, (std::vector<double>{7.0, 8.0, 9.0, 10.0})) << c.m;
    }
    // No points: the normal matrices are zero, the fit fails and its coefficients are 0.
    std::vector<double> a = {7.0, 8.0, 9.0, 10.0};
    int status = 0;
    QMC_TAILFIT(0, w, S, 3, a, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(a, (std::vector<double>{7.0, 8.0, 0.0, 0.0}));
}

TEST(TailFits, FreeFitAndComplexFitAndFlatBand) {
    // All free, m = 1: Re S by its mean, Im S by a1/w in least squares.
    const std::vector<double> w = {1.0, 2.0, 4.0};
    const std::vector<cplx> S = {{1.0, 1.0}, {2.0, 0.0}, {3.0, 0.25}};
    std::vector<double> a(2);
    int status = -1;
    QMC_TAILFIT0(3, w, S, 1, a, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(a[0], 2.0, 1e-14);
    const double a1 = (1.0 + 0.0 / 2 + 0.25 / 4) / (1.0 + 0.25 + 0.0625);
    EXPECT_NEAR(a[1], a1, 1e-14);

    // Complex series in 1/z with kmin = 1, kmax = 3 on exact data.
    const std::vector<cplx> c0 = {{0.5, 0.1}, {-1.0, 0.3}, {0.2, -0.7}};
    std::vector<cplx> zs, d;
    for (int i = 0; i < 8; ++i) {
        zs.emplace_back(0.3 * i, 2.0 + i);
        cplx v = 0.0;
        for (int k = 1; k <= 3; ++k) v += c0[static_cast<size_t>(k - 1)] / std::pow(zs.back(), k);
        d.push_back(v);
    }
    std::vector<cplx> c(3);
    QMC_CTAILFIT(8, zs, d, 1, 3, c, status);
    EXPECT_EQ(status, 0);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::abs(c[k] - c0[k]), 0.0, 1e-8) << k;

    // Flat band: t^2/(i y) far out.
    const double t = 0.7, y = 1e4;
    EXPECT_NEAR(std::abs(LIB_FLATHILB(t, cplx(0.0, y)) - t * t / cplx(0.0, y)), 0.0, 1e-10);
}

}  // namespace
}  // namespace qmc_fits
