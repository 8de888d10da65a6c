#include "impurity/polynomials.h"

#include "engine/run_stop.h"
#include "numlib/helpers.h"

#include <bit>
#include <cmath>
#include <vector>

namespace impurity {

void IMP_FOCKSET(int n, std::span<const cplx> z, std::span<cplx> c) {
    if (n <= 0) return;
    const std::size_t ld = static_cast<std::size_t>(n) + 1;
    const std::vector<double> binom = numlib::binomial_table(n);
    // The states are the bit patterns of 0..2^N - 1: slot k is occupied when
    // bit k - 1 is set.  Beyond 30 slots the count does not fit and no state
    // is built, which the check below catches.
    const unsigned long states = n >= 31 ? 0UL : (1UL << n);
    for (int particles = 0; particles <= n; ++particles) {
        unsigned long count = 0;
        for (unsigned long s = 0; s < states; ++s)
            if (std::popcount(s) == particles) ++count;
        const double b = binom[static_cast<std::size_t>(particles) + ld * static_cast<std::size_t>(n)];
        if (static_cast<double>(count) != std::trunc(b + 0.5)) engine::TERMINATE("iFoc.ne.iChk");
    }
    for (int j = 0; j <= n; ++j) c[static_cast<std::size_t>(j)] = cplx{};
    for (unsigned long s = 0; s < states; ++s) {
        cplx product(1.0, 0.0);
        for (int k = 1; k <= n; ++k)
            if ((s >> (k - 1)) & 1UL) product *= z[static_cast<std::size_t>(k - 1)];
        c[static_cast<std::size_t>(n - std::popcount(s))] += product;
    }
    for (int j = 0; j <= n; ++j)
        if ((n - j) % 2 != 0) c[static_cast<std::size_t>(j)] = -c[static_cast<std::size_t>(j)];
}

}  // namespace impurity
