/*
 * Forms the correlated-shell potential, carries it into the tight-binding model's matrices and
 * prints the local matrices. hub_pot_step runs these in that order, since HUBPOT_AUX and the
 * printing read the hub state that HUB_HUBPOT was given to work on.
 */
#include "scf/hub_pot.h"

#include "bandmode/correlated_shells.h"
#include "hubinput/older_hubfile.h"
#include "potential/lda_u.h"
#include "runcontrol/step_gate.h"
#include "setup/band_pass_hub.h"

namespace devuzu6 {

void HUBPOT_AUX(const zivazo::hub::HubState& hub, TbModel& model) {
    bandmode::HUBPOT_AUX(hub, model.tables, model.basis, model.pmat);
}

void print_local_matrices(zivazo::RunState& run, const bandmode::BandModeRun& d, OlderInputData& input,
                          std::initializer_list<int> codes) {
    // For the older static schemes input.hub is refreshed from d.hub first, or the lines below
    // would show its earlier matrices.
    if (older_static_scheme(d.hub.ctrl.scheme)) take_local_matrices(d.hub, {1, 2, 3}, input.hub);
    for (int code : codes)
        for (const std::string& line : hub::HUB_PUTSIG(code, input.hub_in, input.hub)) zivazo::print_line(run, line);
}

void hub_pot_step(zivazo::RunState& run, bandmode::BandModeRun& d, OlderInputData& input, TbModel& model) {
    potential::HUB_HUBPOT(d.hub, d.hub_in, d.gaunt.GAUNT, &run.files.memory, [&run] { zivazo::CHECK_ABORT(run); });
    zivazo::CHECK_ABORT(run);
    HUBPOT_AUX(d.hub, model);
    print_local_matrices(run, d, input, {2, 3, 4});
}

void report_correlated_shells(zivazo::RunState& run, const bandmode::BandModeRun& d, OlderInputData& input) {
    print_local_matrices(run, d, input, {1});
    hub::HUB_UPDATEHUB(2, input.hub_in, input.hub);
}

}  // namespace devuzu6
