#pragma once
// Complex polynomials of the rational self-energies: all roots of a
// polynomial, and the monic polynomial of given roots.  Coefficient arrays
// c(0..N) hold ascending powers; roots are r(1..N) at r[0..N-1].

#include "numlib/polyroots.h"

#include <complex>
#include <span>

namespace impurity {

using cplx = std::complex<double>;

// The root finder and its evaluator live in numlib, shared with the Pade
// continuation there.
using numlib::IMP_POLYEVAL;
using numlib::IMP_POLYROOT;
using numlib::kRootsFound;
using numlib::kRootSearchFailed;
using numlib::kRootsInaccurate;
using numlib::kRootsRefused;

// IMP_FOCKSET: c(0..N) of (z - z1)...(z - zN), c(N) = 1, summed over the 2^N
// occupation patterns of N slots.  N <= 0 writes nothing.  The count of
// patterns per particle number is checked against the binomial table; it
// fails from N = 31 on, where the run stops with "iFoc.ne.iChk".
void IMP_FOCKSET(int n, std::span<const cplx> z, std::span<cplx> c);

}  // namespace impurity
