#pragma once
// Complex-energy resolvent weights of one tetrahedron as the older engine's
// Green-function sums and odf task call them: the newer engine's kernels with
// the same 22- and 23-term series (series end 25), no floor on the repeated
// denominators, and a fatal stop when the energy lies on the value of an equal
// pair or of three equal corners.
//
// Blocks: element 1 the share times the whole integral, elements 2..4 the
// share times the weights of corners 2..4 (corner 1 = element 1 minus 2..4).

#include "tetrahedra/complex_resolvent.h"

namespace devuzu6 {

using tetrahedra::CornerBlockC;
using tetrahedra::cplx;

// The rules of the older engine's callers.
inline constexpr tetrahedra::ResolventRules kOlderResolventRules{25, false};

// Mode 0 weights (derivatives zero), mode 1 weights and z-derivatives.  Any
// other mode leaves both blocks zero, except that four equal corners still
// give their weights.  An energy on a repeated value ends the run:
// "MCTTRINT5_AEK22IDN, ERROR1/2" (two pairs, mode 0), the three lines of
// "Error in subroutine ek3idn:" (three equal, mode 0), and the messages of
// TTR_CRESD22/TTR_CRESD3 in mode 1.  Corners that nearly coincide (the
// smallest gap below a tenth of the spread) take confluent divided
// differences in place of the closed forms, which lose digits there.
void TTR_CRESWGT(const CornerBlockC& e, double share, cplx z, CornerBlockC& weights, CornerBlockC& derivatives,
                 int mode);

// Two equal pairs ep1 = ep2 = a, ep3 = ep4 = b: weights W and z-derivatives
// D of the four positions (no share).  z on a ends the run with
// "MCTTRINT5_DEK22IDN, ERROR1", z on b with "MCTTRINT5_DEK22IDN, ERROR2".
void TTR_CRESD22(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw);

// Three equal corners ep1 = ep2 = ep3 = t and ep4 = s.  z on t ends the run
// with "MCTTRINT5_DEK3IDN, ERROR1"; z on s is allowed.
void TTR_CRESD3(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw);

}  // namespace devuzu6
