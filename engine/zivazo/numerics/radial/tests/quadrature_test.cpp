// Quadrature, derivatives, splines and Gauss-Legendre nodes.

#include "radial/mesh.h"
#include "radial/quadrature.h"

#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "harmonics/gaunt.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace radial {
namespace {

// Constants are checked at every point because the weights of each rule, whether half panel, full
// panel or lone interval, have to add up to the length integrated. The counts run from a single
// point, whose only value is 0, through one interval (2) and one full panel (3) to longer even and
// odd sets.
TEST(Simpson, ExactForCubicsAtOddPointsAndConstantsEverywhere) {
    const double h = 0.1;
    for (int n : {1, 2, 3, 4, 7, 10}) {
        std::vector<double> c(n, 1.0), fi(n);
        LIB_SIMPSON(h, c, fi);
        for (int k = 0; k < n; ++k) EXPECT_NEAR(fi[k], k * h, 1e-14) << n;
    }
    // x³ − 2x: the odd (1-based) points are exact, half panels nearly so.
    const int n = 11;
    std::vector<double> f(n), fi(n);
    auto prim = [](double x) { return x * x * x * x / 4 - x * x; };
    for (int k = 0; k < n; ++k) f[k] = std::pow(k * h, 3) - 2 * k * h;
    LIB_SIMPSON(h, f, fi);
    // Even k here is an odd 1-based point, the end of a full Simpson panel. prim(0) is 0, so the
    // running integral and the primitive start from the same value.
    for (int k = 0; k < n; k += 2) EXPECT_NEAR(fi[k], prim(k * h), 1e-14);
    // The half panels are exact for cubics too, except the first, which has
    // only the three-point start.
    EXPECT_NEAR(fi[1], prim(h), 3e-5);
    for (int k = 3; k < n; k += 2) EXPECT_NEAR(fi[k], prim(k * h), 1e-14);
    // A smooth function: fourth order at every point.
    std::vector<double> g(n), gi(n);
    for (int k = 0; k < n; ++k) g[k] = std::exp(k * h);
    LIB_SIMPSON(h, g, gi);
    // Point 1 gets the looser bound: a parabola through three points leaves about h⁴/24 · f'''
    // there, roughly 4e-6 for h = 0.1, which would already miss 2e-6.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(gi[k], std::exp(k * h) - 1.0, k == 1 ? 1e-5 : 2e-6) << k;
}

TEST(Simpson, WholeIntegralOfOddAndEvenPointCounts) {
    // Exact for cubics with an odd point count; the even count adds a
    // trapezoid on the last interval.
    std::vector<double> f;
    for (int k = 0; k <= 10; ++k) f.push_back(std::pow(0.1 * k, 3));
    std::vector<double> fi(f.size());
    LIB_SIMPSON(0.1, f, fi);
    EXPECT_NEAR(fi.back(), 0.25, 1e-14);
    // The twelfth point leaves one interval over after five full panels. The trapezoid gives 0.05
    // · (1 + 1.331) = 0.11655 where the exact piece is 0.116025, so the expected value pins the
    // rule used and not the true integral.
    f.push_back(std::pow(1.1, 3));
    fi.resize(f.size());
    LIB_SIMPSON(0.1, f, fi);
    EXPECT_NEAR(fi.back(), 0.25 + 0.05 * (1.0 + std::pow(1.1, 3)), 1e-14);
    std::vector<double> two = {1.0, 3.0}, two_i(2);
    LIB_SIMPSON(0.5, two, two_i);
    EXPECT_NEAR(two_i.back(), 1.0, 1e-15);
}

TEST(Simpson, CancellingHalfPanelEstimatesKeepTheUnscaledValue) {
    // The panel ending at point 5 (1-based) has r_5 = 12(f3 + f5) + 26 f4 − f2 − f6 = 0:
    // its half panel keeps the four-point estimate (h/24)(13(f3 + f4) − f2 − f5).
    std::vector<double> f = {0.0, 12.0, 0.0, 0.0, 0.0, -12.0, 0.0};
    // r_5 is the sum of the four-point brackets of the panel's two halves, so scaling them to the
    // panel's Simpson value would divide by zero here. By hand: the first panel gives (0 + 4·12 +
    // 0)/3 = 16, and the next half adds (13·0 − 12 − 0)/24 = −0.5, hence 15.5.
    std::vector<double> fi(f.size());
    LIB_SIMPSON(1.0, f, fi);
    EXPECT_DOUBLE_EQ(fi[2], 16.0);
    EXPECT_DOUBLE_EQ(fi[3], 15.5);
    std::vector<std::complex<double>> cf(f.begin(), f.end()), cfi(f.size());
    LIB_CSIMPSON(1.0, cf, cfi);
    for (std::size_t k = 0; k < f.size(); ++k) EXPECT_DOUBLE_EQ(cfi[k].real(), fi[k]);
}

TEST(RadialSimpson, TotalIsTheLastCumulativeValueBitForBit) {
    // Every point count from the degenerate ones to long odd and even
    // meshes, with complex values that make the half-panel rescaling bite.
    for (int n = 0; n <= 41; ++n) {
        std::vector<std::complex<double>> f(static_cast<std::size_t>(n)), fi(f.size());
        for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = {std::sin(0.7 * i) + 0.1 * i * i, std::cos(1.3 * i) - 0.5};
        LIB_CSIMPSON(0.037, f, fi);
        // An empty fi has no last element, so n = 0 gets its own expected value: the total of no
        // points is zero.
        const std::complex<double> want = n == 0 ? 0.0 : fi.back();
        EXPECT_EQ(csimpson_total(0.037, f), want) << n << " points";
    }
}

TEST(RadialDerivative, ExactForPolynomialsInTheMeshIndex) {
    const RadialMesh m = make_radial_mesh(2.5, 40, 0.05);
    std::vector<double> f(41), df(41);
    // With f equal to the index, df/dr is the inverse of dr/di, and dr/di is h · dr[i]. The
    // tolerance is scaled by the same factor, which makes it a relative one.
    for (int i = 0; i <= 40; ++i) f[i] = i;
    LIB_DERIV1(f, df, 40, m.h, m.r, m.radius());
    for (int i = 1; i <= 40; ++i) EXPECT_NEAR(df[i], 1.0 / (m.h * m.dr[i]), 1e-10 / (m.h * m.dr[i]));
    // Index 0 carries the derivative of point 1, not one of its own.
    EXPECT_EQ(df[0], df[1]);
    // A smooth function of r.
    const RadialMesh fine = make_radial_mesh(2.5, 200, 0.02);
    std::vector<double> s(201), ds(201);
    for (int i = 0; i <= 200; ++i) s[i] = std::sin(fine.r[i]);
    LIB_DERIV1(s, ds, 200, fine.h, fine.r, fine.radius());
    for (int i = 1; i <= 200; ++i) EXPECT_NEAR(ds[i], std::cos(fine.r[i]), 1e-5);
    // The stop is caught by hand so that its text can be compared. Only the interval count is
    // lowered to 6; the arrays keep their 41 points, so the count alone must cause the stop.
    try {
        LIB_DERIV1(f, df, 6, m.h, m.r, m.radius());
        ADD_FAILURE() << "six intervals accepted";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "<LIB_DERIV1> # of rad.points is too small");
    }
}

