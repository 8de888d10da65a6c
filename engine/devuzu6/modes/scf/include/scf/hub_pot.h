#pragma once
// The correlated shells' steps of the older loops: the Hubbard potential of
// the tight-binding loop's HubPOT step with its correction of the
// real-space Hamiltonian (HUBPOT_AUX), and the listings of the local
// matrices and the result copy of HUBFILE that both loops write.  The
// potential itself is the newer engine's LDA+U on the run's tables
// (band_pass_hub); the listings are the older dialect's.

#include "bandmode/zivazo_mode.h"
#include "runcontrol/run_state.h"
#include "setup/older_setup.h"
#include "tbbands/hopping_source.h"

#include <initializer_list>

namespace devuzu6 {

// HUBPOT_AUX: PMAT made anew; for lda+c and lda+u its on-site blocks of
// equal l hold VHUB - VDBC + VCNS of every orbital shell in the model's
// basis (each block indexed by its row spin, the spin-flip block of
// spin-orbit runs as it is, unscaled); every other element is zero.  Other
// schemes leave PMAT as it is.
void HUBPOT_AUX(const zivazo::hub::HubState& hub, TbModel& model);

// HUB_PUTSIG of each code on the run's output unit, after the matrices the
// newer steps changed (dhub, vhub, vdbc) came back into the older state.
void print_local_matrices(zivazo::RunState& run, const bandmode::BandModeRun& d, OlderInputData& input,
                          std::initializer_list<int> codes);

// The HubPOT step: HUB_HUBPOT, HUBPOT_AUX into the model's PMAT, then
// HUB_PUTSIG of vhub, vdbc and vcns.
void hub_pot_step(zivazo::RunState& run, bandmode::BandModeRun& d, OlderInputData& input, TbModel& model);

// The occupation listing and the result copy: HUB_PUTSIG of dhub, then
// HUB_UPDATEHUB in mode 2.
void report_correlated_shells(zivazo::RunState& run, const bandmode::BandModeRun& d, OlderInputData& input);

}  // namespace devuzu6
