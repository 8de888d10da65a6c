// One implementation of codes W and M: the closed forms are shared, the
// switch `continued` decides whether the terms at hi are continued from lo
// through the cut corrections (W) or taken as principal values (M), and it
// selects M's two variants of the case D = 0.

#include "logterms/second_closed_form.h"

#include "anatetra/dilog.h"

#include <array>
#include <cmath>
#include <string_view>

namespace logterms {

namespace {

using Poly = std::array<cplx, 5>;  // coefficients of x^0..x^4

// The test is on absolute size, not relative to the other coefficients. Squaring in long double
// keeps very large or small parts from overflowing or underflowing where that type is wider than
// double.
bool vanishes(cplx z, double tol) {
    const long double re = z.real(), im = z.imag();
    return std::sqrt(re * re + im * im) <= tol;
}

// g = (g|rho)(x) (x - rho) + g(rho): the quotient's coefficients (degree
// deg - 1) and the remainder.
Poly divide(const Poly& g, int deg, cplx rho, cplx& rem) {
    Poly q{};
    // Horner's scheme from the top coefficient down: each carry is the next quotient coefficient
    // and the last one gives g(rho). For g = x^2 and rho = 3 the carries are 1 and 3 and rem is 9,
    // as x^2 = (x + 3)(x - 3) + 9.
    cplx carry = 0.0;
    for (int j = deg; j >= 1; --j) {
        carry = g[j] + rho * carry;
        q[j - 1] = carry;
    }
    rem = g[0] + rho * carry;
    return q;
}

// int_0^u of a polynomial of degree deg.
cplx integral(const Poly& g, int deg, double u) {
    cplx s = 0.0;
    double un = 1.0;
    for (int m = 0; m <= deg; ++m) {
        // The power is raised before use, so g[m] meets u^(m+1).
        un *= u;
        s += g[m] * un / double(m + 1);
    }
    return s;
}

double upow(double u, int n) {
    double v = 1.0;
    for (int i = 0; i < n; ++i) v *= u;
    return v;
}

// int x^k log(c0 + c1 x) = P_k(u) lam + R_k(u), rho = -c0/c1.
cplx Qk(int k, cplx rho, double u, cplx lam) {
    // P_k = (u^(k+1) - rho^(k+1))/(k+1) vanishes at the root, which lets the pole of the
    // logarithm's derivative divide out. Adding a constant c to lam adds the moment of c, so lam
    // must stay on one branch from lo to hi. The default label stands for k = 2; callers keep k
    // within 0..2.
    switch (k) {
        case 0: return (u - rho) * lam - u;
        case 1: return (u * u - rho * rho) / 2.0 * lam - u * u / 4.0 - rho * u / 2.0;
        default:
            return (u * u * u - rho * rho * rho) / 3.0 * lam - u * u * u / 9.0 - rho * u * u / 6.0 -
                   rho * rho * u / 3.0;
    }
}
// R_k as a polynomial (degree k + 1, no constant term).
Poly Rpoly(int k, cplx rho) {
    // These coefficients must stay equal to the terms without lam in Qk, because the integrations
    // by parts divide them by a root while Qk supplies the whole.
    Poly g{};
    if (k == 0) {
        g[1] = -1.0;
    } else if (k == 1) {
        g[2] = -0.25;
        g[1] = -rho / 2.0;
    } else {
        g[3] = -1.0 / 9.0;
        g[2] = -rho / 6.0;
        g[1] = -rho * rho / 3.0;
    }
    return g;
}
// int x^k / (c0 + c1 x).
cplx Vk(int k, cplx c0, cplx c1, double u, cplx lam) {
    // Each order follows from x^k/z = x^(k-1)/c1 - (c0/c1) x^(k-1)/z, so c1 must not vanish; lam
    // is log z on the branch followed from lo.
    switch (k) {
        case 0: return lam / c1;
        case 1: return u / c1 - c0 * lam / (c1 * c1);
        default: return u * u / (2.0 * c1) - c0 * u / (c1 * c1) + c0 * c0 * lam / (c1 * c1 * c1);
    }
}
// int_0^u (x^(m+1) | rho) = sum_j rho^(m-j) u^(j+1)/(j+1).
cplx int_power_quotient(int m, cplx rho, double u) {
    cplx s = 0.0;
    // For m = 1 the quotient of x^2 is x + rho, and the sum is rho u + u^2/2.
    for (int j = 0; j <= m; ++j) s += std::pow(rho, m - j) * upow(u, j + 1) / double(j + 1);
    return s;
}

// Evaluates the logarithms and dilogarithms of the closed forms at the current end u. Arguments
// come in as functions of x because the continued mode needs them at lo as well as at u. The cut
// routines report through the shared ctx, and u must be set before any term is asked for.
struct Evaluation {
    TermContext& ctx;
    bool continued;
    double lo;
    double u = 0.0;

