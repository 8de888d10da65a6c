/*
 * Differentiates functions tabulated on the exponential radial mesh and builds components of the
 * gradient of a function expanded in spherical harmonics. deriv1 does the differences for real and
 * complex data, and column_derivatives applies it to each (l, m) column. LIB_CDERIV2 then combines
 * the columns of l - 1 and l + 1 into the column of l. Since the derivatives do not depend on mu,
 * a caller that needs several mu can form them once and use the overload that takes df.
 */
#include "radial/quadrature.h"

#include "engine/run_stop.h"
#include "harmonics/gaunt.h"

#include <cmath>
#include <vector>

namespace radial {
namespace {

template <class T>
void deriv1(const char* routine, std::span<const T> f, std::span<T> df, int n, double h, std::span<const double> r,
            double rmt) {
    // The one-sided formula at point 1 reads up to f[7].
    if (n < 7) engine::TERMINATE(std::string("<") + routine + "> # of rad.points is too small");
    const double b = rmt / (std::exp(n * h) - 1.0);
    // Differences are taken in the index i; dr/di = h (r + b) converts them to d/dr. rmt must
    // therefore be the radius of point n, or b comes out wrong.
    auto scale = [&](int i) { return 1.0 / (h * (r[i] + b)); };
    df[1] = (-2.45 * f[1] + 6.0 * f[2] - 7.5 * f[3] + (20.0 / 3.0) * f[4] - 3.75 * f[5] + 1.2 * f[6] - f[7] / 6.0) *
            scale(1);
    // The central formula reaches two points to either side, so the ends have their own one-sided
    // ones. df must not share storage with f, whose earlier values are still read.
    for (int i = 2; i <= n - 2; ++i)
        df[i] = (f[i - 2] - 8.0 * f[i - 1] + 8.0 * f[i + 1] - f[i + 2]) / 12.0 * scale(i);
    df[n - 1] = (-f[n - 4] / 12.0 + f[n - 3] / 2.0 - 1.5 * f[n - 2] + (5.0 / 6.0) * f[n - 1] + f[n] / 4.0) * scale(n - 1);
    df[n] = (f[n - 4] / 4.0 - (4.0 / 3.0) * f[n - 3] + 3.0 * f[n - 2] - 4.0 * f[n - 1] + (25.0 / 12.0) * f[n]) *
            scale(n);
    df[0] = df[1];
}

}  // namespace

void LIB_DERIV1(std::span<const double> f, std::span<double> df, int n, double h, std::span<const double> r,
                double rmt) {
    deriv1<double>("LIB_DERIV1", f, df, n, h, r, rmt);
}

void LIB_CDERIV1(std::span<const std::complex<double>> f, std::span<std::complex<double>> df, int n, double h,
                 std::span<const double> r, double rmt) {
    deriv1<std::complex<double>>("LIB_CDERIV1", f, df, n, h, r, rmt);
}

void column_derivatives(std::span<const std::complex<double>> f, std::span<std::complex<double>> df, int lmax,
                        int nradmax, int n, double h, std::span<const double> r, double rmt) {
    // With l up to 0 no component of the gradient reads a derivative.
    if (lmax < 1) return;
    const std::size_t stride = static_cast<std::size_t>(nradmax) + 1;
    const int nlm = (lmax + 1) * (lmax + 1);
    for (int lm = 0; lm < nlm; ++lm) {
        const std::size_t at = static_cast<std::size_t>(lm) * stride;
        LIB_CDERIV1(f.subspan(at, stride), df.subspan(at, stride), n, h, r, rmt);
    }
}

void LIB_CDERIV2(std::span<const std::complex<double>> f, std::span<std::complex<double>> g, int mu, int lmax,
                 int nradmax, int n, double h, std::span<const double> r, double rmt,
                 const harmonics::GauntTable& gnt) {
    const std::size_t stride = static_cast<std::size_t>(nradmax) + 1;
    // Zero-filled, since column_derivatives leaves it untouched for lmax = 0.
    std::vector<std::complex<double>> df(stride * static_cast<std::size_t>((lmax + 1) * (lmax + 1)));
    column_derivatives(f, df, lmax, nradmax, n, h, r, rmt);
    LIB_CDERIV2(f, df, g, mu, lmax, nradmax, n, r, gnt);
}

void LIB_CDERIV2(std::span<const std::complex<double>> f, std::span<const std::complex<double>> df,
                 std::span<std::complex<double>> g, int mu, int lmax, int nradmax, int n, std::span<const double> r,
                 const harmonics::GauntTable& gnt) {
    const double s = 2.046653415892977;  // √(4π/3)
    const std::complex<double> I(0.0, 1.0);
    const std::size_t stride = static_cast<std::size_t>(nradmax) + 1;
    auto col = [&](auto data, int lm) { return data.subspan((static_cast<std::size_t>(lm) - 1) * stride, stride); };
    // Columns count from 1: l = 0 is column 1, and l = 2, m = -1 is 4 + 2 - 1 + 1 = 6.
    auto index = [](int l, int m) { return l * l + l + m + 1; };
    const int nlm = (lmax + 1) * (lmax + 1);
    // The terms below are added up, so g starts from zero; it must not overlap f or df.
    for (int lm = 1; lm <= nlm; ++lm)
        for (int i = 0; i <= n; ++i) col(g, lm)[i] = 0.0;
    for (int l = 0; l <= lmax; ++l) {
        for (int m = -l; m <= l; ++m) {
            const int lm = index(l, m);
            auto out = col(g, lm);
            const int mp = m - mu;
            // A source column exists only if |m - mu| does not exceed its own l.
            if (l >= 1 && std::abs(mp) <= l - 1) {
                const int src = index(l - 1, mp);
                const auto d = col(df, src);
                const double gamma = gnt(0, lm, src);
                // Starts at 1 because r[0] = 0 would be divided by; point 0 later copies point 1.
                for (int i = 1; i <= n; ++i)
                    out[i] += -I * s * gamma * (d[i] - double(l - 1) * col(f, src)[i] / r[i]);
            }
            // For l = lmax the part from lmax + 1 is missing, as f ends at lmax.
            if (l < lmax && std::abs(mp) <= l + 1) {
                const int src = index(l + 1, mp);
                const auto d = col(df, src);
                const double gamma = gnt(0, lm, src);
                for (int i = 1; i <= n; ++i)
                    out[i] += I * s * gamma * (d[i] + double(l + 2) * col(f, src)[i] / r[i]);
            }
            out[0] = out[1];
        }
    }
}

}  // namespace radial
