// Rotations of harmonics and spins for the orbital-resolved readers: an
// atom's local frame is a rotation by `alpha` about `axis` (any length),
// optionally followed by the inversion (|inversion| > 1e-10).  These are the
// shared kernels' rotations: an axis along -z is a rotation about -z, the
// inversion multiplies the orbital block by (-1)^l and the spin matrix by i.
#pragma once

#include <array>
#include <complex>
#include <span>

namespace nalbora::readers {

using cplx = std::complex<double>;

// Writes the block of l of the l-blocked matrix D: <l m|exp(-i alpha n.L)|l m'>.
void WIGROT(int l, const std::array<double, 3>& axis, double alpha, double inversion, std::span<cplx> D);
// U (2 x 2 by columns, index 1 spin up) = exp(-i alpha n.sigma / 2).
void SPINROT(const std::array<double, 3>& axis, double alpha, double inversion, std::span<cplx, 4> U);
// The block of l of every slice of the l-blocked spin set Y (ld x 2 x nspc)
// from X: R^T X conj(R) with R = D (x) U; with nspc = 1 each spin-diagonal
// block is rotated by D alone (the spin blocks that a spin rotation would
// mix in are not stored).
void VIZ_ROTLBLK(std::span<cplx> Y, std::span<const cplx> X, int l, std::span<const cplx> D,
                 std::span<const cplx, 4> U, int ld, int nspin, int nspc);

}  // namespace nalbora::readers
