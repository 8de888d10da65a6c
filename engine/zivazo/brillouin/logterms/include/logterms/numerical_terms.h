#pragma once
// TET_TERMN: the moments of the code-T integrands of sub-codes Q, R, T, I,
// L, P and M by the composite Simpson rule on 1001 equidistant points of
// [lo, hi], each logarithm and dilogarithm kept on the sheet reached from its
// principal value at lo.  The reference of the self-checks; slow (a cut
// check per point).  B is not written, ctx.branch not touched; error 1 for a
// vanishing denominator (P, M) or numerator (M), 2 for another sub-code,
// otherwise the first cut-check status (A then not written).

#include "logterms/term_context.h"

#include <span>

namespace logterms {

void TET_TERMN(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
               std::span<cplx> B, int r, char sub);

}  // namespace logterms
