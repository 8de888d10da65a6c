#pragma once
// The structure constants of one k-point pair of the phonon band pass: the
// Bloch-summed constants and their energy derivatives at the pair's point k
// and at its partner k+q.  The sums are made at the two irreducible points
// behind the pair and carried to the actual points by the space-group
// elements of the q-mesh set-up, with the atom map, lattice shifts and
// rotation blocks that rotate the band coefficients (image_operation), so
// constants and coefficients describe the same points.
//
// Carrying by element g, with k0 the irreducible point the sums were made at
// and T_a the lattice shift of atom a under g:
//   new(l'm', b; lm, a) = exp(2 pi i k0.(T_b - T_a))
//       sum_{m1, m2} D_l'(m', m1) old(l'm1, b'; lm2, a') conj(D_l(m, m2)),
// a' and b' the images of a and b.

#include "lrt_kernel/band_coefficients.h"
#include "potpar/structure_constants.h"

#include <functional>
#include <vector>

namespace phonons {

// Rows l' <= lmaxt(b) + 1 of SK and l' <= min(lmaxb(b) + dot_beyond,
// lmaxt(b) + 1) of SKDOT, columns l <= lmaxb(a), for the first nkap tail
// energies, are set; every other element of `out` is zero.  `out` takes the
// shape of `old`.
void carry_structure_constants(const lrt_kernel::ImageOperation& op, const lrt_kernel::Vec3& k0,
                               const std::vector<int>& lmaxb, const std::vector<int>& lmaxt, int nkap,
                               const potpar::StructureConstants& old, potpar::StructureConstants& out,
                               int dot_beyond = 1);

// The pair's place in the q-mesh set-up and the data it needs.
struct StructurePairInputs {
    int mode = 1;          // MODE: 2 reuses the first iteration's constants
    int nkap = 0;          // tail energies of the panel
    int element = 1;       // g = ITEM(1, IQSTAR), from 1
    int partner = 0;       // K1 = KQIRR(IK, g), the irreducible point behind k+q
    int partner_element = 1;  // g' = KQOP(IK, g)
    lrt_kernel::Vec3 k{};     // KPTIRR(IK, IPAN), lattice units
    lrt_kernel::Vec3 kq{};    // KPTIRR(K1, IPAN)
    std::vector<int> lmaxb, lmaxt;  // by atom
    // The SKDOT rows beyond lmaxb that the sums hold and the pair carries:
    // 2 where the second-order site terms take the second gradients of the
    // energy derivatives up to the basis l.
    int dot_beyond = 1;
    // The constants at irreducible point kp of the panel (the CONFILE sums
    // expanded by potpar::STRSUM_K in its phonon row ranges).
    std::function<void(int kp, potpar::StructureConstants& s)> sums;
};

// The four arrays of a pair: SKK/SDKK (`at_k`) and SKKQ/SDKKQ (`at_kq`).
struct PairStructureConstants {
    potpar::StructureConstants at_k, at_kq;
};

// PHN_STRKQ for the pair of irreducible point ik.  MODE 2 or no tail energy
// leaves `out` as it is.  Every call for one pair leaves the same values.
void PHN_STRKQ(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations, int ik,
               const StructurePairInputs& in, PairStructureConstants& out);

}  // namespace phonons
