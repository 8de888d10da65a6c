/*
 * Normalises the coefficients of one logarithmic term, sends it to the evaluator that family and
 * sub select, and copies the moments of order 0 to n into the caller's spans. The scale removed
 * beforehand returns as the factor f on the results. Evaluators write to zeroed work storage and
 * report branch and error through a context, so their output reaches the caller only after the
 * error check.
 */
#include "anatetra/term_select.h"

#include "anatetra/modulus_compare.h"
#include "logterms/dilog_ratio.h"
#include "logterms/log_over_linear.h"
#include "logterms/log_times_log.h"
#include "logterms/numerical_terms.h"
#include "logterms/one_linear.h"
#include "logterms/second_closed_form.h"
#include "logterms/two_linear.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace anatetra {

using logterms::cplx;

void TET_TERMSEL(std::span<cplx> R1, std::span<cplx> R2, cplx A0, cplx A1, cplx B0, cplx B1, double lo, double hi,
                 int flag, double tol2, double eps, char sub, int n, char family, int& kase, int& error) {
    kase = 0;
    error = 0;
    double f = 1.0;
    auto scale_by = [&](std::initializer_list<cplx*> values) {
        double s = 0.0;
        // The scale is the largest modulus in the group, so 3 and 1 become 1 and 1/3. A return of
        // 0 means the group was too small and was left undivided.
        for (const cplx* v : values) s = std::max(s, std::abs(*v));
        // Written so that a scale that is not a number also stops here.
        if (!(s > eps)) return 0.0;
        for (cplx* v : values) *v /= s;
        return s;
    };
    double s = 1.0;
    switch (sub) {
        case 'R':
            s = scale_by({&A0, &A1});
            f = 1.0 / s;
            break;
        case 'I':
            s = scale_by({&B0, &B1});
            f = 1.0 / s;
            break;
        case 'T':
            s = scale_by({&A0, &A1, &B0, &B1});
            // Both coefficient pairs were divided by s, and each contributes a factor 1/s: s = 4
            // gives f = 1/16.
            f = 1.0 / (s * s);
            break;
        case 'P':
        case 'M':
            s = scale_by({&A0, &A1, &B0, &B1});
            break;
        default:
            break;
    }
    // A zero scale has made f infinite for some codes, so this return must come before f is used.
    // R1 and R2 keep their previous contents here, unlike after an evaluator error.
    if (s == 0.0) {
        error = 1;
        return;
    }
    if (abs_at_most(A0 - 1.0, eps)) A0 = 1.0;
    if (abs_at_most(B0 - 1.0, eps)) B0 = 1.0;
    // The family T evaluators for these codes take no B; the other families do, and receive the
    // constant 1 whatever the caller passed.
    if (sub == 'Q' || sub == 'R') {
        B0 = 1.0;
        B1 = 0.0;
    }

    // Work storage for the evaluator's moments: on the stack for the orders
    // the face integrals ask for, which call this for every term.
    constexpr std::size_t kOnStack = 16;
    // A negative n gives empty work spans; n = 15 still fits on the stack, n = 16 uses the
    // vectors.
    const std::size_t len = std::size_t(std::max(n + 1, 0));
    std::array<cplx, kOnStack> s1{}, s2{};
    std::vector<cplx> h1(len > kOnStack ? len : 0), h2(h1.size());
    const std::span<cplx> W1 = len > kOnStack ? std::span<cplx>(h1) : std::span<cplx>(s1.data(), len);
    const std::span<cplx> W2 = len > kOnStack ? std::span<cplx>(h2) : std::span<cplx>(s2.data(), len);
    logterms::TermContext ctx;
    ctx.want_second = flag;
    ctx.tol_equal = tol2;
    ctx.tol_zero = eps;
    bool known = true;
    if (family == 'T') {
        switch (sub) {
            case 'Q': logterms::TET_TERMTQ(ctx, lo, hi, A0, A1, W1, W2, n); break;
            case 'R': logterms::TET_TERMTR(ctx, lo, hi, A0, A1, W1, W2, n); break;
            case 'T': logterms::TET_TERMTT(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n); break;
            case 'I': logterms::TET_TERMTI(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n); break;
            case 'L': logterms::TET_TERMTL(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n); break;
            case 'P': logterms::TET_TERMTP(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n); break;
            case 'M': logterms::TET_TERMTM(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n); break;
            default: known = false;
        }
    } else if (family == 'W') {
        logterms::TET_TERMW(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n, sub);
    } else if (family == 'M') {
        logterms::TET_TERMM(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n, sub);
    } else if (family == 'N') {
        logterms::TET_TERMN(ctx, lo, hi, A0, A1, B0, B1, W1, W2, n, sub);
    } else {
        known = false;
    }
    // A code without an evaluator: zeros and an algorithm error, never
    // whatever the work storage held.
    if (!known) ctx.error = 2;
    kase = ctx.branch;
    error = ctx.error;
    // With no orders requested, kase and error are still reported.
    if (n < 0) return;
    if (error != 0) {
        std::fill(W1.begin(), W1.end(), cplx(0.0));
        std::fill(W2.begin(), W2.end(), cplx(0.0));
    }
    for (int k = 0; k <= n; ++k) {
        R1[k] = f * W1[k];
        // R1 must hold n + 1 values, while R2 may be shorter or empty.
        if (k < int(R2.size())) R2[k] = f * W2[k];
    }
}

}  // namespace anatetra