TEST(RadialDerivative, GradientOfASphericalFunctionHasOnlyTheDipoleComponent) {
    const RadialMesh m = make_radial_mesh(3.0, 60, 0.05);
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(2);
    const int nradmax = 70, lmax = 1;
    const std::size_t stride = nradmax + 1;
    // Columns are nradmax + 1 = 71 rows long while the mesh fills only rows 0 to 60. The 7.0 marks
    // rows the call must leave alone.
    std::vector<std::complex<double>> f(stride * 4, 0.0), g(stride * 4, 7.0);
    // Only the first column, l = 0, is filled; the other three stay zero.
    for (int i = 0; i <= m.nrad; ++i) f[i] = std::exp(-m.r[i] * m.r[i]);
    for (int mu = -1; mu <= 1; ++mu) {
        LIB_CDERIV2(f, g, mu, lmax, nradmax, m.nrad, m.h, m.r, m.radius(), gnt);
        for (int lm = 1; lm <= 4; ++lm) {
            const bool dipole = lm == 3 + mu;  // l = 1, m = mu
            // The three components share |f'| equally in the sum of squares, hence the 1/√3. At r
            // = 1, |f'| = 2/e = 0.7358 and each dipole entry has modulus 0.4248. Only the modulus
            // is compared, so the phase is left to the bitwise test.
            for (int i = 1; i <= m.nrad; i += 7) {
                // |∇f| = |f'|, spread over the three spherical components.
                const double want = dipole ? 2.0 * m.r[i] * std::exp(-m.r[i] * m.r[i]) / std::sqrt(3.0) : 0.0;
                EXPECT_NEAR(std::abs(g[(lm - 1) * stride + i]), want, 1e-5) << mu << " " << lm << " " << i;
            }
        }
        EXPECT_EQ(g[m.nrad + 1].real(), 7.0);  // rows above n untouched
    }
}

