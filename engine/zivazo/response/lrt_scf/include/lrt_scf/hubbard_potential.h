#pragma once
// LRT_HUBPOT: the linear response of the orbital potential of the lda+u and
// lda+c schemes, added to the first-order potential matrices of the
// correlated shells: the change of the Hubbard term driven by the
// first-order occupation matrices and of the double counting.  Matrices are
// l-blocked, atoms, spins and blocks from 1, block 2 the spin-flip part.

#include "engine/memory_book.h"
#include "harmonics/gaunt.h"
#include "hubfile/hub_state.h"

namespace lrt_scf {

// dd: first-order occupation matrices (DDHUB); dv: first-order potential
// matrices (DVHUB), added to.  Other schemes do nothing; a double-counting
// code of 40 or more stops with "Wrong double counting for this MODE".
void LRT_HUBPOT(const zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& run,
                const harmonics::GauntTable& gaunt, const zivazo::hub::LocalSet& dd, zivazo::hub::LocalSet& dv,
                engine::MemoryBook* book = nullptr);

}  // namespace lrt_scf