    // Terms at u from their values at lo (x_lo itself: a path of length 0).
    template <class Arg>
    cplx log(Arg arg) {
        cplx v = principal_log(arg(u));
        if (continued) TET_CUTPLOG(ctx, arg(lo), arg(u), v);
        return v;
    }
    template <class Arg>
    cplx dilog(Arg arg) {
        cplx v = anatetra::TET_DILOG(arg(u));
        if (continued) TET_CUTPDIL(ctx, arg(lo), arg(u), v);
        return v;
    }
    template <class Num, class Den>
    cplx log_ratio(Num num, Den den) {
        // n conj(d)/|d|^2 is n/d. Numerator and denominator go to the cut routine separately
        // because the quotient of two linear functions does not in general move along a straight
        // line.
        const cplx n = num(u), d = den(u);
        cplx v = principal_log(n * std::conj(d) / std::norm(d));
        if (continued) TET_CUTRLOG(ctx, num(lo), n, den(lo), d, v);
        return v;
    }
    template <class Num, class Den>
    cplx dilog_ratio(Num num, Den den) {
        const cplx n = num(u), d = den(u);
        cplx v = anatetra::TET_DILOG(n * std::conj(d) / std::norm(d));
        if (continued) TET_CUTRDIL(ctx, num(lo), n, den(lo), d, v);
        return v;
    }
    // In principal mode an error already in ctx does not stop the work; in continued mode it does,
    // even if it was there on entry.
    bool failed() const { return continued && ctx.error != 0; }
};

void second_closed_form(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4,
                        std::span<cplx> A, std::span<cplx> B, int r, char sub, bool continued) {
    if (std::string_view("QRTILP").find(sub) == std::string_view::npos) {
        // No family: zeros and an algorithm error, never stale values.
        for (int k = 0; k <= r; ++k) {
            A[k] = 0.0;
            if (k < int(B.size())) B[k] = 0.0;
        }
        ctx.error = 2;
        ctx.count = r < 0 ? 0 : r + 1;
        return;
    }
    const double te = ctx.tol_equal;
    const cplx D = p2 * p3 - p1 * p4;
    // D vanishes when a and b are proportional: 1 + 2x and 2 + 4x give D = 2*2 - 1*4 = 0.
    // Otherwise p2 b - p4 a = D at every x, the identity behind the dilogarithm arguments below.
    const bool v2 = vanishes(p2, te), v4 = vanishes(p4, te), vD = vanishes(D, te);
    // A slope counted as zero is dropped from the function too, so the values agree with the case
    // chosen and the path from lo has no length. The zero put in for its root is not used by the
    // cases with that function constant.
    auto a = [&](double x) { return v2 ? p1 : p1 + p2 * x; };
    auto b = [&](double x) { return v4 ? p3 : p3 + p4 * x; };
    const cplx ra = v2 ? cplx(0.0) : -p1 / p2, rb = v4 ? cplx(0.0) : -p3 / p4;
    const int top = r < 2 ? r : 2;

    int kase = 0;
    // Cases 8 to 12 are T, and 1 to 7 are I, L and P, sorted by which slopes vanish and whether D
    // does. P with equal slopes has its own case 3, since b - a is then constant and has no root:
    // 1 + x and 2 + x give D = 1 and first case 1, then 3.
    if (sub == 'T') {
        kase = (!v2 && !v4) ? (vD ? 9 : 8) : (v2 && !v4 ? 10 : (!v2 && v4 ? 11 : 12));
    } else if (sub != 'Q' && sub != 'R') {
        kase = (!v2 && !v4) ? (vD ? 4 : 1) : (!v2 && v4 ? 5 : (v2 && !v4 ? 6 : 7));
        if (kase == 1 && sub == 'P') kase = vanishes(p2 - p4, te) ? 3 : 2;
    }
    if (continued && kase != 0) ctx.branch = kase;

    Evaluation ev{ctx, continued, lo};
    cplx F[2][3]{};
    const double ends[2] = {lo, hi};
    for (int e = 0; e < 2; ++e) {
        const double u = ends[e];
        ev.u = u;
        cplx* Fe = F[e];
        // The integral of x^k from 0 to u.
        auto mom = [&](int k) { return upow(u, k + 1) / double(k + 1); };
        if (sub == 'Q' || sub == 'R') {
            if (v2) {
                for (int k = 0; k <= top; ++k) Fe[k] = sub == 'Q' ? mom(k) * principal_log(p1) : mom(k) / p1;
                continue;
            }
            const cplx La = ev.log(a);
            if (ev.failed()) return;
            for (int k = 0; k <= top; ++k) Fe[k] = sub == 'Q' ? Qk(k, ra, u, La) : Vk(k, p1, p2, u, La);
            continue;
        }
        if (sub == 'T') {
            // G_k is the integral of x^k (1 - rho)/(x - rho), and H_k that of x^k (1 - x)/(x -
            // rho), which is smaller by the plain moment.
            auto G = [&](int k, cplx rho, cplx lam) {
                const cplx c = 1.0 - rho;
                switch (k) {
                    case 0: return c * lam;
                    case 1: return c * u + rho * c * lam;
                    default: return c * u * u / 2.0 + rho * c * u + rho * rho * c * lam;
                }
            };
            auto H = [&](int k, cplx rho, cplx lam) { return G(k, rho, lam) - mom(k); };
            if (kase == 8) {
                const cplx La = ev.log(a), Lb = ev.log(b);
                // Partial fractions give 1/(a b) = [1/(x - ra) - 1/(x - rb)]/D; the plain moments
                // of the two parts cancel, so G serves in place of H.
                for (int k = 0; k <= top; ++k) Fe[k] = (G(k, ra, La) - G(k, rb, Lb)) / D;
            } else if (kase == 9) {
                // Here a b = p2 p4 (x - ra)^2 and q = 1/(x - ra). The numerator x^k (1 - x) is
                // expanded about ra, so each E[k] has a logarithm, a q term and, from k = 1 on, a
                // polynomial.
                const cplx La = ev.log(a), q = p2 / a(u);
                const cplx E[3] = {-La - (1.0 - ra) * q, -u + (1.0 - 2.0 * ra) * La - (ra - ra * ra) * q,
                                   (1.0 - 2.0 * ra) * u - u * u / 2.0 + (2.0 * ra - 3.0 * ra * ra) * La -
                                       (ra * ra - ra * ra * ra) * q};
                for (int k = 0; k <= top; ++k) Fe[k] = E[k] / (p2 * p4);
            } else if (kase == 10) {
                const cplx Lb = ev.log(b);
                for (int k = 0; k <= top; ++k) Fe[k] = H(k, rb, Lb) / (p1 * p4);
            } else if (kase == 11) {
                const cplx La = ev.log(a);
                for (int k = 0; k <= top; ++k) Fe[k] = H(k, ra, La) / (p2 * p3);
            } else {
                for (int k = 0; k <= top; ++k) Fe[k] = (mom(k) - upow(u, k + 2) / double(k + 2)) / (p1 * p3);
            }
            continue;
        }

        // I, L, P.
        if (kase >= 1 && kase <= 3) {
            const cplx La = ev.log(a), Lb = ev.log(b);
            const cplx Lw = ev.log([&](double x) { return p2 * b(x) / D; });
            const cplx Delta = ev.dilog([&](double x) { return -p4 * a(x) / D; });
            if (ev.failed()) return;
            // An antiderivative of log(a)/b: the arguments of Lw and Delta add up to 1, so the
            // derivative of Delta, -p2 Lw/a, cancels the part of (La Lw)' that does not belong.
            const cplx FI0 = (La * Lw + Delta) / p4;
            if (sub == 'I') {
                const cplx J0 = a(u) * (La - 1.0) / p2;
                // From x/b = 1/p4 - (p3/p4)/b, used once for k = 1 and twice for k = 2; J0 is the
                // integral of log a up to a constant.
                const cplx FI[3] = {FI0, J0 / p4 - (p3 / p4) * FI0,
                                    Qk(1, ra, u, La) / p4 - (p3 / (p4 * p4)) * J0 + (p3 / p4) * (p3 / p4) * FI0};
                for (int k = 0; k <= top; ++k) Fe[k] = FI[k];
            } else if (sub == 'L') {
                for (int k = 0; k <= top; ++k) {
                    // P_k(x) = (x^(k+1) - ra^(k+1))/(k+1); its quotient by
                    // x - rb has the coefficients rb^(k-m)/(k+1).
                    cplx s = 0.0;
                    for (int m = 0; m <= k; ++m) s += std::pow(rb, k - m) / double(k + 1) * Qk(m, ra, u, La);
                    const cplx Pk_rb = (std::pow(rb, k + 1) - std::pow(ra, k + 1)) / double(k + 1);
                    cplx Rrem;
                    const Poly Rq = divide(Rpoly(k, ra), k + 1, rb, Rrem);
                    // By parts: Qk Lb less the integral of Qk/(x - rb). The log part of Qk gives s
                    // and the FI0 term, its polynomial part gives Rq and Rrem.
                    Fe[k] = Qk(k, ra, u, La) * Lb - s - p4 * Pk_rb * FI0 - integral(Rq, k, u) - Rrem * Lb;
                }
            } else {
                // Li2(a/b) by parts, with lr the continued Log((b - a)/b).
                cplx K[2], Ja, Jb, Liab;
                if (kase == 2) {
                    // The root of b - a; case 2 has unequal slopes, so the division is allowed.
                    const cplx rc = (p1 - p3) / (p4 - p2);
                    auto bma = [&](double x) { return b(x) - a(x); };
                    const cplx lb = ev.log([&](double x) { return b(x) / p4; });
                    const cplx lc = ev.log([&](double x) { return bma(x) / (p4 - p2); });
                    const cplx Lpa = ev.log([&](double x) { return (p2 - p4) * a(x) / D; });
                    const cplx Lma = ev.log([&](double x) { return -p4 * a(x) / D; });
                    const cplx Lpb = ev.log([&](double x) { return (p2 - p4) * b(x) / D; });
                    const cplx Lab = ev.log([&](double x) { return a(x) - b(x); });
                    const cplx Li1 = ev.dilog([&](double x) { return p2 * bma(x) / D; });
                    const cplx Li2b = ev.dilog([&](double x) { return p2 * b(x) / D; });
                    const cplx Li3 = ev.dilog([&](double x) { return p4 * bma(x) / D; });
                    if (ev.failed()) return;
                    const cplx lr = ev.log_ratio(bma, b);
                    Liab = ev.dilog_ratio(a, b);
                    if (ev.failed()) return;
                    // lr equals lc - lb + kappa with kappa constant along the path. K[m] is the
                    // integral of x^m lr, and Ja and Jb those of lr/(x - ra) and lr/(x - rb). Each
                    // product of logarithms there pairs with a dilogarithm whose argument is 1
                    // minus that of its second logarithm.
                    const cplx kappa = lr - lc + lb;
                    K[0] = u * lr - rc * lc + rb * lb;
                    K[1] = u * u / 2.0 * lr - ((rc - rb) * u + rc * rc * Lab - rb * rb * lb) / 2.0;
                    Ja = lc * Lpa + Li1 - lb * Lma - Li2b + kappa * La;
                    Jb = lc * Lpb + Li3 - lb * lb / 2.0 + kappa * lb;
                } else {
                    const cplx lb = ev.log([&](double x) { return b(x) / p4; });
                    const cplx Lma = ev.log([&](double x) { return -p4 * a(x) / D; });
                    const cplx Lb2 = ev.log(b);
                    const cplx Li2b = ev.dilog([&](double x) { return p2 * b(x) / D; });
                    Liab = ev.dilog_ratio(a, b);
                    if (ev.failed()) return;
                    // Log((p3 - p1)/b): principal at lo, then following log b.
                    const cplx c31 = p3 - p1;
                    auto lr_at = [&](double x) {
                        const cplx bx = b(x);
                        return principal_log(c31 * std::conj(bx) / std::norm(bx));
                    };
                    const cplx Lb_lo = principal_log(b(lo));
                    const cplx lr = continued ? lr_at(lo) - (Lb2 - Lb_lo) : lr_at(u);
                    const cplx kappa = lr + lb;
                    for (int m = 0; m < 2; ++m)
                        K[m] = upow(u, m + 1) / double(m + 1) * lr +
                               (int_power_quotient(m, rb, u) + std::pow(rb, m + 1) * lb) / double(m + 1);
                    Ja = kappa * La - lb * Lma - Li2b;
                    Jb = kappa * lb - lb * lb / 2.0;
                }
                for (int k = 0; k <= top; ++k) {
                    cplx s = 0.0;
                    // The derivative of Li2(a/b) is -lr [1/(x - ra) - 1/(x - rb)]. Dividing
                    // x^(k+1) by each root gives the powers below; the x^k terms cancel between
                    // the two, so m stops at k - 1 and two entries of K are enough for k up to 2.
                    for (int m = 0; m <= k - 1; ++m) s += (std::pow(ra, k - m) - std::pow(rb, k - m)) * K[m];
                    s += std::pow(ra, k + 1) * Ja - std::pow(rb, k + 1) * Jb;
                    Fe[k] = mom(k) * Liab + s / double(k + 1);
                }
            }
        } else if (kase == 4) {
            const cplx La = ev.log(a);
            const cplx Lbt = ev.log([&](double x) { return p4 * a(x) / p2; });
            if (ev.failed()) return;
            for (int k = 0; k <= top; ++k) {
                if (sub == 'I') {
                    cplx s = 0.0;
                    for (int m = 0; m <= k - 1; ++m) s += std::pow(ra, k - 1 - m) * Qk(m, ra, u, La);
                    Fe[k] = (s + std::pow(ra, k) * La * La / 2.0) / p4;
                } else if (sub == 'L') {
                    if (continued) {
                        // log b differs from log a by a constant here, so the integrand is La^2 +
                        // kappa4 La; the first part goes by parts, the second is a multiple of Qk.
                        const cplx kappa4 = Lbt - La;
                        cplx s = 0.0;
                        for (int m = 0; m <= k; ++m) s += std::pow(ra, k - m) / double(k + 1) * Qk(m, ra, u, La);
                        const cplx Pk = (upow(u, k + 1) - std::pow(ra, k + 1)) / double(k + 1);
                        Fe[k] = Pk * La * La - 2.0 * s + kappa4 * Qk(k, ra, u, La);
                    } else {
                        // b itself through Log b, its derivative that of
                        // (p4/p2) a.
                        const cplx Lb = principal_log(b(u));
                        if (k == 0) {
                            Fe[k] = a(u) * (La - 1.0) * Lb / p2 - (u - ra) * La + 2.0 * u;
                        } else {
                            cplx s = 0.0;
                            for (int m = 0; m <= k; ++m) s += std::pow(ra, k - m) * Qk(m, ra, u, La) / double(k + 1);
                            cplx Rrem;
                            const Poly Rq = divide(Rpoly(k, ra), k + 1, ra, Rrem);
                            const cplx G = s + integral(Rq, k, u) + Rrem * La;
                            Fe[k] = Qk(k, ra, u, La) * Lb - G;
                        }
                    }
                } else {
                    // a/b is the same number at every x, so the dilogarithm comes out of the
                    // integral.
                    Fe[k] = mom(k) * anatetra::TET_DILOG(continued ? p1 / p3 : p2 / p4);
                }
            }
        } else if (kase == 5) {
            const cplx La = ev.log(a);
            const cplx L3 = principal_log(p3);
            const cplx lam1 = ev.log([&](double x) { return 1.0 - a(x) / p3; });
            const cplx Liw = ev.dilog([&](double x) { return a(x) / p3; });
            if (ev.failed()) return;
            const cplx rho1 = (p3 - p1) / p2;  // root of 1 - a/p3
            for (int k = 0; k <= top; ++k) {
                if (sub == 'I') {
                    Fe[k] = Qk(k, ra, u, La) / p3;
                } else if (sub == 'L') {
                    Fe[k] = L3 * Qk(k, ra, u, La);
                } else {
                    cplx s = 0.0;
                    for (int m = 0; m <= k; ++m) s += std::pow(ra, k - m) * Qk(m, rho1, u, lam1);
                    // The derivative of Liw is -lam1/(x - ra), so the pole left by dividing
                    // x^(k+1) integrates back to -ra^(k+1) Liw.
                    Fe[k] = mom(k) * Liw + (s - std::pow(ra, k + 1) * Liw) / double(k + 1);
                }
            }
        } else if (kase == 6) {
            const cplx L1 = principal_log(p1);
            const cplx Lb = ev.log(b);
            const cplx lc6 = ev.log([&](double x) { return (b(x) - p1) / p4; });
            const cplx lb = ev.log([&](double x) { return b(x) / p4; });
            auto bm1 = [&](double x) { return b(x) - p1; };
            auto c1 = [&](double) { return p1; };
            const cplx lr6 = ev.log_ratio(bm1, b);
            const cplx Li = ev.dilog_ratio(c1, b);
            if (ev.failed()) return;
            const cplx rc6 = (p1 - p3) / p4;
            for (int k = 0; k <= top; ++k) {
                if (sub == 'I') {
                    Fe[k] = L1 * Vk(k, p3, p4, u, Lb);
                } else if (sub == 'L') {
                    Fe[k] = L1 * Qk(k, rb, u, Lb);
                } else {
                    cplx s = 0.0;
                    for (int m = 0; m <= k; ++m) {
                        // K6 is the integral of x^m lr6, by parts with the roots rc6 of b - p1 and
                        // rb of b. The derivative of Li is lr6/(x - rb), opposite in sign to case
                        // 5, hence the minus before the sum below.
                        const cplx K6 = mom(m) * lr6 - (int_power_quotient(m, rc6, u) - int_power_quotient(m, rb, u) +
                                                        std::pow(rc6, m + 1) * lc6 - std::pow(rb, m + 1) * lb) /
                                                           double(m + 1);
                        s += std::pow(rb, k - m) * K6;
                    }
                    Fe[k] = mom(k) * Li - (s + std::pow(rb, k + 1) * Li) / double(k + 1);
                }
            }
        } else {
            const cplx g = sub == 'I' ? principal_log(p1) / p3
                                      : (sub == 'L' ? principal_log(p1) * principal_log(p3)
                                                    : anatetra::TET_DILOG(p1 / p3));
            for (int k = 0; k <= top; ++k) Fe[k] = mom(k) * g;
        }
    }
    // A and count are written only from here on, so a stop through failed() leaves both as the
    // caller had them.
    if (r < 0) {
        ctx.count = 0;
        return;
    }
    for (int k = 0; k <= r; ++k) {
        // The closed forms reach k = 2; higher moments are returned as zeros but still counted, so
        // r = 4 gives A[3] = A[4] = 0 and count 5.
        A[k] = k <= 2 ? F[1][k] - F[0][k] : cplx(0.0);
        if (ctx.want_second == 1 && k < int(B.size())) B[k] = 0.0;
    }
    ctx.count = r + 1;
}

}  // namespace

void TET_TERMW(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
               std::span<cplx> B, int r, char sub) {
    second_closed_form(ctx, lo, hi, p1, p2, p3, p4, A, B, r, sub, true);
}

// With principal values at both ends the difference is the integral only if no term crosses its
// cut between lo and hi. ctx.branch is left alone.
void TET_TERMM(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
               std::span<cplx> B, int r, char sub) {
    second_closed_form(ctx, lo, hi, p1, p2, p3, p4, A, B, r, sub, false);
}

}  // namespace logterms
