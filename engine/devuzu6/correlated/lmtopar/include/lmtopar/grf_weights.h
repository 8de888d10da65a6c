#pragma once
// VUR_GETLMT: the orbital weights of the bands of one k-point in the
// Green-function task of the LMTO loop, in place of the tight-binding
// projections (VUR_GRFOUT) and in their record layout, so that the point's
// local spectral matrices are summed the same way.  The weight of band n on
// the pair (m1, m2) of shell l of an atom is the sphere integral of the
// band's left and right functions in that sphere,
//   sum over tails k1, k2 of [L head - L tail](m1, k1) SPH(k1, k2) [X head - X tail](m2, k2),
// the heads only where the orbital of that tail is in the basis, the tails
// the structure-constant expansion of the vectors (as in VUR_GRFEIG).

#include "dmft_pass/grf_pass.h"
#include "dmft_pass/pass_layout.h"
#include "lmtopar/sigma_matrices.h"

#include <functional>
#include <span>

namespace engine {
class MemoryBook;
}

namespace devuzu6 {

// L and X: the left and right vectors of the pencil (M x M, column n the
// pole n = nspin (i - 1) + s); `sphere` the sphere integrals of the
// augmented functions (head-head, tail-head, head-tail, tail-tail).
// Moments above 3 get zero records; the records are booked on `memory`.
// With norbs 2 block j weighs the spin-j components of both vectors with
// the sphere integrals of spin j; when the projections ask for their
// spin-flip blocks, `flips` also receives those of the left vectors' spin-j
// and the right vectors' spin-(3 - j) components, with the sphere integrals
// between the two spins' functions, in the layout of the records.
void VUR_GETLMT(const PassLayout& layout, const PassSettings& p, std::span<const cplx> L, std::span<const cplx> X,
                const StructureConstants& sscon, const OverlapTable& sphere, GrfProjections& proj, engine::MemoryBook* memory,
                const std::function<void()>& check_abort);

}  // namespace devuzu6
