#pragma once
// The weights with which the states of the lattice Green function enter the
// densities of the post pass: at every frequency slot of a k-point, the
// occupation weight w and the Fermi-level weight v of each state, by
// scheme.  Summed over the slots and completed by their Hermitian parts
// (hence the halves), they give the band pass's tetrahedron weights back
// when the self-energy vanishes.

#include "dmft/lattice_pass.h"

namespace dmft {

struct StateWeights {
    cplx occupation;  // w
    cplx fermi;       // v
};

// The weights of band-spin state e of point k at slot iw after the k-sum of
// the last iteration.
StateWeights post_pass_weights(const PassContext& c, int e, int k, int iw);

}  // namespace dmft
