/*
 * Thin wrappers that hand rotation arguments to the harmonics library with a fixed 1.0 as the
 * scale-like argument after the inversion factor.
 */
#include "readers/rotations.h"

#include "harmonics/local_rotation.h"
#include "harmonics/rotation_blocks.h"

namespace nalbora::readers {

void WIGROT(int l, const std::array<double, 3>& axis, double alpha, double inversion, std::span<cplx> D) {
    // The whole length of D goes along as its size, so the span should cover just the intended
    // storage.
    harmonics::LIB_LROTMAT(l, axis, alpha, inversion, 1.0, D, static_cast<int>(D.size()));
}

void SPINROT(const std::array<double, 3>& axis, double alpha, double inversion, std::span<cplx, 4> U) {
    harmonics::LIB_YROTMAT(axis, alpha, inversion, 1.0, U);
}

void VIZ_ROTLBLK(std::span<cplx> Y, std::span<const cplx> X, int l, std::span<const cplx> D,
                 std::span<const cplx, 4> U, int ld, int nspin, int nspc) {
    // With no blocks to rotate, Y keeps its contents.
    if (nspc < 1) return;
    harmonics::LIB_LBLKROT1(Y, X, l, D, U, ld, nspin, nspc);
}

}  // namespace nalbora::readers
