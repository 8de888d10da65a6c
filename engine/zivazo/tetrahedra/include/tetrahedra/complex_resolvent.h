#pragma once
// Closed-form resolvent weights of one tetrahedron with complex corner
// values e1..e4 (linear inside) at a complex energy z:
//   w_i = average over the tetrahedron of lambda_i / (z - e),
// and on request their z-derivatives.  Results come as corner-weight blocks:
// element 1 the scale times w1 + w2 + w3 + w4, elements 2..4 the scale times
// w2, w3, w4 (corner 1's own weight is element 1 minus the other three).
//
// Near-equal corners are made equal first so that every degeneracy pattern
// has its own closed form; expressions that would cancel are replaced by
// fixed-length power series when their expansion variable is small; and
// logarithms are taken only of ratios of two denominators z - e_k, so a
// tetrahedron whose denominators straddle the negative real axis stays on
// one branch.  All working values live on the call's stack.

#include <array>
#include <complex>

namespace tetrahedra {

using cplx = std::complex<double>;
using CornerBlockC = std::array<cplx, 4>;

// TTR_CRESWGT: mode 0 weights only (out2 zero), mode 1 also derivatives.
void TTR_CRESWGT(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int mode);

// TTR_CRESWGT0: the mode-0 weights of TTR_CRESWGT; out2 is cleared and the
// mode argument is not read.
void TTR_CRESWGT0(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int mode);

// TTR_CRES3 / TTR_CRES2 (one name for one kernel): the weight of corner i
// (1-based into the reordered corners ep) in the one-pair case, corner k one
// of the equal pair, corner j the other distinct corner.  TTR_CRES4 is its
// z-derivative.
cplx TTR_CRES3(cplx z, const CornerBlockC& ep, int i, int j, int k);
cplx TTR_CRES2(cplx z, const CornerBlockC& ep, int i, int j, int k);
cplx TTR_CRES4(cplx z, const CornerBlockC& ep, int i, int j, int k);

// Three equal corners ep1 = ep2 = ep3 and ep4; two equal pairs ep1 = ep2 and
// ep3 = ep4: weights w and z-derivatives dw in the reordered sequence.
void TTR_CRESD3(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw);
void TTR_CRESD22(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw);

// Logarithm tails between two orders, k a power offset:
//   TTR_LOGTAIL       -sum_{n=lo..hi} x^(n-k) / n
//   TTR_LOGTAILALT    -sum_{n=lo..hi} (-1)^n x^(n-k) / n
//   TTR_LOGTAILDER    x-derivative of TTR_LOGTAIL
//   TTR_LOGTAILALTDER x-derivative of TTR_LOGTAILALT
// hi < lo gives zero.
cplx TTR_LOGTAIL(cplx x, int lo, int hi, int k);
cplx TTR_LOGTAILALT(cplx x, int lo, int hi, int k);
cplx TTR_LOGTAILDER(cplx x, int lo, int hi, int k);
cplx TTR_LOGTAILALTDER(cplx x, int lo, int hi, int k);

}  // namespace tetrahedra
