#include "logterms/one_linear.h"

#include "anatetra/log_cut.h"
#include "anatetra/modulus_compare.h"
#include "term_parts.h"

#include <cmath>

namespace logterms {
namespace {

const cplx kTwoPiI(0.0, 2.0 * kPi);

enum class Kind { Log, Reciprocal };

// Principal log of z(u), continued from z(lo) along the segment; the cut
// status is kept in ctx.error.  Returns false when an error stops the work.
bool continued_log(TermContext& ctx, cplx zlo, cplx zu, cplx& L) {
    if (ctx.error != 0) return false;
    L = detail::continued_log(ctx, zlo, zu);
    return ctx.error == 0;
}

void one_linear(Kind kind, TermContext& ctx, double lo, double hi, cplx p1, cplx p2, std::span<cplx> A,
                std::span<cplx> B, int r) {
    ctx.count = r < 0 ? 0 : r + 1;
    for (int k = 0; k <= r && k < int(B.size()); ++k) B[k] = 0.0;
    const double tz = ctx.tol_zero;
    if (!anatetra::finite_modulus(p1) || !anatetra::finite_modulus(p2)) {
        ctx.error = 1;
        return;
    }

    if (anatetra::abs_at_most(p1, tz)) {
        ctx.branch = 3;
        if (anatetra::abs_at_most(p2, tz)) {
            ctx.error = 1;
            return;
        }
        if (ctx.error != 0 || r < 0) return;
        if (kind == Kind::Log) {
            auto L = [&](double u) { return u == 0.0 ? cplx(0.0) : principal_log(u * p2); };
            const cplx Lhi = L(hi), Llo = L(lo);
            double phi = hi, plo = lo;  // hi^n, lo^n
            for (int k = 0; k <= r; ++k) {
                const double n = k + 1;
                A[k] = (phi * Lhi - plo * Llo) / n - (phi - plo) / (n * n);
                phi *= hi;
                plo *= lo;
            }
        } else {
            // 1/(p2 x) is not integrable through x = 0.
            if (lo == 0.0 || hi == 0.0) {
                ctx.error = 1;
                return;
            }
            A[0] = (principal_log(cplx(hi)) - principal_log(cplx(lo))) / p2;
            double phi = hi, plo = lo;
            for (int k = 1; k <= r; ++k) {
                A[k] = (phi - plo) / (double(k) * p2);
                phi *= hi;
                plo *= lo;
            }
        }
        return;
    }

    const cplx w = p2 / p1;
    // rho = |w| decides the branch; its value is wanted by the series alone.
    if (!anatetra::finite_modulus(w)) {
        ctx.error = 1;
        return;
    }
    const cplx a = -1.0 / w;
    detail::Work F(2 * (r < 0 ? 0 : r + 1));
    const double ends[2] = {lo, hi};
    const cplx zlo = p1 + p2 * lo;

    if (anatetra::abs_above(w, 0.1)) {
        ctx.branch = 1;
        for (int e = 0; e < 2; ++e) {
            const double u = ends[e];
            cplx L;
            if (!continued_log(ctx, zlo, p1 + p2 * u, L)) return;
            const cplx t = -u * w;
            cplx* Fe = F.data() + e * (r + 1);
            if (kind == Kind::Log) {
                cplx c = 1.0, T = 1.0, S = 0.0;
                for (int k = 0; k <= r; ++k) {
                    const double n = k + 1;
                    c *= a;
                    T *= t;
                    S += T / n;
                    Fe[k] = -(c / n) * ((1.0 - T) * L + S);
                }
            } else {
                if (r >= 0) Fe[0] = L / p2;
                cplx c = 1.0, T = 1.0, S = 0.0;
                for (int k = 1; k <= r; ++k) {
                    c *= a;
                    T *= t;
                    S += T / double(k);
                    Fe[k] = (c / p2) * (L + S);
                }
            }
        }
    } else {
        ctx.branch = 2;
        const int M = series_terms(std::abs(w));
        const cplx L1 = principal_log(p1);
        // The powers t^m, the same for every moment of one end.
        detail::Work tp(M + 1);
        for (int e = 0; e < 2; ++e) {
            const double u = ends[e];
            const cplx t = -u * w;
            cplx* Fe = F.data() + e * (r + 1);
            cplx tm = 1.0;
            for (int m = 0; m <= M; ++m) {
                tp[m] = tm;
                tm *= t;
            }
            // At an end x = 0 (the lower end of nearly every term) t is zero,
            // and so is every power t^m with m >= 1: the sums below start at
            // +0, and a zero of either sign added to +0 leaves +0, so each
            // sum is its m = 0 part alone, as the full loop forms it.
            const int last = t == cplx(0.0) ? 0 : M;
            double un = 1.0;
            for (int k = 0; k <= r; ++k) {
                const double n = k + 1;
                un *= u;
                cplx S = 0.0;
                if (kind == Kind::Log) {
                    for (int m = 1; m <= last; ++m) S += tp[m] / (double(m) * (m + n));
                    Fe[k] = (un / n) * (L1 - n * S);
                } else {
                    for (int m = 0; m <= last; ++m) S += tp[m] / (m + n);
                    Fe[k] = (un / p1) * S;
                }
            }
        }
    }
    for (int k = 0; k <= r; ++k) A[k] = F[r + 1 + k] - F[k];
    if (ctx.branch != 2 || kind != Kind::Log) return;

    // The series integrates Log p1 + Log(1 + w x); turn that into the
    // principal Log z, then into the logarithm continued from lo.
    auto subtract = [&](const anatetra::CutCrossing& cut) {
        for (int j = 0; j < cut.count; ++j) {
            if (cut.direction[j] == 0) continue;
            const double sg = cut.b[j], ta = cut.r[j];
            double sn = 1.0, tn = 1.0;
            for (int k = 0; k <= r; ++k) {
                const double n = k + 1;
                sn *= sg;
                tn *= ta;
                A[k] -= kTwoPiI * double(cut.direction[j]) * (tn - sn) / n;
            }
        }
    };
    anatetra::CutCrossing cut;
    anatetra::TET_LOGCUT(p1, p2, 0.0, 0.0, lo, hi, ctx.tol_equal, tz, "PLOG", cut);
    if (ctx.error == 0) ctx.error = cut.diag;
    if (ctx.error != 0) return;
    subtract(cut);
    anatetra::CutCrossing wcut;
    anatetra::TET_LOGCUT(1.0, w, 1.0 / p1, 0.0, lo, hi, ctx.tol_equal, tz, "WLOG", wcut);
    if (ctx.error == 0) ctx.error = wcut.diag;
    if (ctx.error != 0) return;
    subtract(wcut);
}

}  // namespace

void TET_TERMTQ(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, std::span<cplx> A, std::span<cplx> B,
                int r) {
    one_linear(Kind::Log, ctx, lo, hi, p1, p2, A, B, r);
}

void TET_TERMTR(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, std::span<cplx> A, std::span<cplx> B,
                int r) {
    one_linear(Kind::Reciprocal, ctx, lo, hi, p1, p2, A, B, r);
}

}  // namespace logterms
