#pragma once
// The symmetrisation of the DMFT pass's local-matrix sets over the space
// group, on the shared space-group average.  The sets keep the spin-flip
// blocks (kind 2) times +sqrt 2 (row spin 1) and -sqrt 2 (row spin 2); they
// are averaged as true spin blocks and stored back with the factors.
// Without spin-orbit coupling spin is no part of the rotations: the group's
// spin rotations are left out, so each spin block is averaged on its own.

#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "numkernels/symmetrise.h"

#include <complex>
#include <functional>
#include <span>

namespace devuzu6 {

// VUR_LOCSYM: the correlated blocks of `a` become factor / Nop times the sum
// of their rotated images; `w` (the same size) is work space.  The other
// blocks keep their values.  check_abort is polled once.
void VUR_LOCSYM(const harmonics::RotationData& rot, const numkernels::SpaceGroup& group,
                const numkernels::LocalMatrixShape& shape, std::span<std::complex<double>> a,
                std::span<std::complex<double>> w, double factor, const std::function<void()>& check_abort);

}  // namespace devuzu6
