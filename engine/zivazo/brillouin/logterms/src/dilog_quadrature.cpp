// Moments of log(n/d), of Li2(n/d) by a rule in the integral representation,
// and of a product of two log-ratios, all from the log moments of single
// linear functions and the places where their differences leave the
// continued logarithm of the ratio.

#include "logterms/dilog_ratio.h"

#include "anatetra/gauss16.h"
#include "logterms/log_times_log.h"
#include "logterms/one_linear.h"
#include "term_parts.h"

#include <algorithm>

namespace logterms {

using detail::add_power_moments;
using detail::clear_moments;
using detail::kRatioCutWeight;
using detail::ratio_cuts;

namespace {
const cplx kTwoPiI(0.0, 2.0 * kPi);

}  // namespace

void TET_TERMTM(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r) {
    ctx.branch = 1;
    clear_moments(ctx, A, B, r);
    detail::Work Q1(r + 1), Q3(r + 1);
    TET_TERMTQ(ctx, lo, hi, p1, p2, Q1, {}, r);
    if (ctx.error != 0) return;
    TET_TERMTQ(ctx, lo, hi, p3, p4, Q3, {}, r);
    if (ctx.error != 0) return;
    for (int k = 0; k <= r; ++k) A[k] += Q1[k] - Q3[k];
    ctx.count = r < 0 ? 0 : r + 1;
    ratio_cuts(ctx, lo, hi, p1, p2, p3, p4, [&](int e, const anatetra::CutCrossing& cut) {
        for (int j = 0; j < cut.count; ++j)
            if (cut.direction[j] != 0)
                add_power_moments(A, r, cut.b[j], cut.r[j], double(kRatioCutWeight[e] * cut.direction[j]) * kTwoPiI);
    });
}

void TET_DILOGGL(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                 std::span<cplx> B, int r) {
    clear_moments(ctx, A, B, r);
    detail::Work F0(r + 1), Ft(r + 1);
    TET_TERMTQ(ctx, lo, hi, p3, p4, F0, {}, r);
    if (ctx.error != 0) return;
    // The crossings of the denominator's logarithm are the same at every node.
    anatetra::CutCrossing denominator;
    anatetra::TET_LOGCUT(p3, p4, p3, p4, lo, hi, ctx.tol_equal, ctx.tol_zero, "PLOG", denominator);
    for (std::size_t i = 0; i < anatetra::kGauss16X.size(); ++i) {
        for (const double sign : {-1.0, 1.0}) {
            const double t = 0.5 * sign * anatetra::kGauss16X[i] + 0.5;
            const double c = 0.5 * anatetra::kGauss16W[i] / t;
            const cplx u = p3 - t * p1, v = p4 - t * p2;
            TET_TERMTQ(ctx, lo, hi, u, v, Ft, {}, r);
            if (ctx.error != 0) return;
            for (int k = 0; k <= r; ++k) A[k] -= (Ft[k] - F0[k]) * c;
            ctx.count = r < 0 ? 0 : r + 1;
            const bool clean = ratio_cuts(ctx, lo, hi, u, v, p3, p4, [&](int e, const anatetra::CutCrossing& cut) {
                for (int j = 0; j < cut.count; ++j)
                    if (cut.direction[j] != 0)
                        add_power_moments(A, r, cut.b[j], cut.r[j],
                                          -double(kRatioCutWeight[e] * cut.direction[j]) * c * kTwoPiI);
            }, &denominator);
            if (!clean) return;
        }
    }
}

void TET_LOGPROD(TermContext& ctx, double lo, double hi, const RatioPair& nc, const RatioPair& ns,
                 const RatioPair& dc, const RatioPair& ds, std::span<cplx> A, std::span<cplx> B, int r) {
    ctx.branch = 1;
    clear_moments(ctx, A, B, r);
    detail::Work W1(r + 1), W2(r + 1);
    // log R1 log R2 = (log n1 - log d1)(log n2 - log d2), term by term.
    struct Product {
        cplx a0, a1, b0, b1;
        double sign;
    };
    const std::array<Product, 4> products{Product{nc[0], ns[0], nc[1], ns[1], 1.0},
                                          Product{nc[0], ns[0], dc[1], ds[1], -1.0},
                                          Product{dc[0], ds[0], nc[1], ns[1], -1.0},
                                          Product{dc[0], ds[0], dc[1], ds[1], 1.0}};
    for (const Product& p : products) {
        TET_TERMTL(ctx, lo, hi, p.a0, p.a1, p.b0, p.b1, W1, W2, r);
        for (int k = 0; k <= r; ++k) {
            A[k] += p.sign * W1[k];
            if (k < int(B.size())) B[k] += p.sign * W2[k];
        }
        ctx.count = r < 0 ? 0 : r + 1;
    }
    // A product that failed (a closed form asked for orders above 2, a
    // degenerate function) is missing from A: stop with its error rather
    // than let the cut checks below replace it.
    if (ctx.error != 0) return;

    // Where factor Z is off by 2 pi i N s on a sub-interval, the product gains
    // 2 pi i N s times the other factor's continued logarithm there.
    std::array<std::array<anatetra::CutCrossing, 4>, 2> cuts{};
    // The other factor's log moments on [a, b], continued from lo.
    auto continued_moments = [&](double a, double b, cplx f0, cplx f1) {
        TET_TERMTQ(ctx, a, b, f0, f1, W1, W2, r);
        anatetra::CutCrossing seg;
        anatetra::TET_LOGCUT(f0 + f1 * lo, (a - lo) * f1, 0.0, 0.0, 0.0, 1.0, ctx.tol_equal, ctx.tol_zero, "PLOG",
                             seg);
        const cplx kappa =
            (seg.direction[0] != 0 && seg.count == 1 && seg.crossings == 1) ? -double(seg.direction[0]) * kTwoPiI
                                                                             : cplx(0.0);
        if (ctx.error == 0) ctx.error = seg.diag;
        add_power_moments(W1, r, a, b, kappa);
        ctx.count = r < 0 ? 0 : r + 1;
        return ctx.error == 0;
    };
    for (int Z = 0; Z < 2; ++Z) {
        const int Y = 1 - Z;
        const bool clean = ratio_cuts(ctx, lo, hi, nc[Z], ns[Z], dc[Z], ds[Z], [&](int e, const anatetra::CutCrossing& cut) {
            cuts[Z][e] = cut;
        });
        // ratio_cuts stops at the first status; the cross terms of the terms
        // found clean before it are not needed then.
        if (!clean) return;
        for (int e = 0; e < 4; ++e) {
            const anatetra::CutCrossing& cut = cuts[Z][e];
            for (int j = 0; j < cut.count; ++j) {
                if (cut.direction[j] == 0) continue;
                const cplx f = kTwoPiI * double(kRatioCutWeight[e] * cut.direction[j]);
                if (!continued_moments(cut.b[j], cut.r[j], nc[Y], ns[Y])) return;
                for (int k = 0; k <= r; ++k) A[k] += f * W1[k];
                if (!continued_moments(cut.b[j], cut.r[j], dc[Y], ds[Y])) return;
                for (int k = 0; k <= r; ++k) A[k] -= f * W1[k];
            }
        }
    }
    // Where both factors are off: (2 pi i)^2 N1 s1 N2 s2 on the overlap.
    for (int e1 = 0; e1 < 4; ++e1)
        for (int e2 = 0; e2 < 4; ++e2) {
            const anatetra::CutCrossing& c1 = cuts[0][e1];
            const anatetra::CutCrossing& c2 = cuts[1][e2];
            for (int j1 = 0; j1 < c1.count; ++j1)
                for (int j2 = 0; j2 < c2.count; ++j2) {
                    const double a = std::max(c1.b[j1], c2.b[j2]), b = std::min(c1.r[j1], c2.r[j2]);
                    if (!(a < b)) continue;
                    const double n = double(kRatioCutWeight[e1] * c1.direction[j1] * kRatioCutWeight[e2] *
                                            c2.direction[j2]);
                    add_power_moments(A, r, a, b, -4.0 * kPi * kPi * n);
                    ctx.count = r < 0 ? 0 : r + 1;
                }
        }
}

}  // namespace logterms
