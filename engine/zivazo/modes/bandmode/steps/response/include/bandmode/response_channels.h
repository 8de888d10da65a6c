#pragma once
// The channel data of one sort, panel and spin as the response set-up
// reads them, taken from the parameter stage's arrays: the sphere's
// radial problem, per envelope index the channel energies, logarithmic
// derivatives and tail energy, the phi/phidot coefficients of the head and
// tail functions, the phi/phidot overlaps between envelope indices, the
// tail factor of each l and the one-centre overlaps of the head and tail
// functions with those factors.  The spans point into the stage's input,
// which must outlive the result.

#include "lrt_setup/envelope_changes.h"
#include "lrt_setup/radial_matrix.h"
#include "lrt_setup/response_arrays.h"
#include "lrt_setup/delrad.h"
#include "lrt_kernel/sphere_density.h"
#include "potpar/parameter_arrays.h"

#include <vector>

namespace bandmode {

struct ResponseChannels {
    int lmaxt = 0, lmaxb = -1;
    lrt_setup::SphereRadial sphere;
    // Per envelope index k (0-based): energies, logarithmic derivatives
    // and tail energy; the shifts drae1 are left empty for LRT_SETHAN.
    std::vector<lrt_setup::EnvelopeIndex> kaps;
    std::vector<lrt_setup::ChannelCoefficients> coefficients;
    lrt_setup::ChannelOverlaps overlaps;
    // The tail factor F_l multiplying every tail function (l = 0..lmaxt).
    std::vector<double> tailfac;
    // in_basis[k][l]: the head of channel l at index k is a basis orbital.
    std::vector<std::vector<bool>> in_basis;
    // <H|H>, F<J|H>, F<H|J>, F^2<J|J> at (k, k', l), zero for head types
    // above lmaxb or outside the basis.
    lrt_setup::RadialOverlaps elements;
    // The correlated shells' projection of the same pairs: `elements` with
    // the projection on the whole radial functions (locpro phid), the
    // products of the phi coefficients with locpro phis.
    lrt_setup::RadialOverlaps projections;

    std::vector<std::vector<double>> energies() const;
};

// The channels of `sort`, panel `ipan` and `spin` (all 0-based).  Stops
// when the arrays do not hold that sort, panel or spin.
ResponseChannels response_channels(const potpar::OrbitalSetup& setup, const potpar::SphericalPotentialInput& potential,
                                   const potpar::ParameterArrays& arrays, int sort, int ipan, int spin);

// The correlated shells' projections of the parameter stage (its PRHH,
// PRJH, PRHJ, PRJJ) of sort, panel (0-based) and bra spin (0-based) in spin
// block `block` (1 the same spin, 2 the bra spin with the other as ket), in
// the layout of ResponseChannels::elements: the sphere integrals of the
// channel functions with locpro phid, the products of their phi
// coefficients with phis.
lrt_setup::RadialOverlaps pair_projections(const potpar::OrbitalSetup& setup, const potpar::ParameterArrays& arrays,
                                           int sort, int ipan, int spin, int block);

// The potential parameters of the augmentation functions of envelope index
// k (0-based), per l: F_B = -(bphi phi + bdot phidot) is minus the head
// function and F_T = tnorm (tphi phi + tdot phidot) the tail function with
// its tail factor, so bphi, bdot, tphi, tdot are the head and tail
// coefficients and tnorm the tail factor.  Their first-order changes are
// the coefficient changes of LRT_SETBES: the plain ones on the ket side
// (v = 0), the conjugated ones on the bra side (v = 1).
std::vector<lrt_kernel::ChannelParameters> channel_parameters(const ResponseChannels& channels,
                                                              const lrt_setup::EnvelopeChanges& changes, int k);

// One atom's first-order one-centre blocks and radial overlap changes of
// the slice (spin, spinor pair) put into the record arrays the band-pair
// matrices read (OCR_BB, OCR_TB, OCR_BT, OCR_TT and RMB_1..3, RMT_1; atom,
// spin and iorb from 1).  Blocks beyond the arrays' extents, or an atom,
// spin or envelope index they do not hold, stop naming the record.  The
// blocks of other atoms are kept: clear the arrays before the first atom.
void put_sphere_records(lrt_setup::ResponseArrays& records, int atom, int ispin, int iorb,
                        const lrt_setup::OneCentreBlocks& blocks, const lrt_setup::RadialOverlapChanges& radial);

}  // namespace bandmode
