#pragma once
// Sums of band coefficients with pairs of factors: the right and the
// conjugate-left combinations of the window poles.

#include "kernels/vector_extensions.h"

#include <complex>
#include <span>

namespace dmft {

// One term: the coefficients x of a column and the factors of its two sums.
struct PairedTerm {
    const std::complex<double>* x;
    std::complex<double> f, g;
};

// acc[L] += x_t[L] f_t and acc2[L] += conj(x_t[L]) g_t for L < count and the
// terms t in order, each element's terms in order.  For finite values the
// bits of the complex arithmetic.  `wide` (only where the processor has
// 256-bit instructions): two elements a register, lane by lane the same
// operations, so the same bits either way.
void add_paired_terms(std::complex<double>* acc, std::complex<double>* acc2, std::span<const PairedTerm> terms, int count,
                      bool wide = kernels::has_avx());

}  // namespace dmft
