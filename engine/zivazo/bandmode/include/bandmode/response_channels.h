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
#include "lrt_setup/delrad.h"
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

    std::vector<std::vector<double>> energies() const;
};

// The channels of `sort`, panel `ipan` and `spin` (all 0-based).  Stops
// when the arrays do not hold that sort, panel or spin.
ResponseChannels response_channels(const potpar::OrbitalSetup& setup, const potpar::SphericalPotentialInput& potential,
                                   const potpar::ParameterArrays& arrays, int sort, int ipan, int spin);

}  // namespace bandmode
