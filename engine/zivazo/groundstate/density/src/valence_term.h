#pragma once
// The innermost sum of the sphere valence density: one angular term of one
// band record added at every radial point.

#include "density/representation.h"

#include <vector>

namespace density::detail {

// One side's radial functions of a tail energy and l as the density sums
// read them, real and imaginary parts apart: the head, the tail times its
// factor, and their conjugates for the left side.
struct SideParts {
    std::vector<double> hr, hi, tr, ti;
};

// rho[i] += F (h1 hh h2 + h1 ht t2 + t1 th h2 + t1 tt t2) for i = 0 .. n,
// a the left side's parts (h1, t1), b the right side's (h2, t2): the value
// of that complex expression to the bit.
void add_term(const SideParts& a, const SideParts& b, cplx F, cplx hh, cplx ht, cplx th, cplx tt, cplx* rho, int n);

}  // namespace density::detail
