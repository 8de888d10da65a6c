/*
 * Fits a rational function through 2n complex points and splits it into n poles and residues.
 * LIB_PADECOF turns the values into continued-fraction coefficients, LIB_PADE expands that
 * fraction into numerator and denominator polynomials, IMP_POLYROOT finds the denominator's roots,
 * and LIB_PADERES evaluates the residues there. LIB_PADEVAL instead evaluates the fraction
 * directly at one x, from the coefficients LIB_PADECOF left in a.
 */
#include "numlib/pade.h"

#include "numlib/polyroots.h"

#include <cmath>
#include <vector>

namespace numlib {

namespace {

using cplx = std::complex<double>;
constexpr int kMaxPoles = 99;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::string pade_status_text(int status) {
    switch (status) {
        case kPadeOk: return "no fault";
        case kPadeRefused: return "the number of poles lies outside 1..99";
        case kPadeCoincidingPoints: return "two of its points coincide";
        case kPadeZeroIntermediate: return "a level of its continued fraction vanished";
        case kPadeZeroLeading: return "the leading coefficient of its denominator is zero";
        case kPadeRootsFailed: return "the roots of its denominator were not found";
        default: return "status " + std::to_string(status);
    }
}

int LIB_PADECOF(std::span<cplx> a, std::span<const cplx> z, std::span<cplx> g, int m) {
    if (m < 1) return kPadeOk;
    // g(p, k) at (p - 1) + m (k - 1); only p <= k is used.
    auto G = [&](int p, int k) -> cplx& { return g[at((p - 1) + m * (k - 1))]; };
    for (int k = 1; k <= m; ++k) G(1, k) = a[at(k - 1)];
    // Column k needs the diagonal entries of the columns before it, so k is the outer loop. Three
    // equal values make G(2, 2) and G(2, 3) zero, and the call ends with kPadeZeroIntermediate. On
    // such a return a still holds the input values.
    for (int k = 2; k <= m; ++k)
        for (int p = 1; p <= k - 1; ++p) {
            const cplx dz = z[at(k - 1)] - z[at(p - 1)];
            if (dz == cplx{}) return kPadeCoincidingPoints;
            if (G(p, k) == cplx{}) return kPadeZeroIntermediate;
            G(p + 1, k) = ((G(p, p) - G(p, k)) / dz) / G(p, k);
        }
    for (int k = 1; k <= m; ++k) a[at(k - 1)] = G(k, k);
    return kPadeOk;
}

cplx LIB_PADEVAL(cplx x, std::span<const cplx> z, std::span<const cplx> a, int m) {
    if (m < 1) return {};
    // The convergents grow or shrink like s^m; start them at a scale that
    // keeps the recurrence inside the double range.
    double s = 0.0;
    for (int k = 1; k <= m - 1; ++k) s += std::abs((x - z[at(k - 1)]) * a[at(k)]);
    double d, ratio;
    // Small terms start the recurrence at 1e250 and large ones at 1e-250. Both d and e cancel in
    // the final quotient, so they shift the range without altering the value sought.
    const bool small = s < 1.0 || !std::isfinite(s) || m == 1;
    if (small) {
        d = 1e250;
        ratio = m > 1 ? (m - 1.0) / (m * s) : 0.0;
    } else {
        d = 1e-250;
        ratio = m * s / (m - 1.0);
    }
    double e = 1.0;
    const double rounded = std::round(ratio);
    if (std::isfinite(rounded) && rounded != 0.0) {
        const double y = std::trunc(std::log10(std::abs(rounded)));
        if (y >= 275.0) e = small ? 1e275 : 1e-275;
    }
    cplx A0 = 0.0, A1 = d * a[0], B0 = d, B1 = d;
    for (int n = 1; n <= m - 1; ++n) {
        const cplx f = (x - z[at(n - 1)]) * a[at(n)];
        const cplx A2 = A1 + f * A0, B2 = B1 + f * B0;
        A0 = A1;
        A1 = A2;
        B0 = B1;
        B1 = B2;
    }
    return (e * A1) / (e * B1);
}

void LIB_PADERES(int n, std::span<const cplx> alpha, std::span<const cplx> p, cplx c, std::span<cplx> r) {
    const cplx rc = 1.0 / c;
    for (int i = 1; i <= n; ++i) {
        const cplx x = p[at(i - 1)];
        cplx num{}, power = 1.0;
        for (int k = 0; k <= n - 1; ++k) {
            num += alpha[at(k)] * power;
            power *= x;
        }
        // d is the product of x - p_j over the other poles, so the poles must be distinct. The
        // factor rc supplies the denominator's leading coefficient, which the product lacks.
        cplx d = 1.0;
        for (int j = 1; j < i; ++j) d *= x - p[at(j - 1)];
        for (int j = i + 1; j <= n; ++j) d *= x - p[at(j - 1)];
        r[at(i - 1)] = (num / d) * rc;
    }
}

int LIB_PADE(std::span<const cplx> z, std::span<const cplx> u, std::span<cplx> p, std::span<cplx> r, int n) {
    if (n < 1 || n > kMaxPoles) return kPadeRefused;
    const int m = 2 * n;
    std::vector<cplx> a(u.begin(), u.begin() + m), g(at(m * m));
    if (const int status = LIB_PADECOF(a, z, g, m); status != kPadeOk) return status;
    // coef(q, slot, order): slot s holds the power s - 1 (slot 0 the power -1,
    // always zero); q = 0 the numerator A, q = 1 the denominator B.
    const int slots = m + 1;
    std::vector<cplx> table(at(2 * slots * (m + 1)));
    auto coef = [&](int q, int slot, int order) -> cplx& { return table[at(q + 2 * (slot + slots * order))]; };
    coef(0, 1, 1) = a[0];
    coef(1, 1, 0) = coef(1, 1, 1) = 1.0;
    // The recurrence of LIB_PADEVAL, applied to power coefficients; slot s - 1 stands for the
    // multiplication by x. For n = 1 it gives A = a[0] and B = 1 + a[1] (x - z[0]), hence a pole
    // at z[0] - 1 / a[1] with residue a[0] / a[1].
    for (int k = 0; k <= m - 2; ++k)
        for (int s = 1; s <= m; ++s)
            for (int q = 0; q < 2; ++q)
                coef(q, s, k + 2) =
                    coef(q, s, k + 1) + a[at(k + 1)] * (coef(q, s - 1, k) - z[at(k)] * coef(q, s, k));
    std::vector<cplx> c(at(n + 1)), alpha(at(n));
    // At order m = 2n the denominator has degree n and the numerator degree n - 1, hence n + 1 and
    // n coefficients.
    for (int k = 0; k <= n; ++k) c[at(k)] = coef(1, k + 1, m);
    for (int k = 0; k < n; ++k) alpha[at(k)] = coef(0, k + 1, m);
    if (c[at(n)] == cplx{}) return kPadeZeroLeading;
    const int roots = IMP_POLYROOT(n, c, p, 1e-14);
    // Only these two statuses stop the fit; with any other one the roots in p are used.
    if (roots == kRootsRefused || roots == kRootSearchFailed) return kPadeRootsFailed;
    LIB_PADERES(n, alpha, p, c[at(n)], r);
    return kPadeOk;
}

}  // namespace numlib
