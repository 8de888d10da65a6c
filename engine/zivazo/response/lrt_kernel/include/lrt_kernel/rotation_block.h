#pragma once
// One harmonic block of a coefficient rotation: out[j] += f(j, jp) x[jp]
// over jp = 0 .. n - 1 in that order, for the n outputs j of one l (n =
// 2l + 1), the factors by column jp with j along memory.  The wide form
// keeps up to sixteen outputs in registers while every jp adds to them (a
// longer block in runs of sixteen), with the
// complex product's own operations and no fused multiply-add, so each
// output takes the same roundings as in the plain loop.

#include <complex>

namespace lrt_kernel {

enum class RotationVectors { best, plain, avx512 };

// True when the processor runs the 512-bit form.
bool rotation_has_avx512();

void add_rotated_block(int n, const std::complex<double>* f, const std::complex<double>* x, std::complex<double>* out,
                       RotationVectors vectors = RotationVectors::best);

}  // namespace lrt_kernel