// The gradient component taken output by output, each source column's
// radial derivative taken where it is read: the form the shared-derivative
// one replaced.
void gradient_component_directly(const std::vector<std::complex<double>>& f, std::vector<std::complex<double>>& g, int mu,
                                 int lmax, int nradmax, const RadialMesh& m, const harmonics::GauntTable& gnt) {
    const double s = 2.046653415892977;
    const std::complex<double> I(0.0, 1.0);
    const std::size_t stride = static_cast<std::size_t>(nradmax) + 1;
    const int n = m.nrad;
    // Harmonics count from 1: (0, 0) is 1, (1, −1) is 2 and (1, 1) is 4. Column offsets therefore
    // subtract 1.
    auto index = [](int l, int mm) { return l * l + l + mm + 1; };
    std::vector<std::complex<double>> d(stride);
    // Only rows 0 to n are cleared. Rows above n keep the caller's fill, and the bitwise
    // comparison covers them as well.
    for (int lm = 1; lm <= (lmax + 1) * (lmax + 1); ++lm)
        for (int i = 0; i <= n; ++i) g[(lm - 1) * stride + static_cast<std::size_t>(i)] = 0.0;
    for (int l = 0; l <= lmax; ++l)
        for (int mm = -l; mm <= l; ++mm) {
            const std::size_t out = static_cast<std::size_t>(index(l, mm) - 1) * stride;
            const int mp = mm - mu;
            // The source l − 1 is added before l + 1. The order matters because floating-point
            // sums depend on it and the results are compared bit for bit.
            for (int side : {-1, 1}) {
                const int lp = l + side;
                // A source outside the table, or with |m| above its l, contributes nothing. For
                // lmax = 0 both sides drop out here, before any derivative is taken.
                if (lp < 0 || lp > lmax || std::abs(mp) > lp) continue;
                const int src = index(lp, mp);
                const std::span<const std::complex<double>> col(f.data() + (src - 1) * stride, stride);
                LIB_CDERIV1(col, d, n, m.h, m.r, m.radius());
                const double gamma = gnt(0, index(l, mm), src);
                // The sum starts at row 1 because it divides by r. In terms of the source lp the
                // two forms are d − lp·f/r and d + (lp + 1)·f/r: output l = 0 reads lp = 1 and
                // gets d + 2f/r.
                for (int i = 1; i <= n; ++i)
                    g[out + static_cast<std::size_t>(i)] +=
                        side < 0 ? -I * s * gamma * (d[i] - double(l - 1) * col[i] / m.r[i])
                                 : I * s * gamma * (d[i] + double(l + 2) * col[i] / m.r[i]);
            }
            // Row 0 was skipped above and takes the value of row 1.
            g[out] = g[out + 1];
        }
}

