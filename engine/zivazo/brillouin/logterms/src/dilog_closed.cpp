// Closed form of the moments of Li2((p1 + p2 x)/(p3 + p4 x)) by parts:
// d/dx Li2(w) = -Lambda (1/(x - xP) - 1/(x - xQ)) with Lambda the continued
// log(1 - w) = log(S/Q), S = Q - P, and the integrals of Lambda x^j and of
// Lambda/(x - a) in logarithms and dilogarithms of the zeros xP, xQ, xS.
// Every logarithm and dilogarithm is continued from lo to the end point.

#include "logterms/dilog_ratio.h"

#include "anatetra/dilog.h"
#include "anatetra/modulus_compare.h"
#include "term_parts.h"

#include <cmath>

namespace logterms {

using detail::clear_moments;
using detail::continued_log;

namespace {

cplx quotient(cplx a, cplx b) { return a * std::conj(b) / std::norm(b); }

// E_m(b; x) = sum_{i=1..m} b^(m-i) x^i / i, from the powers of b.
cplx poly_part(int m, const detail::Powers& b, double x) {
    cplx s = 0.0;
    double xi = 1.0;
    for (int i = 1; i <= m; ++i) {
        xi *= x;
        s += b(m - i) * xi / double(i);
    }
    return s;
}

}  // namespace

void TET_DILRAT(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r) {
    clear_moments(ctx, A, B, r);
    const double te = ctx.tol_equal, tz = ctx.tol_zero;
    const cplx D = p2 * p3 - p1 * p4;
    if (anatetra::abs_at_most(D, te)) {
        // A constant argument.  A vanishing denominator is tested first: the
        // ratios of the other tests would divide by it.
        auto vanishes = [te](cplx v) { return anatetra::abs_at_most(v, te); };
        cplx w0 = 0.0;
        bool defined = true;
        if (vanishes(p3) && vanishes(p4)) {
            ctx.error = 1;
            defined = false;
        } else if (vanishes(p1) && vanishes(p3)) {
            w0 = quotient(p2, p4);
        } else if (vanishes(p1) && vanishes(p2)) {
            w0 = 0.0;
        } else if (vanishes(p2) && vanishes(p4)) {
            w0 = quotient(p1, p3);
        } else {
            // With D ~ 0 the limit of w is p2/p4 where p3 vanishes.
            w0 = vanishes(p3) ? quotient(p2, p4) : quotient(p1, p3);
        }
        if (defined) detail::add_power_moments(A, r, lo, hi, anatetra::TET_DILOG(w0));
        return;
    }

    const double rhoP = anatetra::abs_above(p1, tz) ? std::abs(p2 / p1) : 2.0 * te;
    const double rhoQ = anatetra::abs_above(p3, tz) ? std::abs(p4 / p3) : 2.0 * te;
    int kase = 6;
    if (rhoP > te && rhoQ > te)
        kase = anatetra::abs_above(p2 - p4, te) ? 1 : 2;
    else if (rhoP > te)
        kase = 4;
    else if (rhoQ > te)
        kase = 5;
    ctx.branch = kase;
    if ((kase == 4 || kase == 6) && anatetra::abs_at_most(p3, tz)) {
        ctx.error = 1;
        return;
    }
    if (ctx.error != 0) return;

    const int m = r < 2 ? r : 2;
    const cplx xP = -p1 / p2, xQ = -p3 / p4;
    // The zero of S = Q - P (of p3 - P for a constant denominator); the
    // powers of the three zeros are the same at both ends.
    const cplx xS = kase == 1 ? -(p3 - p1) / (p4 - p2) : kase == 5 ? -(p3 - p1) / p4 : (p3 - p1) / p2;
    const detail::Powers pP(xP), pQ(xQ), pS(xS);
    auto P = [&](double x) { return p1 + p2 * x; };
    auto Q = [&](double x) { return p3 + p4 * x; };

    cplx F[2][3]{};
    const double ends[2] = {lo, hi};
    for (int e = 0; e < 2; ++e) {
        const double x = ends[e];
        // Continued logarithm and dilogarithm of an argument given as a
        // function of x, from its value at lo (each argument formed once; at
        // the lower end both are the same value).
        const bool at_lo = x == lo;
        auto ends_of = [&](auto arg, cplx& a_lo, cplx& a_x) {
            a_x = arg(x);
            a_lo = at_lo ? a_x : arg(lo);
        };
        auto L = [&](auto arg) {
            cplx a_lo, a_x;
            ends_of(arg, a_lo, a_x);
            return continued_log(ctx, a_lo, a_x);
        };
        auto Li = [&](auto arg) {
            cplx a_lo, a_x;
            ends_of(arg, a_lo, a_x);
            cplx v = anatetra::TET_DILOG(a_x);
            TET_CUTPDIL(ctx, a_lo, a_x, v);
            return v;
        };
        // Of some logarithms and dilogarithms only the cut status is wanted:
        // the same checks as L and Li, without the values.
        cplx unused = 0.0;
        auto L_cut = [&](auto arg) {
            cplx a_lo, a_x;
            ends_of(arg, a_lo, a_x);
            TET_CUTPLOG(ctx, a_lo, a_x, unused);
        };
        auto Li_cut = [&](auto arg) {
            cplx a_lo, a_x;
            ends_of(arg, a_lo, a_x);
            TET_CUTPDIL(ctx, a_lo, a_x, unused);
        };
        auto Li_w = [&](cplx num_lo, cplx num_x) {
            cplx v = anatetra::TET_DILOG(quotient(num_x, Q(x)));
            TET_CUTRDIL(ctx, num_lo, num_x, Q(lo), Q(x), v);
            return v;
        };
        double xn[4] = {1.0, x, x * x, x * x * x};
        cplx Pi[3]{};
        if (kase == 1 || kase == 5) {
            auto S = [&](double t) { return kase == 1 ? Q(t) - P(t) : (p3 - p1) + p4 * t; };
            cplx L_P = 0.0, L_PS = 0.0, L_PQ = 0.0, Li_SP = 0.0, Li_QP = 0.0, Lw = 0.0;
            cplx L_xQ, L_xS, L_QS, Lambda, Li_SQ;
            if (kase == 1) {
                L_P = L(P);
                L_cut(Q);
                L_cut([&](double t) { return (t - xQ) / (xP - xQ); });
                L_xQ = L([&](double t) { return t - xQ; });
                L_xS = L([&](double t) { return t - xS; });
                L_PS = L([&](double t) { return (t - xP) / (xS - xP); });
                Lambda = principal_log(quotient(S(x), Q(x)));
                L_PQ = L([&](double t) { return (t - xP) / (xQ - xP); });
                L_QS = L([&](double t) { return (t - xQ) / (xS - xQ); });
                L_cut([&](double t) { return -S(t); });
                TET_CUTRLOG(ctx, S(lo), S(x), Q(lo), Q(x), Lambda);
                Li_cut([&](double t) { return (t - xP) / (xQ - xP); });
                Li_SP = Li([&](double t) { return (t - xS) / (xP - xS); });
                Li_QP = Li([&](double t) { return (t - xQ) / (xP - xQ); });
                Li_SQ = Li([&](double t) { return (t - xS) / (xQ - xS); });
                Lw = Li_w(P(lo), P(x));
            } else {
                L_cut([&](double) { return p1; });
                L_cut(Q);
                L_cut(S);
                Lambda = principal_log(quotient(S(x), Q(x)));
                L_xQ = L([&](double t) { return t - xQ; });
                L_xS = L([&](double t) { return t - xS; });
                L_QS = L([&](double t) { return (t - xQ) / (xS - xQ); });
                TET_CUTRLOG(ctx, S(lo), S(x), Q(lo), Q(x), Lambda);
                Li_SQ = Li([&](double t) { return (t - xS) / (xQ - xS); });
                Lw = Li_w(p1, p1);
            }
            if (ctx.error != 0) return;
            const cplx c = Lambda - L_xS + L_xQ;
            for (int j = 0; j <= m; ++j) {
                const int n = j + 1;
                Pi[j] = xn[n] / double(n) * Lambda -
                        (poly_part(n, pS, x) - poly_part(n, pQ, x) + pS(n) * L_xS - pQ(n) * L_xQ) /
                            double(n);
            }
            const cplx R_Q = L_xS * L_QS + Li_SQ - 0.5 * L_xQ * L_xQ + c * L_xQ;
            const cplx R_P = L_xS * L_PS + Li_SP - L_xQ * L_PQ - Li_QP + c * L_P;
            for (int k = 0; k <= m; ++k) {
                const int n = k + 1;
                cplx s = 0.0;
                if (kase == 1) {
                    for (int j = 0; j <= k; ++j) s += (pP(k - j) - pQ(k - j)) * Pi[j];
                    s += pP(n) * R_P - pQ(n) * R_Q;
                    F[e][k] = xn[n] / double(n) * Lw + s / double(n);
                } else {
                    for (int j = 0; j <= k; ++j) s += pQ(k - j) * Pi[j];
                    s += pQ(n) * R_Q;
                    F[e][k] = xn[n] / double(n) * Lw - s / double(n);
                }
            }
        } else if (kase == 2) {
            auto Q1 = [&](double t) { return (t - xQ) / (xP - xQ); };
            L_cut(P);
            L_cut(Q);
            const cplx L_Q1 = L(Q1);
            const cplx L_xQ = L([&](double t) { return t - xQ; });
            L_cut(Q1);
            L_cut([&](double t) { return (t - xP) / (xQ - xP); });
            L_cut(Q);
            const cplx Li_PQ = Li([&](double t) { return (t - xP) / (xQ - xP); });
            Li_cut(Q1);
            const cplx Lw = Li_w(P(lo), P(x));
            if (ctx.error != 0) return;
            const cplx Lambda = -L_Q1;
            for (int j = 0; j <= m; ++j) {
                const int n = j + 1;
                Pi[j] = xn[n] / double(n) * Lambda + (poly_part(n, pQ, x) + pQ(n) * L_xQ) / double(n);
            }
            for (int k = 0; k <= m; ++k) {
                const int n = k + 1;
                cplx s = 0.0;
                for (int j = 0; j <= k; ++j) s += (pP(k - j) - pQ(k - j)) * Pi[j];
                s += pP(n) * Li_PQ + 0.5 * pQ(n) * L_Q1 * L_Q1;
                F[e][k] = xn[n] / double(n) * Lw + s / double(n);
            }
        } else if (kase == 4) {
            auto w = [&](double t) { return P(t) / p3; };
            auto one_minus_w = [&](double t) { return 1.0 - w(t); };
            auto S = [&](double t) { return p3 - P(t); };
            L_cut(P);
            L_cut([&](double) { return p3; });
            const cplx Lambda = L(one_minus_w);
            L_cut(one_minus_w);
            const cplx L_S = L(S);
            L_cut(w);
            const cplx Lw = Li(w);
            Li_cut(one_minus_w);
            if (ctx.error != 0) return;
            for (int j = 0; j <= m; ++j) {
                const int n = j + 1;
                Pi[j] = xn[n] / double(n) * Lambda - (poly_part(n, pS, x) + pS(n) * L_S) / double(n);
            }
            for (int k = 0; k <= m; ++k) {
                const int n = k + 1;
                cplx s = 0.0;
                for (int j = 0; j <= k; ++j) s += pP(k - j) * Pi[j];
                F[e][k] = (xn[n] - pP(n)) / double(n) * Lw + s / double(n);
            }
        } else {
            const cplx Lw = anatetra::TET_DILOG(quotient(p1, p3));
            for (int k = 0; k <= m; ++k) F[e][k] = xn[k + 1] / double(k + 1) * Lw;
        }
    }
    if (m < 0) {
        ctx.count = 0;
        return;
    }
    for (int k = 0; k <= m; ++k) A[k] = F[1][k] - F[0][k];
    ctx.count = m + 1;
}

}  // namespace logterms
