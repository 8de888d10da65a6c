#pragma once
// A second closed form of the moments of order 0..2 of the integrands
//   Q  Log a      R  1/a      T  (1 - x)/(a b)
//   I  Log a / b  L  Log a Log b      P  Li2(a/b)
// with a = p1 + p2 x, b = p3 + p4 x, one routine for all six with its own
// case analysis (p2, p4, the determinant D = p2 p3 - p1 p4 and p2 - p4
// vanish when their modulus is at most tol_equal):
//   TET_TERMW  every logarithm and dilogarithm continued from lo (the
//              independent check of the code-T evaluators); ctx.branch is the
//              case (1..7 for I, L, P, 2 or 3 for P with p2, p4, D not
//              vanishing, 8..12 for T, untouched for Q and R), ctx.error the
//              first cut status;
//   TET_TERMM  every term at its principal value at each end: the moments
//              hold only where no term crosses its cut; branch and error are
//              not written.
// Orders above 2 are 0; B is zeroed when want_second is 1.  Another sub-code
// letter gives zeros and error 2.

#include "logterms/term_context.h"

#include <span>

namespace logterms {

void TET_TERMW(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
               std::span<cplx> B, int r, char sub);
void TET_TERMM(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
               std::span<cplx> B, int r, char sub);

}  // namespace logterms
