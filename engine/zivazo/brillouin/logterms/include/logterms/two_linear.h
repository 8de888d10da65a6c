#pragma once
// Moments of two complex linear functions z1 = p1 + p2 x, z3 = p3 + p4 x
// along [lo, hi]:
//   TET_TERMTT  A[k] = int x^k (1 - x) / (z1 z3) dx
// Cases (ctx.branch): with both slope ratios |p2/p1|, |p4/p3| above 0.1 (a
// ratio counts as 0.2 when its constant term is negligible) 1 partial
// fractions or 2 proportional functions (|p2 p3 - p1 p4| <= tol_equal);
// otherwise a geometric series in the small ratio, 3 in p2/p1 and 4 in
// p4/p3, over the reciprocal moments of the other function.
// The closed forms give orders 0 to 2 only: r > 2 there is error 2.
// Errors 1: p1 or p3 exactly 0, a ratio that is not finite, a negligible
// divisor of a series, or proportional functions with a negligible constant
// term and an end at 0.  B (when not empty) is zeroed.

#include "logterms/term_context.h"

#include <span>

namespace logterms {

void TET_TERMTT(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r);

}  // namespace logterms
