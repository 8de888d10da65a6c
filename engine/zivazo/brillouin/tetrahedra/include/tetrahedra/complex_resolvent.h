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

// What differs between the callers of the two engines.
struct ResolventRules {
    // Last denominator n of the fixed-length series of the main cases:
    // sum_{n=4..end} x^(n-3)/n and its alternating form (end - 3 terms),
    // sum_{n=3..end} x^(n-2)/n (end - 2 terms).  25 gives 22 and 23 terms.
    // The one-pair corner kernel TTR_CRES3/TTR_CRES4 keeps its own 30.
    int series_end = 25;
    // true: the denominators z - a, z - b of the two-pair and three-equal
    // cases are floored at 1e-8, so an energy on a repeated value still has
    // finite weights.  false: they are used as they are; an energy on the
    // value of a pair or of the triple (both parts within 1e-16) is reported
    // (RepeatedHit) with the weights left zero, and in the three-equal case
    // the equal corners' logarithmic term is dropped when z lies within 1e-8
    // of the single value in both parts.
    bool floor_repeated = true;
};

// An energy on a repeated corner value under the rules without the floor:
// first the value of the pair holding corner 1 (or of the triple), second
// the other pair's value.
enum class RepeatedHit { none, first, second };
struct ResolventCase {
    int equal_pairs = 0;  // 0, 1, 2, 3 or 6 after snapping
    RepeatedHit hit = RepeatedHit::none;
    cplx value = 0.0;  // the (snapped) repeated value that z met
};

// TTR_CRESWGT: mode 1 weights and derivatives, any other mode weights only
// (out2 zero).  Corners that nearly coincide (the smallest non-zero gap of
// the snapped values below a tenth of their spread) take confluent divided
// differences in place of the closed forms, which lose digits there.
void TTR_CRESWGT(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int mode);
ResolventCase TTR_CRESWGT(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int mode,
                          const ResolventRules& rules);

// A denominator of the weights' complex division with the part of the
// division that does not depend on the numerator (resolvent_divide).
struct ResolventDivisor {
    cplx den;
    bool usable;    // parts the written-out division holds for, not both zero
    bool d_larger;  // |re| < |im|: the ratio re / im, else im / re
    bool normal;    // the ratio above the smallest normal number
    double ratio, denom;
};

// The corners of one tetrahedron made ready for the weights at many
// energies: the snapped values, their equal pairs and, when all four differ,
// the differences e_i - e_j, the products prod_{k != i, j} (e_k - e_j), and
// the quotient of the difference by the product and (e_i - e_j)^2 times the
// product as a divisor, none of which depends on z.  (Elements i == j and,
// with other equal pairs, the tables are not set.)
struct ResolventCorners {
    CornerBlockC es;
    bool flag[6];  // pairs (1,2), (1,3), (1,4), (2,3), (2,4), (3,4) equal
    int equal_pairs;
    bool close;      // smallest non-zero gap below a tenth of the spread
    bool quotients;  // ratio and denom made
    cplx diff[4][4], prod[4][4], ratio[4][4];
    ResolventDivisor denom[4][4];
};
ResolventCorners resolvent_corners(const CornerBlockC& e);

// The weights of TTR_CRESWGT from prepared corners: the bits of TTR_CRESWGT on the corners
// they were made from.
ResolventCase resolvent_weights(const ResolventCorners& corners, double p, cplx z, CornerBlockC& out, CornerBlockC& out2,
                          int mode, const ResolventRules& rules = ResolventRules{});

// The number of equal pairs of e after snapping (the case TTR_CRESWGT takes).
int resolvent_equal_pairs(const CornerBlockC& e);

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
// Under rules without the floor the caller must have refused z on the
// repeated values.
void TTR_CRESD3(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw,
                const ResolventRules& rules = ResolventRules{});
void TTR_CRESD22(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw,
                 const ResolventRules& rules = ResolventRules{});

// The complex logarithm of the weights, the bits of std::log.
cplx resolvent_log(cplx z);

// num / den with the bits of the complex division of the compiler's run-time
// library: on parts that are zero or of magnitude within 2^-250..2^250 its
// formulas written out (the library's rescaling by powers of two is then
// exact, so it is left out), elsewhere the division itself.
cplx resolvent_divide(cplx num, cplx den);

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
