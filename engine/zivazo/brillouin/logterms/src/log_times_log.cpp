#include "logterms/log_times_log.h"

#include "anatetra/dilog.h"
#include "logterms/one_linear.h"
#include "term_parts.h"

#include <array>
#include <cmath>
#include <cstring>

namespace logterms {

namespace {

// The first factor's continued logarithm (with the status of its cut check)
// and its antiderivatives G_k at both ends, kept per thread from the last
// closed form: the face integrals ask for log L times two second factors in
// a row (z3 D and the resultant, along one edge), and a product of two
// log-ratios for each of its four functions twice.  Reused only for the
// same first factor, interval and tolerances bit for bit.
struct FirstFactor {
    std::array<double, 8> key{};
    std::array<bool, 2> valid{};
    std::array<cplx, 2> L1{};
    std::array<int, 2> status{};
    std::array<std::array<cplx, 3>, 2> G{};
};

}  // namespace

using detail::continued_log;
using detail::log_antiderivatives;
using detail::slope_ratio;

void TET_TERMTL(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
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
            detail::log_series(ctx, 4, lo, hi, p3, p4, p1, p2, TET_TERMTQ, A, r);
        else
            detail::log_series(ctx, 3, lo, hi, p1, p2, p3, p4, TET_TERMTQ, A, r);
        return;
    }

    const auto start = detail::closed_form_start(ctx, p1, p2, p3, p4, r);
    if (!start) return;
    const cplx D = start->D;
    const bool proportional = start->proportional;
    const cplx x1 = -p1 / p2, x3 = -p3 / p4;
    // The powers of both roots, the same at both ends.
    const detail::Powers px1(x1), proot(proportional ? x1 : x3);
    const cplx z1lo = p1 + p2 * lo;
    thread_local FirstFactor first;
    const std::array<double, 8> key{p1.real(), p1.imag(), p2.real(), p2.imag(), lo, hi, ctx.tol_equal, tz};
    if (std::memcmp(key.data(), first.key.data(), sizeof key) != 0) {
        first.key = key;
        first.valid = {false, false};
    }
    // L1 = log z1 continued to u, its cut status kept first as the cut check
    // itself would keep it, and G.
    auto first_factor = [&](int e, double u, cplx z1, cplx& L1, cplx* G) {
        const std::size_t k = std::size_t(e);
        if (!first.valid[k]) {
            const int before = ctx.error;
            ctx.error = 0;
            first.L1[k] = continued_log(ctx, z1lo, z1);
            first.status[k] = ctx.error;
            ctx.error = before;
            log_antiderivatives(px1, u, first.L1[k], 3, first.G[k].data());
            first.valid[k] = true;
        }
        if (ctx.error == 0) ctx.error = first.status[k];
        L1 = first.L1[k];
        for (std::size_t j = 0; j < 3; ++j) G[j] = first.G[k][j];
    };
    // The coefficients of q and zeta below, the same at both ends.
    const cplx p2D = proportional ? cplx(0.0) : p2 / D, p4D = proportional ? cplx(0.0) : p4 / D;
    cplx F[2][3];
    const double ends[2] = {lo, hi};
    for (int e = 0; e < 2; ++e) {
        const double u = ends[e];
        const cplx z1 = p1 + p2 * u;
        // By parts, F_k = G_k L3 - int G_k L3', with G_k = int x^k log z1 and
        // L3' = c/(x - root): c/(x - root) = p4/z3 in general, p2/z1 for
        // proportional functions.  int G_k L3' splits into
        //   (1/n) [I_n - x1^n I_0 - sum_m x1^(n-m)/m J_m],
        // I_j = int x^j L1 L3', J_m = int x^m L3'.
        cplx L1, L3, I[4], J[4], G[3];
        cplx I0;  // L3' = 1/(x - root); I0 = int L1/(x - root)
        if (!proportional) {
            const cplx z3 = p3 + p4 * u, z3lo = p3 + p4 * lo;
            const cplx q = p2D * z3, qlo = p2D * z3lo;
            const cplx zeta = -p4D * z1, zetalo = -p4D * z1lo;
            first_factor(e, u, z1, L1, G);
            L3 = continued_log(ctx, z3lo, z3);
            const cplx Lq = continued_log(ctx, qlo, q);
            cplx Lambda = anatetra::TET_DILOG(zeta);
            TET_CUTPDIL(ctx, zetalo, zeta, Lambda);
            if (ctx.error != 0) return;
            // d/dx Li2(zeta) = -p2 Lq / z1 cancels the Lq part of (L1 Lq)',
            // leaving p4 L1 / z3 = L1 / (x - x3).
            I0 = L1 * Lq + Lambda;
        } else {
            const cplx z3 = std::abs(p1) > tz ? (p3 / p1) * z1 : p3 + p4 * u;
            const cplx z3lo = std::abs(p1) > tz ? (p3 / p1) * z1lo : p3 + p4 * lo;
            first_factor(e, u, z1, L1, G);
            L3 = continued_log(ctx, z3lo, z3);
            if (ctx.error != 0) return;
            I0 = L1 * L1 / 2.0;
        }
        // From x^j/(x - root) = sum_{i<j} root^(j-1-i) x^i + root^j/(x - root):
        // I_j = sum root^(j-1-i) G_i + root^j I0 and
        // J_j = sum root^(j-1-i) u^(i+1)/(i+1) + root^j log(x - root), where
        // log(x - root) is L3 (L1 for proportional functions) up to a constant.
        // Orders above r + 1 are not used by the moments asked for.
        for (int j = 0; j <= r + 1 && j <= 3; ++j) {
            cplx s = 0.0;
            for (int i = 0; i < j; ++i) s += proot(j - 1 - i) * G[i];
            I[j] = s + proot(j) * I0;
            cplx t = 0.0;
            double ui = 1.0;
            for (int i = 0; i < j; ++i) {
                ui *= u;
                t += proot(j - 1 - i) * ui / double(i + 1);
            }
            J[j] = t + proot(j) * (proportional ? L1 : L3);
        }
        for (int k = 0; k <= r; ++k) {
            const int n = k + 1;
            cplx s = I[n] - px1(n) * I[0];
            for (int m = 1; m <= n; ++m) s -= px1(n - m) / double(m) * J[m];
            F[e][k] = G[k] * L3 - s / double(n);
        }
    }
    for (int k = 0; k <= r; ++k) A[k] = F[1][k] - F[0][k];
}

}  // namespace logterms
