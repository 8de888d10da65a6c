#pragma once
// The parities of the LMTO states at the time-reversal invariant momenta
// (the TOPFILE scheme trims).  Space inversion carries the state psi at a
// TRIM k (-k = k + G) into a state at the same point: in the sphere of
// atom a, (I psi)(tau_a + x) = exp(2 pi i k.T_a) psi(tau_a' - x) with
// -tau_a = tau_a' + T_a, and the harmonics change as Y_lm(-x) = (-1)^l
// Y_lm(x); the head and tail coefficients of I psi at atom a are those of
// psi at its image a', times (-1)^l and the phase, and the envelopes follow
// them.  The parity is the expectation value <psi| I |psi> / <psi|psi>,
// both in the overlap of the link pass at q = 0 (the spheres, and with
// plane waves the interstitial): +-1 for a state of definite parity.

#include "bandmode/inversion_map.h"
#include "topology/lmto_topology.h"

#include <functional>
#include <vector>

namespace bandmode {

// The overlap of the link pass between the task's COEF2 (with the tails of
// the third block, rows) and COEF1 (columns), at q = 0.
using LinkOverlap = std::function<topology::LinkBandMatrix(const topology::TopologyTask&,
                                                          const topology::LmtoLinkCoefficients&,
                                                          const topology::LinkEnds&)>;

// The parity of every state (nspin (band - 1) + spin) of every band at each
// point of `kpoints` (units 2 pi / a), state fastest.  A point that is not
// a TRIM (2 k not a reciprocal-lattice vector), or a group without
// inversion, stops the run.
std::vector<topology::cplx> trim_parities(topology::TopologyTask& task, const topology::LmtoLinkModel& model,
                                          const std::vector<topology::Vec3>& kpoints, const InversionMap& inversion,
                                          const std::function<bool(const topology::Vec3&)>& lattice_vector,
                                          const LinkOverlap& overlap);

}  // namespace bandmode