// Both forms of the gradient component give the direct form's values bit
// for bit, for every component, from one table of column derivatives; with
// l up to 0 nothing is differentiated, so a short mesh does not stop.
TEST(RadialDerivative, SharedColumnDerivativesGiveTheDirectFormBitForBit) {
    const RadialMesh m = make_radial_mesh(2.5, 80, 0.04);
    const int nradmax = 90;
    using Bits = std::array<std::uint64_t, 2>;
    // Comparing bit patterns also tells −0.0 from 0.0, which == on the complex values would accept
    // as equal.
    const auto bits = [](std::complex<double> z) { return std::bit_cast<Bits>(z); };
    const std::size_t stride = nradmax + 1;
    for (int lmax : {1, 3, 6}) {
        const harmonics::GauntTable gnt = harmonics::make_gaunt_table(lmax + 1);
        const int nlm = (lmax + 1) * (lmax + 1);
        std::vector<std::complex<double>> f(stride * nlm, 0.0), df(stride * nlm, 0.0);
        for (int lm = 0; lm < nlm; ++lm) {
            if (lm % 5 == 3) continue;  // some columns zero, as absent harmonics are
            for (int i = 0; i <= m.nrad; ++i) {
                const double r = m.r[i];
                f[lm * stride + i] = std::complex<double>(std::cos(0.7 * lm) + r, 0.3 * std::sin(1.1 * lm)) * std::exp(-r) *
                                     std::pow(r, lm % 4);
            }
        }
        // One table of derivatives serves all three mu, since the derivative of a column does not
        // depend on the component.
        column_derivatives(f, df, lmax, nradmax, m.nrad, m.h, m.r, m.radius());
        for (int mu = -1; mu <= 1; ++mu) {
            // All three outputs start from the same fill, so a form that wrote above row nrad
            // would differ from the others there.
            std::vector<std::complex<double>> want(stride * nlm, 5.0), got(want), shared(want);
            gradient_component_directly(f, want, mu, lmax, nradmax, m, gnt);
            LIB_CDERIV2(f, got, mu, lmax, nradmax, m.nrad, m.h, m.r, m.radius(), gnt);
            // This form gets neither h nor the radius: the derivatives come ready in df, and only
            // r is still needed for the f/r terms.
            LIB_CDERIV2(f, df, shared, mu, lmax, nradmax, m.nrad, m.r, gnt);
            int nonzero = 0;
            for (std::size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(bits(got[k]), bits(want[k])) << lmax << " " << mu << " " << k;
                EXPECT_EQ(bits(shared[k]), bits(want[k])) << lmax << " " << mu << " " << k;
                // Entries still holding the fill of 5 are left out of the count, as are tiny ones.
                nonzero += std::abs(want[k]) > 1e-3 && std::abs(want[k] - 5.0) > 1e-12;
            }
            EXPECT_GT(nonzero, 50);  // the comparison is not between zeros
        }
    }
    const RadialMesh tiny = make_radial_mesh(1.0, 5, 0.1);
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(1);
    // With nradmax = 6 and lmax = 0 there is a single column of 7 rows. Rows 0 to 5 must change
    // from 3 to exactly zero.
    std::vector<std::complex<double>> f(7, 1.0), g(7, 3.0);
    LIB_CDERIV2(f, g, 0, 0, 6, tiny.nrad, tiny.h, tiny.r, tiny.radius(), gnt);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(g[i], 0.0);
}

