// Moments of Li2((p1 + p2 x)/(p3 + p4 x)) continued along [lo, hi]: a
// constant ratio, the closed form, or pieces on which the ratio (or its
// reciprocal) stays in one region of the dilogarithm's expansions, each
// evaluated after the reflection or inversion formula that brings the
// argument into the unit disc, then the jump 2 pi i log w of the continued
// dilogarithm beyond a crossing of its cut.

#include "logterms/dilog_ratio.h"

#include "anatetra/dilog.h"
#include "anatetra/log_cut.h"
#include "anatetra/modulus_compare.h"
#include "anatetra/series_regions.h"
#include "term_parts.h"

#include <array>
#include <cmath>
#include <string_view>

namespace logterms {

using detail::add_power_moments;
using detail::clear_moments;

namespace {
constexpr double kPi2Over6 = 1.644934066848226;
const cplx kTwoPiI(0.0, 2.0 * kPi);
}  // namespace

void TET_TERMTP(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r) {
    clear_moments(ctx, A, B, r);
    const double te = ctx.tol_equal, tz = ctx.tol_zero;
    auto vanishes = [tz](cplx v) { return anatetra::abs_at_most(v, tz); };
    const cplx D = p2 * p3 - p1 * p4;
    if (anatetra::abs_at_most(D, te)) {
        ctx.branch = 3;
        // The vanishing denominator first: the ratios below would divide by it.
        bool constant = true;
        cplx lambda = 0.0;
        if (vanishes(p3) && vanishes(p4)) {
            ctx.error = 1;
            return;
        }
        if (vanishes(p1) && vanishes(p3))
            lambda = p2 / p4;
        else if (vanishes(p1) && vanishes(p2))
            lambda = 0.0;
        else if (vanishes(p2) && vanishes(p4))
            lambda = p1 / p3;
        else
            constant = false;
        if (constant) {
            add_power_moments(A, r, lo, hi, anatetra::TET_DILOG(lambda));
            return;
        }
    }
    // Comparisons with NaN fail, so a ratio that is not a number never takes
    // the closed form.
    const bool big1 = anatetra::abs_above(p1, tz) && anatetra::abs_above(p2 / p1, 0.1);
    const bool big3 = anatetra::abs_above(p3, tz) && anatetra::abs_above(p4 / p3, 0.1);
    if (big1 && big3 && anatetra::abs_above(p1 - p3, te)) {
        TET_DILRAT(ctx, lo, hi, p1, p2, p3, p4, A, B, r);
        ctx.branch = 2;
        return;
    }

    ctx.branch = 1;
    std::array<anatetra::SeriesSegment, 18> pieces{};
    int count = 0;
    cplx b1 = p4;
    anatetra::TET_SERIES(p1, p2, p3, b1, lo, hi, pieces, count, te, tz, 'W', ctx.error);
    if (ctx.error != 0) return;
    ctx.count = r < 0 ? 0 : r + 1;
    detail::Work W1(r + 1), W2(r + 1);
    auto add = [&](double f) {
        for (int k = 0; k <= r; ++k) A[k] += f * W1[k];
    };
    for (int i = 0; i < count; ++i) {
        const double a = pieces[i].start, b = pieces[i].end;
        const std::string_view code = pieces[i].label;
        auto Q = [&](cplx n0, cplx n1, cplx d0, cplx d1, double f) {
            TET_DILOGGL(ctx, a, b, n0, n1, d0, d1, W1, W2, r);
            add(f);
        };
        auto L = [&](const RatioPair& nc, const RatioPair& ns, const RatioPair& dc, const RatioPair& ds, double f) {
            TET_LOGPROD(ctx, a, b, nc, ns, dc, ds, W1, W2, r);
            add(f);
        };
        // log^2(-1/R) of the inversion formula.
        auto log2_inverse = [&] { L({-p3, -p3}, {-p4, -p4}, {p1, p1}, {p2, p2}, -0.5); };
        if (code == "zc0" || code == "zbt") {
            Q(p1, p2, p3, p4, 1.0);
        } else if (code == "zc1") {
            Q(p3 - p1, p4 - p2, p3, p4, -1.0);
            L({p3 - p1, p1}, {p4 - p2, p2}, {p3, p3}, {p4, p4}, -1.0);
            add_power_moments(A, r, a, b, kPi2Over6);
        } else if (code == "rc0" || code == "rbt") {
            Q(p3, p4, p1, p2, -1.0);
            log2_inverse();
            add_power_moments(A, r, a, b, -kPi2Over6);
        } else if (code == "rc1") {
            Q(p1 - p3, p2 - p4, p1, p2, 1.0);
            L({p1 - p3, p3}, {p2 - p4, p4}, {p1, p1}, {p2, p2}, 1.0);
            add_power_moments(A, r, a, b, -kPi2Over6);
            log2_inverse();
            add_power_moments(A, r, a, b, -kPi2Over6);
        }
    }
    // A piece that failed has left its status; its contribution is missing,
    // so the first error is kept rather than replaced by the cut check's.
    if (ctx.error != 0) return;

    anatetra::CutCrossing cut;
    anatetra::TET_LOGCUT(p1, p2, p3, p4, lo, hi, te, tz, "RDIL", cut);
    ctx.error = cut.diag;
    if (ctx.error != 0) return;
    // Each piece continues the dilogarithm from its own start, where it is
    // principal; a piece that starts beyond the cut is put on the sheet
    // continued from lo by the jump 2 pi i log w over the whole piece.  One
    // crossing: the pieces starting after it.  Two (the ratio crosses
    // (1, inf) and comes back): the pieces starting between them, those
    // after the second being principal again.  (Two crossings were left
    // uncorrected: a face's dilogarithm term over [0.1, 0.6] came out
    // 1.96 + 3.22i for -0.041 - 1.78i.)
    if (cut.crossings != 1 && cut.crossings != 2) return;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < cut.count; ++j) {
            if (cut.direction[j] == 0 || !(cut.b[j] - tz <= pieces[i].start)) continue;
            if (cut.crossings == 2 && !(pieces[i].start < cut.r[j])) continue;
            TET_TERMTM(ctx, pieces[i].start, pieces[i].end, p1, p2, p3, p4, W1, W2, r);
            if (ctx.error != 0) return;
            for (int k = 0; k <= r; ++k) A[k] -= kTwoPiI * double(cut.direction[j]) * W1[k];
            ctx.count = r < 0 ? 0 : r + 1;
        }
}

}  // namespace logterms
