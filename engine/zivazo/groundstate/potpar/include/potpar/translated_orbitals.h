#pragma once
// Orbitals of atoms that a translation of the crystal maps onto each other.
// When the interstitial potential is unchanged by a translation t (its
// plane waves G all have exp(2πi G·t) = 1, as for the atoms of a supercell
// of a smaller cell), the potential sums of an orbital on atom a + t are
// those of the same orbital on atom a times the phases exp(2πi G·t) of the
// output waves: the sums of one atom serve the others.

#include "numkernels/difference_convolution.h"

#include "lattice/vec3.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace potpar::detail {

using Shift = std::array<double, 3>;

// s with K·s = G(K)·t for the plane waves of the list (triples k, vectors g,
// three numbers a wave, both in the units of the phases exp(2πi G·t)),
// from three waves with independent triples and checked on all of them;
// none when the waves span fewer than three dimensions or disagree.
std::optional<Shift> triple_coordinates(std::span<const numkernels::Triple> k, std::span<const double> g,
                                        const lattice::Vec3& t);

// Whether f(D) exp(2πi D·s) = f(D) to `tolerance` times the largest |f| for
// every difference D with |D_d| <= 2 reach_d, the ones a convolution of that
// reach takes.
template <class Kernel>
bool kernel_invariant(const numkernels::Triple& reach, const Kernel& f, const Shift& s, double tolerance) {
    using cplx = std::complex<double>;
    std::array<std::vector<cplx>, 3> e;  // exp(2πi D_d s_d), D_d from −2 reach_d
    for (std::size_t d = 0; d < 3; ++d)
        for (int x = -2 * reach[d]; x <= 2 * reach[d]; ++x) e[d].push_back(std::polar(1.0, 2.0 * std::numbers::pi * x * s[d]));
    double largest = 0.0, change = 0.0;  // as squares
    for (int k3 = -2 * reach[2]; k3 <= 2 * reach[2]; ++k3)
        for (int k2 = -2 * reach[1]; k2 <= 2 * reach[1]; ++k2) {
            const cplx e23 = e[1][static_cast<std::size_t>(k2 + 2 * reach[1])] * e[2][static_cast<std::size_t>(k3 + 2 * reach[2])];
            for (int k1 = -2 * reach[0]; k1 <= 2 * reach[0]; ++k1) {
                const cplx v = f(numkernels::Triple{k1, k2, k3});
                const double n = std::norm(v);
                largest = std::max(largest, n);
                change = std::max(change, n * std::norm(e[0][static_cast<std::size_t>(k1 + 2 * reach[0])] * e23 - 1.0));
            }
        }
    return change <= tolerance * tolerance * largest;
}

}  // namespace potpar::detail
