#pragma once
// The Hubbard and double-counting potentials of the correlated shells and
// the Hubbard terms of the total energy, for the lda+u and lda+c schemes
// (other schemes leave everything untouched).  The local matrices are those
// the correlated-electron input file left in the run's state: l-blocked
// elements e = (m1, m2), atoms from 1, spin s, block 1 spin-diagonal and
// block 2 spin-flip.

#include "engine/memory_book.h"
#include "harmonics/gaunt.h"
#include "hubfile/hub_state.h"

#include <functional>

namespace potential {

// HUB_HUBPOT.  A matrix of a correlated shell that is not Hermitian beyond
// 1e-5 is reported and the run goes on (the band problem takes the
// Hermitian part of its matrices).  The Gaunt table must cover LMAXB.
void HUB_HUBPOT(zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& run, const harmonics::GauntTable& gaunt,
                engine::MemoryBook* book = nullptr, const std::function<void()>& check_abort = {});

// FRC_HUBRENER: the energy the correlated shells add to the total energy.
// An energy that is not a number stops the run.
// A shell whose double counting has no energy form (codes of 20 and more)
// is left out of the interaction energy with a message; the other shells
// keep theirs.  The energies are listed in the G14.7 form, or in E14.7
// with `exponent_form` (the older engine's listing).
double FRC_HUBRENER(const zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& run,
                    const harmonics::GauntTable& gaunt, engine::MemoryBook* book = nullptr, bool exponent_form = false);

}  // namespace potential
