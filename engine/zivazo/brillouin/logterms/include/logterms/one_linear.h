#pragma once
// Moments of one complex linear function z(x) = p1 + p2 x along [lo, hi]:
//   TET_TERMTQ  A[k] = int x^k log z(x) dx
//   TET_TERMTR  A[k] = int x^k / z(x) dx
// with log z the principal value at lo continued along the interval.
// Cases (ctx.branch): 1 closed form (|p2/p1| > 0.1), 2 power series in
// p2/p1 (ratio <= 0.1, summed to 1e-14), 3 |p1| <= tol_zero (z = p2 x).
// Errors (ctx.error): 1 when p1 and p2 are both negligible, when the slope
// ratio is not finite, or for the reciprocal with |p1| negligible and an end
// at 0 (the integral diverges); otherwise the first cut-finder status.
// A and B hold at least r + 1 elements when r >= 0; no second quantity is
// defined, so B (when not empty) is zeroed.  r < 0 writes nothing.

#include "logterms/term_context.h"

#include <span>

namespace logterms {

void TET_TERMTQ(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, std::span<cplx> A, std::span<cplx> B,
                int r);
void TET_TERMTR(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, std::span<cplx> A, std::span<cplx> B,
                int r);

}  // namespace logterms
