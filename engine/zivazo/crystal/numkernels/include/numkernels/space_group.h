#pragma once
// The space group of the crystal: every pair of a rotation from the current
// point-group rotation table and a translation that maps the atoms onto
// atoms of the same class, with the atom permutation and lattice shift of
// each element, the spin data of spin-orbit runs and the multiplication table.
//
// Element g (numbered from 1) with table entry h = IRGRP(g) and translation
// t = TAUGRP(g) maps a position x to M(x - t), M being kernels::LIB_ROTVEC in
// mode 1 with the l = 1 block of U(h); for every atom K
//   M(TAU(K) - t) = TAU(IPATOM(K, g)) + RDC(K, g).

#include <array>
#include <complex>
#include <span>
#include <vector>

#include "harmonics/rotation_data.h"

namespace numkernels {

using cplx = std::complex<double>;

struct SpaceGroup {
    int NGRP = 0;
    int natom = 0;
    double tol = 1e-5;
    std::array<double, 9> lattice{};   // a1, a2, a3 (Cartesian) as columns
    std::vector<int> IRGRP;            // (NGRP): table entry h of each element
    std::vector<double> TAUGRP;        // (3, NGRP)
    std::vector<int> IPATOM;           // (NATOM, NGRP), atoms from 1
    std::vector<double> RDC;           // (3, NATOM, NGRP)
    std::vector<cplx> SPHASE;          // (2, NGRP)
    std::vector<cplx> USPINGRP;        // (2, 2, NGRP), by columns
    std::vector<int> MULTAB;           // (NGRP, NGRP), filled by MAKEGRP_AUX

    // 1-based accessors.
    int irgrp(int g) const { return IRGRP[static_cast<std::size_t>(g - 1)]; }
    int ipatom(int atom, int g) const { return IPATOM[static_cast<std::size_t>((atom - 1) + natom * (g - 1))]; }
    std::array<double, 3> taugrp(int g) const {
        const auto o = static_cast<std::size_t>(3 * (g - 1));
        return {TAUGRP[o], TAUGRP[o + 1], TAUGRP[o + 2]};
    }
    std::array<double, 3> rdc(int atom, int g) const {
        const auto o = static_cast<std::size_t>(3 * ((atom - 1) + natom * (g - 1)));
        return {RDC[o], RDC[o + 1], RDC[o + 2]};
    }
    cplx sphase(int s, int g) const { return SPHASE[static_cast<std::size_t>((s - 1) + 2 * (g - 1))]; }
    cplx uspingrp(int s1, int s2, int g) const {
        return USPINGRP[static_cast<std::size_t>((s1 - 1) + 2 * (s2 - 1) + 4 * (g - 1))];
    }
    int multab(int j, int i) const { return MULTAB[static_cast<std::size_t>((j - 1) + NGRP * (i - 1))]; }
};

// GRP_FINDPOS: the first i in 1..n whose reduced position pos(:, i) matches
// (x, y, z) in each coordinate (|d| <= tol or ||d| - 1| <= tol); iout = i when
// ival(i) equals ival(kref), else 0 (and the search ends); 0 when none.
void GRP_FINDPOS(double x, double y, double z, std::span<const double> pos, int& iout, int n,
                 std::span<const int> ival, int kref, double tol);

// GROUPS.  a: lattice vectors as columns; tau: 3 per atom, shifted during the
// call and restored; is: class of each atom; norbs 1 or 2 (2 admits only
// rotations whose spin rotation keeps every sort's axmag and axext, three
// per sort, and records the spin phases).  Fills `group` (MULTAB emptied) and
// sets rot.NROT to the number of elements; failures stop the run.
void GROUPS(harmonics::RotationData& rot, SpaceGroup& group, std::span<const double, 9> a, std::span<double> tau,
            std::span<const int> is, int natom, int nsort, int norbs, std::span<const double> axmag,
            std::span<const double> axext, double tol);

// MAKEGRP_AUX: MULTAB(j, i) = k for the element k that is the product of the
// whole elements j and i, rotation and translation (the operations
// y -> R y + t, R the inverse of M, compose as O_k = O_j O_i, translations
// compared modulo lattice vectors); 0 if none.
void MAKEGRP_AUX(const harmonics::RotationData& rot, SpaceGroup& group);

}  // namespace numkernels
