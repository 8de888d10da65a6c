#pragma once
// The band-term source of a dynmat run's phonon band pass on the pair work
// of the pass: per k-point pair the second-order site terms (component 1 of
// the second-order expectation values, PHN_D2SITE), per perturbation the
// sphere terms (component 2, PHN_D2SPH) from the pair's first-order
// coefficient tables of every displacement (PHN_D1ALL) and the radial
// records of the perturbation's first-order potential.  The interstitial
// terms (component 3), the band sums' weights and the Taylor second pass
// are not given here: their entries stay empty.

#include "phononmode/phonon_pass_binding.h"

#include "phonon_ptb/dynamical_band_terms.h"
#include "phonons/second_order_sites.h"

#include <memory>

namespace phononmode {

// The source reads `w` (bound with mode 4) as the pass leaves it at each
// step; `w` must outlive the pass.
phonon_ptb::BandTermSource dynmat_band_source(const std::shared_ptr<PhononPairWork>& w);

}  // namespace phononmode
