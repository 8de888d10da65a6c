#pragma once
// Log-over-linear moments of z1 = p1 + p2 x and z3 = p3 + p4 x along
// [lo, hi]:
//   TET_TERMTI  A[k] = int x^k log z1 / z3 dx
// with log z1 the principal value at lo continued along the interval.
// Cases (ctx.branch) and slope ratios as for TET_TERMTT: 1 a closed form
// with the dilogarithm of -(p4/D) z1, D = p2 p3 - p1 p4; 2 proportional
// functions; 3 a series in p2/p1 over the reciprocal moments of z3; 4 a
// series in p4/p3 over the log moments of z1.  The closed forms give orders
// 0 to 2 only: r > 2 there is error 2.  Errors 1: a ratio that is not
// finite, a negligible divisor of a series, proportional functions with a
// negligible constant term and an end at 0.  B (when not empty) is zeroed.

#include "logterms/term_context.h"

#include <span>

namespace logterms {

void TET_TERMTI(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r);

}  // namespace logterms