TEST(Spline, ReproducesCubicsAndReportsBadPoints) {
    const std::vector<double> x = {0.0, 0.4, 1.0, 1.3, 2.0, 2.2};
    std::vector<double> y(x.size()), line(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = 1.0 - x[i] + 0.5 * x[i] * x[i] * x[i];
        line[i] = 3.0 - 2.0 * x[i];
    }
    std::vector<double> coef(2 * 8);
    // The points are out of order and include both end knots, so evaluation may not rely on
    // ascending input.
    const std::vector<double> xi = {0.0, 0.7, 1.9, 2.2, 1.1};
    std::vector<double> yi(xi.size()), d1(xi.size()), d2(xi.size());
    Splin3 spline;
    // The cubic's second derivative is 6.6 at the last knot, so a spline that forced it to zero at
    // the ends would fail here.
    EXPECT_EQ(spline(x, y, coef, 6, 8, xi, yi, d1, d2, -1), Splin3::ok);
    for (std::size_t j = 0; j < xi.size(); ++j) {
        const double t = xi[j];
        EXPECT_NEAR(yi[j], 1.0 - t + 0.5 * t * t * t, 1e-12);
        EXPECT_NEAR(d1[j], -1.0 + 1.5 * t * t, 1e-12);
        EXPECT_NEAR(d2[j], 3.0 * t, 1e-11);
    }
    EXPECT_EQ(spline(x, line, coef, 6, 8, xi, yi, d1, d2, 0), Splin3::ok);
    for (std::size_t j = 0; j < xi.size(); ++j) EXPECT_NEAR(yi[j], 3.0 - 2.0 * xi[j], 1e-13);

    engine::testing::CapturedOutput out;
    // A point only 2e-10 past the last knot already counts as outside. It yields 0 and the error
    // code, while the valid point beside it is still evaluated: 3 − 2·1 = 1.
    const std::vector<double> bad = {1.0, 2.2 + 2e-10};
    EXPECT_EQ(spline(x, line, coef, 6, 8, bad, yi, d1, d2, 1), Splin3::above_last_knot);
    EXPECT_EQ(yi[1], 0.0);
    EXPECT_NEAR(yi[0], 1.0, 1e-13);
    EXPECT_EQ(spline(x, y, coef, 3, 8, xi, yi, d1, d2, -1), Splin3::too_few_knots);
    // The repeated knot 1.0 shows that equal neighbours are refused, not only descending ones.
    const std::vector<double> unsorted = {0.0, 1.0, 1.0, 2.0, 3.0};
    EXPECT_EQ(spline(unsorted, y, coef, 5, 8, xi, yi, d1, d2, -1), Splin3::knots_not_increasing);
    EXPECT_EQ(spline.knots(), 6);  // the last good fit stays
    EXPECT_EQ(out.lines_containing("*** SUBROUTINE SPLIN3 ERROR NO  3 ***"), 1);
    EXPECT_EQ(out.lines_containing("*** SUBROUTINE SPLIN3 ERROR NO  2 ***"), 1);
}

TEST(GaussLegendre, NodesIntegratePolynomialsExactly) {
    for (int n : {1, 2, 5, 12, 32}) {
        std::vector<double> x(n), w(n);
        Genleg(n, x, w);
        double sum = 0.0, moment = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += w[i];
            // An n-point rule is exact up to degree 2n − 1, and 2n − 2 is the highest even power
            // within that; odd powers cancel by symmetry. For n = 5 this is x⁸ with integral 2/9.
            moment += w[i] * std::pow(x[i], 2 * n - 2);
            // The nodes mirror about zero, which also puts the middle node of an odd n at zero.
            // They run from the largest down.
            EXPECT_NEAR(x[i], -x[n - 1 - i], 1e-14);
            if (i > 0) {
                EXPECT_LT(x[i], x[i - 1]);
            }
        }
        EXPECT_NEAR(sum, 2.0, 1e-13);
        EXPECT_NEAR(moment, 2.0 / (2 * n - 1), 1e-13) << n;
    }
    EXPECT_NEAR(LIB_LEGPOL(3, 0.3), 0.5 * (5 * 0.027 - 0.9), 1e-15);
    EXPECT_NEAR(LIB_LEGDER(3, 0.3), 0.5 * (15 * 0.09 - 3), 1e-14);
}

TEST(MeshIntegrals, SimpsonWeightsAndOddMeshes) {
    const std::vector<double> one(3, 1.0);
    // The count passed is the last index, not the number of points. Three ones with h = 1 give (1
    // + 4 + 1)/3 = 2.
    EXPECT_DOUBLE_EQ(CORSCH_AUX(one, one, 2, 1.0, one), 2.0);
    engine::testing::CapturedOutput out;
    const std::vector<double> four(4, 1.0);
    // Three intervals cannot be split into Simpson pairs, so the call has to stop the run.
    EXPECT_THROW(CORSCH_AUX(four, four, 3, 1.0, four), engine::RunStop);
}

}  // namespace
}  // namespace radial
