#pragma once
// Moments along [lo, hi] of logarithms and dilogarithms of the ratio
// w(x) = (p1 + p2 x)/(p3 + p4 x) of two complex linear functions, each the
// principal value at lo continued along the interval:
//   TET_TERMTM   A[k] = int x^k log w(x) dx
//   TET_TERMTP   A[k] = int x^k Li2(w(x)) dx
// and the three routines TET_TERMTP is built from:
//   TET_DILRAT   the closed form of the dilogarithm moments, orders 0..2
//   TET_DILOGGL  the dilogarithm moments by a 16-point rule in t of
//                Li2(w) = -int_0^1 log(1 - t w)/t dt (only where t w stays
//                off the cut beyond 1, as on the series pieces of TET_TERMTP)
//   TET_LOGPROD  A[k] = int x^k log R1(x) log R2(x) dx for two ratios
//                R = (nc + ns x)/(dc + ds x), the pairs indexed [0] for R1,
//                [1] for R2.
// B is zero throughout.  Errors as for every term evaluator: 1 degenerate
// input, 2 a request the routine cannot serve, otherwise the first cut-finder
// status that stopped the evaluation.
//
// TET_TERMTP cases (ctx.branch): 3 constant ratio, 2 closed form (both slope
// ratios above 0.1, both constant terms not negligible and different),
// 1 pieces; after pieces the branch is that of the last evaluator the pieces
// called.  Orders above 2 of the closed form are 0.
// TET_DILRAT cases: 1 general, 2 constant difference (p2 = p4), 4 constant
// denominator, 5 constant numerator, 6 constant ratio; a constant argument
// (determinant within tol_equal) leaves the branch alone.

#include "logterms/term_context.h"

#include <array>
#include <span>

namespace logterms {

void TET_TERMTM(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r);

void TET_DILRAT(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r);

void TET_DILOGGL(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                 std::span<cplx> B, int r);

using RatioPair = std::array<cplx, 2>;
void TET_LOGPROD(TermContext& ctx, double lo, double hi, const RatioPair& nc, const RatioPair& ns,
                 const RatioPair& dc, const RatioPair& ds, std::span<cplx> A, std::span<cplx> B, int r);

void TET_TERMTP(TermContext& ctx, double lo, double hi, cplx p1, cplx p2, cplx p3, cplx p4, std::span<cplx> A,
                std::span<cplx> B, int r);

}  // namespace logterms
