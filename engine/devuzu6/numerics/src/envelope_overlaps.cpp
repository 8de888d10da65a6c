#include "numerics/envelope_overlaps.h"

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

#include <algorithm>

namespace devuzu6 {

void LIB_BESHANOVL(std::span<std::complex<double>> o_kk, std::span<std::complex<double>> o_jk,
                   std::span<std::complex<double>> o_kj, std::span<std::complex<double>> o_jj, double r, double w,
                   int n, std::span<const std::complex<double>> e, int lmax) {
    if (n <= 0 || lmax < 0) return;
    const auto size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(lmax + 1);
    if (e.size() < static_cast<std::size_t>(n) || o_kk.size() < size || o_jk.size() < size || o_kj.size() < size ||
        o_jj.size() < size)
        engine::TERMINATE("<LIB_BESHANOVL> arrays too small for " + std::to_string(n) + " energies and LMAX=" +
                          std::to_string(lmax));
    const lattice::PairIntegrals p = lattice::BESHANINT(r, w, e.first(static_cast<std::size_t>(n)), lmax);
    // The shared table names the pair by the column function first: its KJ
    // has the Hankel function at the column energy and the Bessel function
    // at the row energy.
    std::copy_n(p.KK.begin(), size, o_kk.begin());
    std::copy_n(p.KJ.begin(), size, o_jk.begin());
    std::copy_n(p.JK.begin(), size, o_kj.begin());
    std::copy_n(p.JJ.begin(), size, o_jj.begin());
}

}  // namespace devuzu6
