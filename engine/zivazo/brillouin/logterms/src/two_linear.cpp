/*
 * Integrates x^k (1 - x) / (z1 z3) over [lo, hi] for k = 0..r, with z1 = p1 + p2 x and z3 = p3 +
 * p4 x. TET_TERMTT picks the method from the two slope ratios: a small one leads to a series over
 * the other function's reciprocal moments, two large ones to a closed form evaluated at both ends.
 * ctx.error must be zero on entry for moments to be formed, and must be checked before A is used.
 */
#include "logterms/two_linear.h"

#include "logterms/one_linear.h"
#include "term_parts.h"

#include <cmath>

namespace logterms {
namespace {

using detail::continued_log;
using detail::slope_ratio;

// Series in the small ratio w = q1/q0 of one function over the reciprocal
// moments of the other (o0 + o1 x): 1/(q0 (1 + w x)) = sum (-w x)^j / q0.
void series(TermContext& ctx, int branch, double lo, double hi, cplx q0, cplx q1, cplx o0, cplx o1,
            std::span<cplx> A, int r) {
    ctx.branch = branch;
    if (std::abs(q0) <= ctx.tol_zero) {
        ctx.error = 1;
        return;
    }
    const cplx w = q1 / q0;
    const int M = series_terms(std::abs(w));
    // The sums for S run to k = r + 1, because the factor 1 - x needs one order more than A has,
    // so Ro is read up to order r + M + 1.
    detail::Work Ro(r + M + 2);
    TET_TERMTR(ctx, lo, hi, o0, o1, Ro, {}, r + M + 1);
    ctx.branch = branch;
    ctx.count = r + 1;
    if (ctx.error != 0) return;
    detail::Work S(r + 2);
    for (int k = 0; k <= r + 1; ++k) {
        cplx sum = 0.0, pw = 1.0;
        for (int j = 0; j <= M; ++j) {
            sum += pw * Ro[j + k];
            pw *= -w;
        }
        S[k] = sum;
    }
    for (int k = 0; k <= r; ++k) A[k] = (S[k] - S[k + 1]) / q0;
}

}  // namespace

void TET_TERMTT(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r) {
    ctx.count = r < 0 ? 0 : r + 1;
    for (int k = 0; k <= r && k < int(B.size()); ++k) B[k] = 0.0;
    if (p1 == cplx(0.0) || p3 == cplx(0.0)) {
        ctx.error = 1;
        return;
    }
    if (ctx.error != 0) return;
    const double tz = ctx.tol_zero;
    const detail::SlopeRatio rho1 = slope_ratio(p1, p2, tz), rho3 = slope_ratio(p3, p4, tz);
    if (!rho1.finite || !rho3.finite) {
        ctx.error = 1;
        return;
    }
    // The function with the small ratio is the one expanded, z1 if both are small. With p1 = 1, p2
    // = 0.05, p3 = 1, p4 = 2 the ratios are 0.05 and 2, giving branch 3. Only the closed form is
    // limited to r <= 2.
    if (!(rho1.large && rho3.large)) {
        if (r < 0) return;
        if (rho1.large)
            series(ctx, 4, lo, hi, p3, p4, p1, p2, A, r);
        else
            series(ctx, 3, lo, hi, p1, p2, p3, p4, A, r);
        return;
    }

    const auto start = detail::closed_form_start(ctx, p1, p2, p3, p4, r);
    if (!start) return;
    const cplx D = start->D;
    const bool proportional = start->proportional;
    const cplx x1 = -p1 / p2, x3 = -p3 / p4;
    const cplx q = p2 * p4;
    const cplx zlo1 = p1 + p2 * lo, zlo3 = p3 + p4 * lo;
    cplx F[2][3];
    const double ends[2] = {lo, hi};
    for (int e = 0; e < 2; ++e) {
        const double u = ends[e];
        const cplx z1 = p1 + p2 * u;
        if (!proportional) {
            const cplx L1 = continued_log(ctx, zlo1, z1);
            const cplx L3 = continued_log(ctx, zlo3, p3 + p4 * u);
            if (ctx.error != 0) return;
            // P_k(x) = x^k (1 - x) at the two roots.
            const cplx P1[3] = {1.0 - x1, x1 * (1.0 - x1), x1 * x1 * (1.0 - x1)};
            const cplx P3[3] = {1.0 - x3, x3 * (1.0 - x3), x3 * x3 * (1.0 - x3)};
            // The polynomial part of the division by z1 z3, integrated; order 0 has none, since 1
            // - x is of lower degree than the denominator.
            const cplx poly[3] = {0.0, -u / q, -u * u / (2.0 * q) + (1.0 - x1 - x3) * u / q};
            // Partial fractions give 1/(z1 z3) = (p2/z1 - p4/z3)/D, which is why D must not be
            // negligible here.
            for (int k = 0; k <= r; ++k) F[e][k] = poly[k] + (P1[k] * L1 - P3[k] * L3) / D;
        } else {
            // At u = 0 the division by z1 below is a division by p1, and a negligible constant
            // term puts the double pole at that end.
            if ((std::abs(p1) <= tz || std::abs(p3) <= tz) && u == 0.0) {
                ctx.error = 1;
                return;
            }
            const cplx L1 = continued_log(ctx, zlo1, z1);
            if (ctx.error != 0) return;
            // (1 - x) x^k / (z1 z3) = P_k / (p2 p4 (x - x1)^2), expanded about x1.
            const cplx P[3] = {1.0 - x1, x1 * (1.0 - x1), x1 * x1 * (1.0 - x1)};
            const cplx dP[3] = {-1.0, 1.0 - 2.0 * x1, 2.0 * x1 - 3.0 * x1 * x1};
            const cplx Y[3] = {0.0, -u, (1.0 - 2.0 * x1) * u - u * u / 2.0};
            // Using log z1 in place of log(x - x1) shifts F by a constant that cancels between the
            // ends.
            for (int k = 0; k <= r; ++k) F[e][k] = (-P[k] * p2 / z1 + dP[k] * L1 + Y[k]) / q;
        }
    }
    // Written only after both ends succeed, so an error in the closed form leaves A as the caller
    // passed it.
    for (int k = 0; k <= r; ++k) A[k] = F[1][k] - F[0][k];
}

}  // namespace logterms
