#include "harmonics/ylm.h"

#include "kernels/specfun.h"

namespace harmonics {

// The shared kernel evaluates the real solid-harmonic polynomials of the raw
// vector and scales them by the cached normalisation, which is exactly
// r^l Y(l,m) in the engine's order; no trigonometric function is needed.
void LIB_YLM(double x, double y, double z, int lmax, std::span<cplx> ylm) {
    if (lmax < 0) return;
    kernels::LIB_YLMTAB(x, y, z, lmax, ylm);
}

}  // namespace harmonics
