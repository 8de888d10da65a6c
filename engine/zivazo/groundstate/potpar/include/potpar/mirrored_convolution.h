#pragma once
// Many columns through one difference convolution,
//   y_o(n) = Σ_{j < count_o} f(K(in_j) − K(out_n)) x_o(j),
// with fewer transforms when the kernel is Hermitian, f(−D) = conj f(D) (the
// potential of a real field).  Such a sum commutes with the mirror
// (Cx)(K) = conj x(−K): a column that is c times the mirror of another
// (the orbitals m and −m of a shell) takes its sums from the other's, and two
// columns that are each their own mirror up to a phase (real functions on the
// mesh) go through one transform as the real and imaginary part of one
// input.  Columns whose inputs are not closed under K → −K, or that match no
// such relation, are summed one by one as before.  The results are the plain
// sums', to rounding.

#include "numkernels/difference_convolution.h"

#include "engine/k_point_threads.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace potpar::detail {

using cplx = std::complex<double>;

struct ConvolutionColumns {
    std::span<const numkernels::Triple> inputs;   // K(in_j), the first count_o of them feed column o
    std::span<const numkernels::Triple> outputs;  // K(out_n)
    const cplx* x = nullptr;                      // x_o(j) at j + ld_x·o
    std::size_t ld_x = 0;
    std::span<const std::size_t> counts;  // count_o per column (0: the column is left as it is)
    cplx* y = nullptr;                    // y_o(n) at n + ld_y·o
    std::size_t ld_y = 0;
};

// How the columns went: transforms made, columns taken from a mirror, columns
// packed two to a transform.
struct ConvolutionTally {
    std::size_t transforms = 0, mirrored = 0, packed = 0;
};

// `hermitian`: the caller's word that the kernel is Hermitian (see
// hermitian_kernel); otherwise every column is summed on its own.  The
// transforms run on up to `threads` threads, each on work meshes of its own
// (DifferenceConvolution::mesh_bytes a thread beyond the first); the columns
// come out the same on any number.
ConvolutionTally convolve_columns(const numkernels::DifferenceConvolution& conv, const ConvolutionColumns& c,
                                  bool hermitian, int threads = 1);

// Whether f(−D) = conj f(D) to `tolerance` times the largest |f| for every
// difference D with |D_d| <= 2 reach_d, the ones a convolution of that reach
// takes.
// The planes of constant third component go side by side, each with its
// own largest values; the largest of those is the same on any number of
// threads.
template <class Kernel>
bool hermitian_kernel(const numkernels::Triple& reach, const Kernel& f, double tolerance) {
    // (Compared as squares.)
    const int planes = 4 * reach[2] + 1;
    std::vector<double> largest(static_cast<std::size_t>(planes), 0.0), skew(static_cast<std::size_t>(planes), 0.0);
    // Each point looks the kernel up twice, counted as 4 products.
    const double work = 4.0 * planes * (4.0 * reach[1] + 1) * (4.0 * reach[0] + 1);
    engine::parallel_points(planes, engine::threads_for_work(work, planes), [&](int plane, int) {
        const int k3 = plane - 2 * reach[2];
        double& l = largest[static_cast<std::size_t>(plane)];
        double& s = skew[static_cast<std::size_t>(plane)];
        for (int k2 = -2 * reach[1]; k2 <= 2 * reach[1]; ++k2)
            for (int k1 = -2 * reach[0]; k1 <= 2 * reach[0]; ++k1) {
                const cplx a = f(numkernels::Triple{k1, k2, k3}), b = f(numkernels::Triple{-k1, -k2, -k3});
                l = std::max(l, std::norm(a));
                s = std::max(s, std::norm(b - std::conj(a)));
            }
    });
    const double most = *std::max_element(largest.begin(), largest.end());
    return *std::max_element(skew.begin(), skew.end()) <= tolerance * tolerance * most;
}

}  // namespace potpar::detail
