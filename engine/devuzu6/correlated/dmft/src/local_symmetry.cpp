/*
 * Symmetrises a local matrix over the space group by handing it to VUR_BLKACC1 in the form that
 * routine is given here. Without spin-flip blocks the spin rotations are replaced by unit
 * matrices; with them the flip blocks lose their factor phi before the call and regain it after.
 */
#include "dmft_pass/local_symmetry.h"

#include "harmonics/lblock.h"

#include <cstddef>
#include <vector>

namespace devuzu6 {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;

bool correlated(const numkernels::LocalMatrixShape& s, int atom, int l) {
    // A shell beyond the end of the atom's list counts as uncorrelated, so l may run up to the
    // sort's lmax without reading past the list.
    if (s.icorat[static_cast<std::size_t>(atom - 1)] == 0) return false;
    const auto& shells = s.icorsh[static_cast<std::size_t>(atom - 1)];
    return l < static_cast<int>(shells.size()) && shells[static_cast<std::size_t>(l)] != 0;
}

// Scales the spin-flip blocks of the correlated shells by 1/phi (unfold) or
// phi (fold).
void scale_flip_blocks(const numkernels::LocalMatrixShape& s, std::span<std::complex<double>> a, bool unfold) {
    if (s.norbs != 2) return;
    for (int atom = 1; atom <= s.natom; ++atom) {
        const int lmax = s.sort_lmax[static_cast<std::size_t>(s.atom_sort[static_cast<std::size_t>(atom - 1)] - 1)];
        for (int l = 0; l <= lmax; ++l) {
            if (!correlated(s, atom, l)) continue;
            for (int spin = 1; spin <= s.nspin; ++spin) {
                // The sign depends on the spin: a spin 2 element of 3 unfolds to 3 / -1.4142 =
                // -2.1213 and folds back to 3.
                const double phi = spin == 1 ? kSqrt2 : -kSqrt2;
                const double f = unfold ? 1.0 / phi : phi;
                const int n = 2 * l + 1, off = harmonics::lblock_offset(l);
                for (int e = off; e < off + n * n; ++e) a[s.index(e, atom, spin, 2)] *= f;
            }
        }
    }
}

}  // namespace

void VUR_LOCSYM(const harmonics::RotationData& rot, const numkernels::SpaceGroup& group,
                const numkernels::LocalMatrixShape& shape, std::span<std::complex<double>> a,
                std::span<std::complex<double>> w, double factor, const std::function<void()>& check_abort) {
    if (shape.norbs != 2) {
        // Works on a copy, so the caller's group keeps its spin rotations. Elements 0 and 3 of
        // each 2x2 matrix are its diagonal.
        numkernels::SpaceGroup spinless = group;
        for (int g = 0; g < group.NGRP; ++g)
            for (int k = 0; k < 4; ++k)
                spinless.USPINGRP[static_cast<std::size_t>(4 * g + k)] = k == 0 || k == 3 ? 1.0 : 0.0;
        numkernels::VUR_BLKACC1(rot, spinless, shape, a, w, factor, check_abort);
        return;
    }
    // Only the correlated blocks are unfolded and folded, so every other
    // block keeps its value to the last bit.
    scale_flip_blocks(shape, a, true);
    numkernels::VUR_BLKACC1(rot, group, shape, a, w, factor, check_abort);
    scale_flip_blocks(shape, a, false);
}

}  // namespace devuzu6
