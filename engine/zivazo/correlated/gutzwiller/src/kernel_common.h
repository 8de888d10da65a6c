#pragma once
// What the two multiplier solvers and the two continuation kernels share.

#include <cmath>
#include <cstddef>
#include <span>

namespace gutzwiller::detail {

using Index = std::size_t;

// The continuation fraction t = it/K: 1/K and it in single precision, as
// the kernels always formed them, the product in double.
inline double continuation_fraction(int it, int K) {
    const double h = static_cast<double>(1.0f / static_cast<float>(K));
    return static_cast<double>(static_cast<float>(it)) * h;
}

// A ground state degenerate with an excited state makes the perturbative
// Jacobian infinite: the attempt is counted as failed.
inline bool degenerate_gap(double gap, double e_ground) {
    return !(gap > 1.0e-12 * (1.0 + std::abs(e_ground)));
}

// Perturbative Jacobian J(g1, g2) = sum_{k=2..K} B(k, g1) B(k, g2) / (E(k) - E(1))
// with B(k, g) = sum_a Z(a, k) Z(a, 1) G(a, g) (D x ng, column-major).
// Returns false for a degenerate ground state (J then not to be used).
bool perturbative_jacobian(int D, int ng, int K, std::span<const double> E, std::span<const double> Z,
                           std::span<const double> G, std::span<double> B, std::span<double> J);

}  // namespace gutzwiller::detail
