#pragma once
// The working arrays of one perturbation pair (MY, IPTB) in the steps of
// the response loop.

#include "hubfile/hub_state.h"
#include "lrt_scf/first_order.h"

namespace lrt_chi {

// The arrays of one pair a step of the response loop works on: the
// first-order density and potential (SphereDensity1, InterstitialDensity1,
// SpherePotential1, InterstitialPotential1), the step-function product of
// the interstitial potential, and the first-order occupation and potential
// matrices of the correlated shells.
// dd and dv have the shape of the ground-state occupation matrices when
// the run has Hubbard data, and are empty otherwise.
struct ResponsePair {
    lrt_scf::FirstOrderFields f;
    density::PlaneWaveField dvstp;
    zivazo::hub::LocalSet dd, dv;

    // What the density, potential and step-product arrays hold.
    std::size_t bytes() const { return f.bytes() + sizeof(lrt_scf::cplx) * dvstp.size(); }
};

}  // namespace lrt_chi
