/*
 * Carries the Hubbard potential of the correlated shells into the tight-binding model and onto the
 * listing. hub_pot_step computes the local matrices, HUBPOT_AUX puts their sum into model.pmat,
 * and print_local_matrices copies them to the older tables before formatting them.
 */
#include "scf/hub_pot.h"

#include "harmonics/lblock.h"
#include "hubinput/older_hubfile.h"
#include "potential/lda_u.h"
#include "runcontrol/step_gate.h"
#include "setup/band_pass_hub.h"

namespace devuzu6 {

void HUBPOT_AUX(const zivazo::hub::HubState& hub, TbModel& model) {
    if (!older_static_scheme(hub.ctrl.scheme)) return;
    const hopping::HoppingArrays& t = model.tables;
    const tbmodel::ModelBasis& b = model.basis;
    // Zeroed before the matrices are checked, so a static scheme without them gets a zero
    // correction of the right size and no leftover of an earlier call. For other schemes pmat is
    // not touched.
    model.pmat.assign(t.hoppings.size(), cplx{});
    const auto& V = hub.mats.local[zivazo::hub::VHUB];
    const auto& Vdc = hub.mats.local[zivazo::hub::VDBC];
    const auto& Vc = hub.mats.local[zivazo::hub::VCNS];
    if (V.empty() || Vdc.empty() || Vc.empty()) return;
    for (int s = 1; s <= t.nspin; ++s)
        for (int a = 1; a <= b.natom; ++a)
            for (int l = 0; l <= b.lmax[static_cast<std::size_t>(a - 1)]; ++l) {
                if (!b.in_basis(l, a) || harmonics::lblock_offset(l + 1) > V.nlm()) continue;
                for (int m = -l; m <= l; ++m)
                    for (int mp = -l; mp <= l; ++mp) {
                        const int e = harmonics::lblock_index(l, m, mp);
                        // Pair 0 is the on-site block. Orbitals count from 1 as l*l + l + m + 1,
                        // so l = 1 takes 2 to 4.
                        model.pmat[t.at(l * l + l + m + 1, l * l + l + mp + 1, a, 0, s, 1)] = V(e, a, s, 1) - Vdc(e, a, s, 1) + Vc(e, a, s, 1);
                    }
            }
}

void print_local_matrices(zivazo::RunState& run, const bandmode::BandModeRun& d, OlderInputData& input,
                          std::initializer_list<int> codes) {
    if (older_static_scheme(d.hub.ctrl.scheme)) take_local_matrices(d.hub, {1, 2, 3}, input.hub);
    for (int code : codes)
        for (const std::string& line : hub::HUB_PUTSIG(code, input.hub_in, input.hub)) zivazo::print_line(run, line);
}

void hub_pot_step(zivazo::RunState& run, bandmode::BandModeRun& d, OlderInputData& input, TbModel& model) {
    potential::HUB_HUBPOT(d.hub, d.hub_in, d.gaunt.GAUNT, &run.files.memory, [&run] { zivazo::CHECK_ABORT(run); });
    // An abort request is honoured here, before the model is changed.
    zivazo::CHECK_ABORT(run);
    HUBPOT_AUX(d.hub, model);
    print_local_matrices(run, d, input, {2, 3, 4});
}

void report_correlated_shells(zivazo::RunState& run, const bandmode::BandModeRun& d, OlderInputData& input) {
    print_local_matrices(run, d, input, {1});
    hub::HUB_UPDATEHUB(2, input.hub_in, input.hub);
}

}  // namespace devuzu6
