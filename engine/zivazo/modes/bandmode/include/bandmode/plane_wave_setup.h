#pragma once
// The plane-wave method's view of the run for the band pass: the envelope
// channels of MakeHAN and MakeTEI in the layout of the plane-wave kernels,
// the index box of the plane-wave list, and the interstitial potential of
// the iteration (the potential times the interstitial step function,
// VTH_PW), as INTPAR, INTMAT, BND_TOSINT and BND_TOSEND read them.

#include "bandmode/zivazo_mode.h"
#include "density/representation.h"
#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"
#include "potpar/interstitial.h"

#include <vector>

namespace bandmode {

// The members point into each other: the object lives where it is bound.
struct PlaneWaveSetup {
    numkernels::EnvelopeSetup envelopes;
    numkernels::PlaneWaveBox box;
    potpar::InterstitialInput interstitial;
    std::vector<double> gplw;  // 3 per plane wave, units of 2 pi / PAR
    std::vector<int> kvec;     // Miller triples of the plane waves
    int nplw = -1;

    PlaneWaveSetup() = default;
    PlaneWaveSetup(const PlaneWaveSetup&) = delete;
    PlaneWaveSetup& operator=(const PlaneWaveSetup&) = delete;

    bool active() const { return nplw >= 0; }
    int nghan() const { return envelopes.count_hankel; }
    int ngtei() const { return envelopes.count_interstitial; }
};

// Binds the set-up to the run after MakeHAN and MakeTEI; without plane
// waves (any method but "plw") it stays inactive.  Channel counts beyond the
// plane-wave list stop the run: the envelope tables would read plane waves
// that are not there.
void bind_plane_wave_setup(const BandModeRun& d, PlaneWaveSetup& p);

// Points the interstitial matrices at the iteration's VTH_PW, which must
// cover every plane wave of the list for every spin and block.
void set_interstitial_potential(PlaneWaveSetup& p, const density::PotentialArrays& potential);

}  // namespace bandmode
