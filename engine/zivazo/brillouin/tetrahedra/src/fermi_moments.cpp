#include "tetrahedra/fermi_moments.h"

#include "engine/run_stop.h"

#include <cmath>
#include <numbers>
#include <string>

namespace tetrahedra {
namespace {

// For N = 1..50, L = 0..4: ALPHA(1..N, L, N), then COEF(L, N).
constexpr double kTable[] = {
#include "fermi_coef_values.inc"
};

constexpr int block_offset(int l, int n) { return 5 * ((n - 1) * n / 2 + (n - 1)) + l * (n + 1); }

static_assert(sizeof(kTable) / sizeof(double) == block_offset(0, 51), "coefficient table size");

// int_0^inf t^(l-1) f(t) dt for l = 1..4: ln 2, pi^2/12, 3 zeta(3)/2, 7 pi^4/120.
constexpr double kTail[5] = {0.0, std::numbers::ln2, std::numbers::pi * std::numbers::pi / 12.0,
                             1.5 * 1.2020569031595942854, 7.0 * std::numbers::pi * std::numbers::pi *
                                                              std::numbers::pi * std::numbers::pi / 120.0};

}  // namespace

double fermi_alpha(int i, int l, int n) { return i > n ? 0.0 : kTable[block_offset(l, n) + i - 1]; }

double fermi_coef(int l, int n) { return kTable[block_offset(l, n) + n]; }

void TTR_FERMICOF(std::span<double, 12500> alpha, std::span<double, 250> coef) {
    for (double& a : alpha) a = 0.0;
    for (int n = 1; n <= kFermiTableTerms; ++n)
        for (int l = 0; l <= kFermiTableOrders; ++l) {
            for (int i = 1; i <= n; ++i) alpha[(i - 1) + 50 * l + 250 * (n - 1)] = fermi_alpha(i, l, n);
            coef[l + 5 * (n - 1)] = fermi_coef(l, n);
        }
}

void TTR_FERMIMOM(double x, int n, std::span<double, 5> m, double q) {
    if (n < 1 || n > kFermiTableTerms)
        engine::TERMINATE("<TTR_FERMIMOM>:: number of series terms N = " + std::to_string(n) +
                          " outside 1..50");
    // The moments of f - theta come from the series; those of f add q times
    // the moments of the step, int_0^x t^(l-1) theta(-t) dt = x^l / l for
    // x <= 0.  Adding them here rather than inside the series keeps the
    // large powers of x out of its cancelling sums.
    if (std::fabs(x) > 30.0) {
        for (double& v : m) v = 0.0;
    } else {
        const bool below = x <= 0.0;
        const double e = std::exp(below ? x : -x);
        const double d = below ? 0.5 : -0.5;
        const double y = 1.0 - e;
        double t[5] = {0, 0, 0, 0, 0};
        double half = 1.0;
        for (int k = 1; k <= n; ++k) {
            half *= 0.5;
            for (int l = 0; l <= 4; ++l) {
                // P_{l,k}(y) by Horner, degree k.
                double p = 0.0;
                const double* a = kTable + block_offset(l, k);
                for (int i = k; i >= 1; --i) p = (p + a[i - 1]) * y;
                p += a[k];
                const double o = (below || l % 2 == 0) ? 1.0 : -1.0;
                t[l] += half * o * p;
            }
        }
        m[0] = d * t[0];
        m[1] = d * t[1];
        m[2] = d * (x * t[1] - t[2]);
        m[3] = d * (x * x * t[1] - 2.0 * x * t[2] + 2.0 * t[3]);
        m[4] = d * (x * x * x * t[1] - 3.0 * x * x * t[2] + 6.0 * x * t[3] - 6.0 * t[4]);
    }
    const double sign = x <= 0.0 ? -1.0 : 1.0;
    m[1] += kTail[1];
    m[2] += sign * kTail[2];
    m[3] += kTail[3];
    m[4] += sign * kTail[4];
    if (q != 0.0 && x <= 0.0) {
        m[0] += q;
        m[1] += q * x;
        m[2] += q * x * x / 2.0;
        m[3] += q * x * x * x / 3.0;
        m[4] += q * x * x * x * x / 4.0;
    }
}

std::array<double, 5> fermi_moments(double x, int n, double q) {
    std::array<double, 5> m{};
    TTR_FERMIMOM(x, n, m, q);
    return m;
}

}  // namespace tetrahedra
