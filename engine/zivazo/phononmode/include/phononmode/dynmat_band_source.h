#pragma once
// The band-term source of a dynmat run's phonon band pass on the pair work
// of the pass: per k-point pair the second-order site terms (component 1 of
// the second-order expectation values, PHN_D2SITE), per perturbation the
// sphere terms (component 2, PHN_D2SPH) from the pair's first-order
// coefficient tables of every displacement (PHN_D1ALL) and the radial
// records of the perturbation's first-order potential, and with plane
// waves the interstitial terms (component 3, PHN_PLWKQ and PHN_D2INT) from
// the ground-state interstitial potential and the perturbation's own
// first-order one; after the perturbation loop the band sums' inputs.  The
// Taylor second pass is not given here: its entries stay empty.

#include "phononmode/phonon_pass_binding.h"

#include "phonon_ptb/dynamical_band_terms.h"
#include "phonons/second_order_sites.h"

#include <memory>
#include <span>
#include <vector>

namespace phononmode {

// The source reads `w` (bound with mode 4) as the pass leaves it at each
// step; `w` must outlive the pass.  `task` the selected perturbations
// ((mu + 1) + 3 (atom - 1), > 0), `poles` the broadening of the WGTFILE's
// principal-value weights (Ry).  The band sums take their weights from the
// WGTFILE of the perturbations' sums and the kernel's first-order matrices
// for both perturbations of a pair.  `vint` the ground state's interstitial
// potential VINT (0..nplw, spin, spinor channel; read with plane waves
// only, and must outlive the pass).
phonon_ptb::BandTermSource dynmat_band_source(const std::shared_ptr<PhononPairWork>& w, std::vector<int> task,
                                              double poles, std::span<const cplx> vint = {});

}  // namespace phononmode
