#pragma once
// The energy at which the radial solution of a sort reaches a prescribed
// phase: a safeguarded one-dimensional root search on the phase function
// Phi(E) (node count + 1/2 - arctan(D)/pi), which grows with the energy.

#include <functional>

namespace numkernels {

// phase(E, phi, dphi): Phi(E) and dPhi/dE > 0 (the radial solver for the
// sort, orbital moment and spin the caller has chosen).
using PhaseFunction = std::function<void(double e, double& phi, double& dphi)>;

// Starts at estart and searches Phi(E) = phtarg with Newton steps (at most
// 0.5 Ry until the root is bracketed) and then quadratic steps inside the
// bracket.  eout: estart when the first evaluation already meets the target
// within 1e-10, otherwise the energy where the search stopped.  Returns false
// when 100 evaluations did not settle the search; it has then written
// " THE EXCEEDING OF ITMAX IN ENSEARCH" and " DELTA_ENY=" with the last
// bracket width, and eout is the latest estimate.
[[nodiscard]] bool ENSEARCH(double estart, double phtarg, double& eout, const PhaseFunction& phase);

}  // namespace numkernels
