#pragma once
// What every term evaluator shares: the context record, and the four
// corrections that continue a principal logarithm or dilogarithm along a
// straight path across its branch cut.
//
// A term evaluator returns the moments k = 0..r of one integrand along
// [lo, hi] in A[0..r] (and B[0..r] where it defines a second quantity).  Each
// logarithm or dilogarithm inside an integrand is the principal value at lo
// continued along the interval.  The evaluator reports the case it took in
// `branch`, failure in `error` (1: degenerate input, 2: a request it cannot
// serve, otherwise the first nonzero status of the cut finder) and the
// number of moments written in `count`.

#include "anatetra/complex_log.h"

#include <complex>

namespace logterms {

using cplx = std::complex<double>;

inline constexpr double kPi = 3.141592653589793;

// The principal logarithm, Arg in (-pi, pi]: a zero imaginary part counts as
// +0 whatever its sign, as the cut finder counts it on the upper side, so
// that Log(-1 - 0i) is +i pi like Log(-1 + 0i).
inline cplx principal_log(cplx z) { return anatetra::complex_log(z.imag() == 0.0 ? cplx(z.real(), 0.0) : z); }

struct TermContext {
    int want_second = 0;     // 1 asks for B as well
    double tol_equal = 1e-6;  // two linear functions count as equal
    double tol_zero = 1e-9;   // a modulus counts as zero, a value as 1
    int branch = 0;
    int error = 0;
    int count = 0;
};

// The path runs from a to b (numerators; c to d denominators) as x goes over
// [0, 1]; acc holds the principal value of the term at the far end and is
// continued from the start.  log: acc -= 2 pi i s; dilog: acc -= 2 pi i s
// Log(end value).  A correction is made only when the path ends beyond the
// cut (one sub-interval, one crossing).  The cut finder's status goes into
// ctx.error unless an error is already there.
void TET_CUTPLOG(TermContext& ctx, cplx a, cplx b, cplx& acc);
void TET_CUTRLOG(TermContext& ctx, cplx a, cplx b, cplx c, cplx d, cplx& acc);
void TET_CUTPDIL(TermContext& ctx, cplx a, cplx b, cplx& acc);
void TET_CUTRDIL(TermContext& ctx, cplx a, cplx b, cplx c, cplx d, cplx& acc);

// Number of series terms for the target 1e-14 at slope ratio rho (0 < rho
// < 1): nint(ln 1e-14 / ln rho) with halves away from zero, at least 1; 1
// for rho = 0.
int series_terms(double rho);

}  // namespace logterms
