/*
 * Integrates x^k log(z1)/z3 from lo to hi for k = 0..r, with z1 = p1 + p2 x and z3 = p3 + p4 x,
 * the logarithm continued from its principal value at lo. The slope ratios of z1 and z3 choose the
 * way: if either is not large a series runs over moments from TET_TERMTQ or TET_TERMTR, otherwise
 * an antiderivative is taken at both ends and subtracted. Status travels in ctx.error, which stops
 * the work as soon as a step has set it, so it must be clear on entry.
 */
#include "logterms/log_over_linear.h"

#include "anatetra/dilog.h"
#include "logterms/one_linear.h"
#include "term_parts.h"

#include <cmath>

namespace logterms {
namespace {

using detail::continued_log;
using detail::log_antiderivatives;
using detail::slope_ratio;

// Series in w3 = p4/p3: 1/z3 = sum (-w3 x)^j / p3 over the log moments of z1.
void series_in_w3(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                  int r) {
    ctx.branch = 4;
    if (std::abs(p3) <= ctx.tol_zero) {
        ctx.error = 1;
        return;
    }
    if (ctx.error != 0) return;
    const cplx w = p4 / p3;
    const int M = series_terms(std::abs(w));
    // A[k] draws on Q1[k] to Q1[k + M], so one call serves every k: r = 2 and M = 10 need the 13
    // moments 0 to 12.
    detail::Work Q1(r + M + 1);
    TET_TERMTQ(ctx, lo, hi, p1, p2, Q1, {}, r + M);
    // TET_TERMTQ has written its own branch and the count r + M + 1 into ctx; both are put back
    // before its error can end the work.
    ctx.branch = 4;
    ctx.count = r + 1;
    if (ctx.error != 0) return;
    for (int k = 0; k <= r; ++k) {
        cplx S = 0.0, pw = 1.0;
        for (int j = 0; j <= M; ++j) {
            S += pw * Q1[j + k];
            pw *= -w;
        }
        A[k] = S / p3;
    }
}

}  // namespace

void TET_TERMTI(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r) {
    ctx.count = r < 0 ? 0 : r + 1;
    for (int k = 0; k <= r && k < int(B.size()); ++k) B[k] = 0.0;
    const double tz = ctx.tol_zero;
    const detail::SlopeRatio rho1 = slope_ratio(p1, p2, tz), rho3 = slope_ratio(p3, p4, tz);
    if (!rho1.finite || !rho3.finite) {
        ctx.error = 1;
        return;
    }
    if (!(rho1.large && rho3.large)) {
        if (r < 0) return;
        if (rho1.large)
            series_in_w3(ctx, lo, hi, p1, p2, p3, p4, A, r);
        else
            detail::log_series(ctx, 3, lo, hi, p1, p2, p3, p4, TET_TERMTR, A, r);
        return;
    }

    const auto start = detail::closed_form_start(ctx, p1, p2, p3, p4, r);
    if (!start) return;
    const cplx D = start->D;
    const bool proportional = start->proportional;
    const cplx x1 = -p1 / p2, x3 = -p3 / p4;
    const detail::Powers px1(x1), px3(x3);
    const cplx z1lo = p1 + p2 * lo;
    // The coefficients of q and zeta below, the same at both ends.
    const cplx p2D = proportional ? cplx(0.0) : p2 / D, p4D = proportional ? cplx(0.0) : p4 / D;
    cplx F[2][3];
    const double ends[2] = {lo, hi};
    for (int e = 0; e < 2; ++e) {
        const double u = ends[e];
        const cplx z1 = p1 + p2 * u;
        cplx G[3];
        if (!proportional) {
            const cplx z3 = p3 + p4 * u;
            const cplx z3lo = p3 + p4 * lo;
            const cplx q = p2D * z3, qlo = p2D * z3lo;
            const cplx zeta = -p4D * z1, zetalo = -p4D * z1lo;
            const cplx L1 = continued_log(ctx, z1lo, z1);
            cplx unused = 0.0;
            TET_CUTPLOG(ctx, z3lo, z3, unused);  // only its cut status is wanted
            const cplx Lq = continued_log(ctx, qlo, q);
            cplx Lambda = anatetra::TET_DILOG(zeta);
            if (ctx.error != 0) return;
            TET_CUTPDIL(ctx, zetalo, zeta, Lambda);
            if (ctx.error != 0) return;
            // d/dx Li2(zeta) = -p2 Lq / z1 cancels the Lq part of (L1 Lq)'.
            F[e][0] = (L1 * Lq + Lambda) / p4;
            log_antiderivatives(px1, u, L1, r + 1, G);
            // Dividing x^k by x - x3 leaves a polynomial and x3^k/(x - x3), so k = 2 gives F_2 =
            // (x3 G_0 + G_1)/p4 + x3^2 F_0.
            for (int k = 1; k <= r; ++k) {
                cplx s = 0.0;
                for (int j = 0; j < k; ++j) s += px3(k - 1 - j) * G[j];
                F[e][k] = s / p4 + px3(k) * F[e][0];
            }
        } else {
            // With proportional functions a vanishing p1 or p3 puts the common root at x = 0,
            // where log(x)/x has no finite integral, so an end at 0 is refused.
            if ((std::abs(p1) <= tz || std::abs(p3) <= tz) && u == 0.0) {
                ctx.error = 1;
                return;
            }
            if (ctx.error != 0) return;
            // Scaling z1 gives both functions exactly the same root in spite of rounding; the
            // direct form serves when p1 is too small to divide by.
            const cplx z3 = std::abs(p1) > tz ? (p3 / p1) * z1 : p3 + p4 * u;
            const cplx z3lo = std::abs(p1) > tz ? (p3 / p1) * z1lo : p3 + p4 * lo;
            const cplx L1 = continued_log(ctx, z1lo, z1);
            if (ctx.error != 0) return;
            cplx unused = 0.0;
            TET_CUTPLOG(ctx, z3lo, z3, unused);  // only its cut status is wanted
            if (ctx.error != 0) return;
            // 1/z3 = 1/(p4 (x - x1)) and L1' = 1/(x - x1).
            log_antiderivatives(px1, u, L1, r + 1, G);
            for (int k = 0; k <= r; ++k) {
                cplx s = 0.0;
                for (int j = 0; j < k; ++j) s += px1(k - 1 - j) * G[j];
                F[e][k] = (s + px1(k) * L1 * L1 / 2.0) / p4;
            }
        }
    }
    // The closed form writes A only here, so an early return leaves the caller's values in it.
    for (int k = 0; k <= r; ++k) A[k] = F[1][k] - F[0][k];
}

}  // namespace logterms
