/*
 * Supplies shared steps for closed forms and for a logarithmic series, with moments going into the
 * caller's spans and status into ctx. A closed form gets its determinant from closed_form_start
 * before it takes continued_log at its ends. log_series instead expands one logarithm over another
 * evaluator's moments, then restores the branch by subtracting moments over the stretches beyond a
 * cut. A nonzero ctx.error ends log_series early, so A may then be unwritten or only partly
 * corrected.
 */
#include "term_parts.h"

#include "anatetra/log_cut.h"
#include "anatetra/modulus_compare.h"

#include <cmath>
#include <limits>

namespace logterms::detail {

// Starts from the principal logarithm at zu and lets TET_CUTPLOG subtract 2 pi i times the
// direction of a single crossing; with zlo equal to zu and finite, nothing is subtracted.
cplx continued_log(TermContext& ctx, cplx zlo, cplx zu) {
    cplx L = zu == cplx(0.0) ? cplx(0.0) : principal_log(zu);
    TET_CUTPLOG(ctx, zlo, zu, L);
    return L;
}

SlopeRatio slope_ratio(cplx c0, cplx c1, double tz) {
    if (!anatetra::finite_modulus(c0) || !anatetra::finite_modulus(c1)) return {false, false};
    // Settled before the division: a zero c0 would make the ratio infinite or NaN, and it would
    // then be reported as not finite.
    if (!anatetra::abs_above(c0, tz)) return {true, true};
    const cplx w = c1 / c0;
    return {anatetra::finite_modulus(w), anatetra::abs_above(w, 0.1)};
}

// Integrates by parts with (x^n - x1^n)/n, which z1 divides exactly, so only a polynomial is left
// in sum. For n = 2 and u = 1, sum is x1 + 1/2 and G[1] = ((1 - x1^2) L1 - x1 - 1/2)/2.
void log_antiderivatives(const Powers& px, double u, cplx L1, int count, cplx* G) {
    for (int j = 0; j < count && j < 3; ++j) {
        const int n = j + 1;
        cplx sum = 0.0;
        double um = 1.0;
        for (int m = 1; m <= n; ++m) {
            um *= u;
            sum += px(n - m) * um / double(m);
        }
        // u^n: the library's power except at the usual ends 0 and 1, where it
        // is exact either way.
        const double un = u == 1.0 || (u == 0.0 && !std::signbit(u)) ? u : std::pow(u, n);
        G[j] = ((un - px(n)) * L1 - sum) / double(n);
    }
}

void log_series(TermContext& ctx, int branch, double lo, double hi, cplx q0, cplx q1, cplx o0, cplx o1,
                MomentEvaluator other, std::span<cplx> A, int r) {
    const cplx two_pi_i(0.0, 2.0 * kPi);
    ctx.branch = branch;
    if (anatetra::abs_at_most(q0, ctx.tol_zero)) {
        ctx.error = 1;
        return;
    }
    if (ctx.error != 0) return;
    const cplx w = q1 / q0;
    const int M = series_terms(std::abs(w));
    // The series reads O[k + m] up to order r + M, hence one entry more than that.
    Work O(r + M + 1);
    other(ctx, lo, hi, o0, o1, O, {}, r + M);
    ctx.branch = branch;
    ctx.count = r + 1;
    if (ctx.error != 0) return;
    const cplx Lq0 = principal_log(q0);
    for (int k = 0; k <= r; ++k) {
        cplx S = 0.0, pw = 1.0;
        for (int m = 1; m <= M; ++m) {
            pw *= -w;
            S += pw * O[k + m] / double(m);
        }
        A[k] = Lq0 * O[k] - S;
    }
    Work Oc(r + 1);
    auto subtract = [&](const anatetra::CutCrossing& cut) {
        for (int j = 0; j < cut.count; ++j) {
            if (cut.direction[j] == 0) continue;
            other(ctx, cut.b[j], cut.r[j], o0, o1, Oc, {}, r);
            ctx.branch = branch;
            ctx.count = r + 1;
            if (ctx.error != 0) return;
            for (int k = 0; k <= r; ++k) A[k] -= two_pi_i * double(cut.direction[j]) * Oc[k];
        }
    };
    anatetra::CutCrossing cut;
    anatetra::TET_LOGCUT(q0, q1, 0.0, 0.0, lo, hi, ctx.tol_equal, ctx.tol_zero, "PLOG", cut);
    ctx.error = cut.diag;
    if (ctx.error != 0) return;
    subtract(cut);
    if (ctx.error != 0) return;
    anatetra::CutCrossing wcut;
    anatetra::TET_LOGCUT(1.0, w, 1.0 / q0, 0.0, lo, hi, ctx.tol_equal, ctx.tol_zero, "WLOG", wcut);
    ctx.error = wcut.diag;
    if (ctx.error != 0) return;
    subtract(wcut);
}

std::optional<PairDeterminant> closed_form_start(TermContext& ctx, cplx p1, cplx p2, cplx p3, cplx p4, int r) {
    const cplx D = p2 * p3 - p1 * p4;
    const bool proportional = anatetra::abs_at_most(D, ctx.tol_equal);
    ctx.branch = proportional ? 2 : 1;
    // The branch is already set here, so r = 3 returns error 2 together with the case found.
    if (r > 2) {
        ctx.error = 2;
        return std::nullopt;
    }
    if (r < 0) return std::nullopt;
    return PairDeterminant{D, proportional};
}

void clear_moments(TermContext& ctx, std::span<cplx> A, std::span<cplx> B, int r) {
    for (int k = 0; k <= r; ++k) {
        A[k] = 0.0;
        if (k < int(B.size())) B[k] = 0.0;
    }
    ctx.count = r < 0 ? 0 : r + 1;
}

void add_power_moments(std::span<cplx> A, int r, double a, double b, cplx f) {
    double an = a, bn = b;
    for (int k = 0; k <= r; ++k) {
        // Over [0, 1] this adds f, f/2, f/3 and so on.
        A[k] += f * ((bn - an) / double(k + 1));
        an *= a;
        bn *= b;
    }
}

}  // namespace logterms::detail
