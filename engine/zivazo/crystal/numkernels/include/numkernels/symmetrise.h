#pragma once
// Symmetrisation of the local matrices of the correlated shells over the
// space group: each shell's matrix is replaced by the average over the group
// elements of the rotated matrices of the shell's image atoms, times a factor.

#include <complex>
#include <functional>
#include <span>
#include <vector>

#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"

namespace numkernels {

// The engine-wide shape of a local-matrix set A(nlmbg, natd, nspd, norbs) of
// all atoms (atoms, spins, kinds and sorts from 1): for atom a the slice
// A(:, a, :, :) is a spin-resolved l-blocked set, kind 1 the spin block
// (s, s), kind 2 the block (s, nspin + 1 - s).
struct LocalMatrixShape {
    int nlmbg = 0, natd = 0, nspd = 0;
    int natom = 0, nspin = 1, norbs = 1;
    std::vector<int> atom_sort;               // IS(atom)
    std::vector<int> sort_lmax;               // LMXSRT(sort)
    std::vector<int> icorat;                  // ICORAT(atom): nonzero for an atom with correlated shells
    std::vector<std::vector<int>> icorsh;     // ICORSH(l, atom) as icorsh[atom - 1][l]

    std::size_t index(int e, int atom, int spin, int kind) const {
        return static_cast<std::size_t>(e) +
               static_cast<std::size_t>(nlmbg) *
                   static_cast<std::size_t>((atom - 1) + natd * ((spin - 1) + nspd * (kind - 1)));
    }
    std::size_t size() const {
        return static_cast<std::size_t>(nlmbg) * static_cast<std::size_t>(natd) * static_cast<std::size_t>(nspd) *
               static_cast<std::size_t>(norbs);
    }
};

// VUR_BLKACC1: A(a) <- wgt / NGRP * sum_g W_g A(IPATOM(a, g)) W_g^+ on every
// correlated shell, W_g = D_g (x) U_g with D_g the Wigner block of table entry
// IRGRP(g) and U_g = USPINGRP(g).  wrk (distinct from a, same size) receives
// the unscaled sums of the correlated shells and zeros in the other blocks up
// to each sort's LMXSRT.  Other blocks of A keep their values.  check_abort
// is polled once.  A group without elements stops the run.
void VUR_BLKACC1(const harmonics::RotationData& rot, const SpaceGroup& group, const LocalMatrixShape& shape,
                 std::span<cplx> a, std::span<cplx> wrk, double wgt, const std::function<void()>& check_abort);

// VUR_BLKACC2: the same with conj(W_g) A W_g^T.
void VUR_BLKACC2(const harmonics::RotationData& rot, const SpaceGroup& group, const LocalMatrixShape& shape,
                 std::span<cplx> a, std::span<cplx> wrk, double wgt, const std::function<void()>& check_abort);

}  // namespace numkernels
