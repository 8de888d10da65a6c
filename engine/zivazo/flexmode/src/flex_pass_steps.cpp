/*
 * Supplies the step callbacks through which two drivers run a flex calculation: the file set-up
 * done by flex::SETCHI, and the tight-binding pass. The callbacks hold references to the run, the
 * flex run and the pass state, so all three must outlive the returned table. Results travel
 * between steps in the pass state: the set-up result, the band step, the mixer with its settings,
 * and the DMFT data. Steps with nothing behind them stop the run and name themselves.
 */
#include "flexmode/flex_pass_steps.h"

#include "bandmode/correlated_shells.h"
#include "bandmode/setup_structure_constants.h"
#include "runcontrol/step_gate.h"
#include "engine/run_stop.h"
#include "flex/flex_files.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"

#include <string>

namespace flexmode {

namespace {

[[noreturn]] void not_available(const std::string& what) {
    engine::TERMINATE(what + " of the flex mode's file set-up run is not available in this build.");
}

[[noreturn]] void step_not_available(const std::string& what) {
    engine::TERMINATE(what + " of the flex mode's tight-binding pass is not available in this build.");
}

}  // namespace

flex::SetchiResult set_chi(zivazo::RunState& run, const FlexRun& f) {
    const bandmode::BandModeRun& d = f.d;
    const int nqpnt = d.qpoints.nqpnt;
    // An empty k-point table counts as zero irreducible points, so NKP(1) is only asked for when
    // there is a mesh.
    const int nkirr = d.kmesh.XKP.empty() ? 0 : d.kmesh.NKP(1);
    flex::check_storage(f.task, nqpnt, nkirr, d.ini.nspin);
    flex::FileSetupSteps steps;
    steps.read_chi = [](flex::RecordKind, int) { not_available("CHI_READCHI"); };
    steps.write_chi = [](flex::RecordKind, int) { not_available("CHI_WRITECHI"); };
    steps.read_jey = [](const char*, int) { not_available("CHI_READJEY"); };
    steps.write_jey = [](const char*, int) { not_available("CHI_WRITEJEY"); };
    steps.spflams = [] { not_available("CHI_SPFLAMS"); };
    steps.delete_records = [](int) { not_available("The deletion of the record files"); };
    steps.write_ihi = [&f] { flex::CHI_WRITEIHI(f.ihi.path, f.ihi); };
    return flex::SETCHI(f.task, f.ihi, nqpnt, nkirr, run.files.SCRATCH_DIR,
                        zivazo::case_name(zivazo::trimmed(run.project)), steps);
}

bandmode::FtbFlexPassSteps ftb_pass_steps(zivazo::RunState& run, FlexRun& f, FlexPassState& state) {
    bandmode::FtbFlexPassSteps s;
    s.setchi = [&run, &f, &state] { state.setchi = set_chi(run, f); };
    s.setloc = [&f] {
        // Only the local task stops here; for every other task code the step does nothing and the
        // pass goes on.
        if (f.task.TASK_CODE == flex::TASK_LOCAL) step_not_available("The local sums (CHI_SETLOC)");
    };
    s.vecgen = [&run, &f] { bandmode::make_lattice_vectors(run, f.d); };
    s.hubpot = [&run, &f] { bandmode::tight_binding_hub_pot(run, f.d); };
    // The mixer's history is the scratch file of unit 22.
    state.mixing.ibroy = f.d.ini.ibroy;
    // The mixer settings are copied while the table is built, so a later change to the input
    // values does not reach mixden.
    state.mixing.nbroy = f.d.ini.nbroy;
    state.mixing.lbroy = f.d.ini.lbroy;
    state.mixing.admixb = f.d.ini.admixb;
    // Units count from 1 and the list from 0, so unit 22 is entry 21; a shorter list leaves
    // history_file as it was.
    if (f.d.files.scratch.size() >= 22) state.mixing.history_file = f.d.files.scratch[21];
    s.mixden = [&run, &state] {
        state.mixer.MIXDEN(1, 1, state.mixing, state.pairs, state.density, run.print_unit(),
                           [&run] { zivazo::CHECK_ABORT(run); });
    };
    s.ftbands = [&run, &f, &state] {
        // The band step is kept in the pass state, not in a local, because dmft later reads its
        // bands and structure.
        state.bands = std::make_unique<bandmode::FtbBandStep>(run, f.d);
        state.bands->run();
    };
    s.dmft = [&run, &f, &state] {
        // Needs ftbands to have run first: state.bands is dereferenced without a check.
        bandmode::tight_binding_dmft(run, f.d, state.bands->ftb, state.bands->structure, state.dmft);
    };
    s.ftbchi = [] { step_not_available("The susceptibility step (CHI_FTBCHI)"); };
    s.flex = [] { step_not_available("The FLEX step (FLX_FTBFLX)"); };
    return s;
}

}  // namespace flexmode
