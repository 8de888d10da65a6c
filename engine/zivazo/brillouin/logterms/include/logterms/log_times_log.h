#pragma once
// Log-times-log moments of z1 = p1 + p2 x and z3 = p3 + p4 x along [lo, hi]:
//   TET_TERMTL  A[k] = int x^k log z1 log z3 dx
// with each logarithm the principal value at lo continued along the
// interval.  Cases (ctx.branch) and slope ratios as for TET_TERMTI: 1 a
// closed form by parts with the dilogarithm of -(p4/D) z1; 2 proportional
// functions; 3 a series in p2/p1 and 4 a series in p4/p3, each over the log
// moments of the other function.  The closed forms give orders 0 to 2
// only: r > 2 there is error 2.  Errors 1: a ratio that is not finite, a
// negligible divisor of a series, an error of the log moments.  B (when not
// empty) is zeroed.

#include "logterms/term_context.h"

#include <span>

namespace logterms {

void TET_TERMTL(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r);

}  // namespace logterms
