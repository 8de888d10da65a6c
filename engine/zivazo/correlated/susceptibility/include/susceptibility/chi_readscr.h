#pragma once
// CHI_READSCR: the partial occupancies dhub of the correlated shells again,
// as the k-sum of the band solutions the band step stored per irreducible
// k-point, weighted by the band integration weights, and then averaged over
// the space group.  The coefficients are read into the reader's own
// buffers; the band pass's arrays are neither changed nor freed.
//
// dhub(e, atom, s, o) has the shape of the engine's local matrices: element
// e = slot(l, m1, m2) - 1 of the l-blocked matrix, kind o = 1 the spin
// block (s, s), o = 2 the block (s, nspin + 1 - s).  Per band row B with
// weight x (|x| > 1e-8) and spin block (u, v) of its spin:
//   dhub(slot(l, m1, m2)) += x (X' ob1 X* - Y' ob3 X* - X' ob2 Y* + Y' ot Y*)
// for the LMTO methods, X = heads(lm(l, m1), u), X' = heads(lm(l, m2), v),
// Y, Y' the tails likewise, and x X' X* for tight binding.

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_sums.h"

#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "numkernels/symmetrise.h"

#include <functional>
#include <span>

namespace susceptibility {

// One k-point's stored band solutions in the layouts of vecb (heads, basis
// lm range) and vect (tails, wave-function lm range; LMTO methods only):
// (lm, atom, kappa, spin, B).
struct BandSolution {
    std::vector<cplx> heads, tails;
};

struct ReadscrInput {
    int nk = 0;                             // irreducible k-points of the panel
    std::span<const double> wgtkpt;         // WGTKPT(B, k), B fastest
    std::function<void(int k, BandSolution&)> read;  // the band step's record of k
    const ChiBasis* basis = nullptr;
    const harmonics::RotationData* rotations = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
    numkernels::LocalMatrixShape shape;
    std::function<void()> check_abort = [] {};
};

void CHI_READSCR(std::span<cplx> dhub, const ChiArrays& arrays, const ChiChannels& channels, const ReadscrInput& in);

}  // namespace susceptibility
