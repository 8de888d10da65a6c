#pragma once
// The static correlated schemes of the older HUBFILE (lda+c, lda+u) in the
// terms of the newer engine's LDA+U, which both older loops run: the
// Hubbard and double-counting potentials, the band pass's one-centre
// correction, the occupation matrices of the band sums, their mixing and
// the Hubbard energy.  What the older reader left is handed over once, at
// the end of ReadHUB; the matrices those steps change come back for the
// older dialect's listings and its result file.

#include "hubfile/hub_state.h"
#include "hubinput/older_hub_state.h"

#include <initializer_list>

namespace devuzu6 {

// lda+c and lda+u: the schemes whose correlated shells the band pass
// carries without a DMFT step.
bool older_static_scheme(int scheme);

// The newer engine's correlated-shell tables and local matrices from the
// older reader's state, for a static scheme: every correlated shell (atom
// with coratom 1, nprinc not 0) with its Slater integrals, the Hartree-Fock
// solver ("matfock"), double counting, its constant, splitting and axis,
// and the eight local matrices as read.  `older_in` and `in` hold the
// run's counts and sorts, for each dialect's reader.  With spin-orbit
// coupling (norbs 2) the spin-flip blocks go over unscaled: the older sets
// store them times +sqrt 2 (slot 1, up-down) and -sqrt 2 (slot 2, down-up),
// the newer tables as they are.
void band_pass_hub(const hub::OlderHubInputs& older_in, const hub::OlderHubState& older, const zivazo::hub::HubRunInputs& in,
                   zivazo::hub::HubState& hub);

// The local matrices of the given codes (1 dhub, 2 vhub, 3 vdbc, ... 8
// bmas) copied back into the older state, the spin-flip blocks scaled back.
void take_local_matrices(const zivazo::hub::HubState& hub, std::initializer_list<int> codes, hub::OlderHubState& older);

}  // namespace devuzu6
