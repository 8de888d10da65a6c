#pragma once
// The interstitial polarizability terms of the envelope tails: the plane
// waves of the basis orbitals beyond the Taylor sphere, at G on the bra
// side (conjugated) and at q + G on the ket side, combined with the
// panel's interstitial band sums in the orbital representation (the
// orbital-pair block B and the orbital plane-wave blocks A1, A2 inside the
// sphere) and added to the plane wave's interstitial record as products of
// plane-wave series:
//   U += A1_b (x) tail_q(o) + tail_0(o)* (x) A2_b + tail_0(o)* (x) sum_o' B(b, b') tail_q(o'),
// (x) the product of a left and a right series on the interstitial list.

#include "responsesums/scratch_records.h"

#include "lrt_setup/bloch_sums.h"

#include <array>
#include <span>

namespace responsesums {

struct TaylorPolarizabilityPass {
    int mode = 1;        // 5: nothing is done
    bool taylor = true;  // the Taylor key
    int nspin = 1, norbs = 1;
    // The envelopes (count_hankel the last plane wave of the expansions),
    // the box onto the interstitial list, nfour the last plane wave inside
    // the Taylor sphere, the positions and the panel's basis orbitals.
    const lrt_setup::TailSumInputs* tails = nullptr;
    std::array<double, 3> q{};  // units of 2 pi / a
};

// PLZ_INTPOL: record (iso - 1) nspin + j of `sums` holds B (nb x nb), then
// A1 and A2 (nb values per plane wave 0..min(NG, NGT)), by columns; it is
// added into drhoint(0..nplw, j, iso), spin fastest.  The caller loads and
// stores the plane wave's PLSFILE record around the call.
void PLZ_INTPOL(const TaylorPolarizabilityPass& in, ScratchRecords& sums, int nplw, std::span<cplx> drhoint);

}  // namespace responsesums
