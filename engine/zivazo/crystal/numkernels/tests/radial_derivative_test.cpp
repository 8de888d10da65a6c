// DRSUB against exact derivatives: every formula it uses is exact for
// polynomials of degree four in the mesh index, and for a smooth function
// of r it converges to df/dr as the mesh gets finer.

#include "numkernels/radial_derivative.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace numkernels {
namespace {

using cplx = std::complex<double>;

struct Mesh {
    int n;
    double h, b;
    std::vector<double> r;
    Mesh(int n_, double h_, double rmax) : n(n_), h(h_), b(rmax / (std::exp(n_ * h_) - 1.0)) {
        for (int i = 0; i <= n; ++i) r.push_back(b * (std::exp(i * h) - 1.0));
    }
};

TEST(Drsub, ExactForQuarticPolynomialsInTheMeshIndex) {
    const Mesh m(12, 0.05, 2.5);
    std::vector<cplx> f, fp(13);
    // f(i) = (1 + 2i) i^4 - 3 i^2: degree 4 in i with a complex coefficient.
    for (int i = 0; i <= m.n; ++i) f.push_back(cplx(1.0, 2.0) * std::pow(i, 4) - 3.0 * i * i);
    DRSUB(f, fp, m.n, m.h, m.r);
    for (int i = 0; i <= m.n; ++i) {
        const cplx dfdi = cplx(4.0, 8.0) * std::pow(i, 3) - 6.0 * i;
        const cplx expected = dfdi / (m.h * (m.r[static_cast<std::size_t>(i)] + m.b));
        EXPECT_NEAR(std::abs(fp[static_cast<std::size_t>(i)] - expected), 0.0, 1e-9 * (1.0 + std::abs(expected)))
            << "point " << i;
    }
}

// Largest error of DRSUB for f(r) = r^2 exp(-r) + i sin(r) on a mesh of
// n points reaching 2.4.
double worst_error(int n) {
    const Mesh m(n, 10.0 / n, 2.4);
    std::vector<cplx> f, fp(static_cast<std::size_t>(n) + 1);
    for (double r : m.r) f.push_back(cplx(r * r * std::exp(-r), std::sin(r)));
    DRSUB(f, fp, m.n, m.h, m.r);
    double worst = 0.0;
    for (int i = 0; i <= m.n; ++i) {
        const double r = m.r[static_cast<std::size_t>(i)];
        const cplx exact((2.0 * r - r * r) * std::exp(-r), std::cos(r));
        worst = std::max(worst, std::abs(fp[static_cast<std::size_t>(i)] - exact));
    }
    return worst;
}

TEST(Drsub, ConvergesToTheRadialDerivativeAtFourthOrder) {
    const double coarse = worst_error(200), fine = worst_error(400);
    EXPECT_LT(fine, 2e-5);
    EXPECT_GT(coarse / fine, 12.0) << coarse << " -> " << fine;  // 16 for fourth order
}

TEST(Drsub, MeshesItCannotUseStopTheRun) {
    struct Row {
        int n;
        double h, rmax;
        const char* message;
    };
    for (const Row& row : {Row{6, 0.1, 2.0, "<DRSUB> # of rad.points is too small"},
                           Row{10, 0.0, 2.0, "<DRSUB> radial mesh step is not positive"},
                           Row{10, -0.05, 2.0, "<DRSUB> radial mesh step is not positive"}}) {
        std::vector<double> r(static_cast<std::size_t>(row.n) + 1);
        for (int i = 0; i <= row.n; ++i) r[static_cast<std::size_t>(i)] = row.rmax * i / row.n;
        std::vector<cplx> f(r.size(), 1.0), fp(r.size());
        auto result = engine::testing::run_until_stop([&] { DRSUB(f, fp, row.n, row.h, r); });
        EXPECT_TRUE(result.stopped) << row.h;
        EXPECT_EQ(result.message, row.message) << row.h;
        for (cplx v : fp) EXPECT_EQ(v, cplx()) << "nothing is written";
    }
}

}  // namespace
}  // namespace numkernels
