/*
 * Prepares a run and hands it to the tight-binding or the LMTO loop as a table of step functions.
 * BAND_SETUP_AND_LOOPS owns the OlderBandRun; SCF_SETUP fills it, and the choice by older_fulpot
 * comes after, since it reads the settings found there. The step closures hold references to that
 * run data, so the tables must not be used once its owner has returned.
 */
#include "scf/band_stream.h"

#include "bandmode/loop_steps.h"
#include "bandmode/setup_structure_constants.h"
#include "control/summary.h"
#include "hubfile/hub_state.h"
#include "engine/run_stop.h"
#include "input/older_inifile.h"
#include "runcontrol/step_gate.h"
#include "scf/ftb_band_run.h"
#include "setup/older_setup.h"
#include "structure/echo_str.h"

#include <memory>
#include <string>
#include <vector>

namespace devuzu6 {

namespace {

// Building the closure stops nothing: TERMINATE is called when the step itself runs, so a table
// can carry such a step for runs that do not reach it.
std::function<void()> not_available(std::string what) {
    return [what = std::move(what)] { engine::TERMINATE(what + " is not available in this build."); };
}

void fill_summary(zivazo::RunState& run, const zivazo::IniSettings& ini, const zivazo::StructureRecord& str) {
    SummarySettings s;
    s.par = ini.par;
    s.b_over_a = str.btoa;
    s.c_over_a = str.ctoa;
    for (const auto& sort : ini.sorts) s.sorts.push_back({sort.smts, sort.lmaxt, sort.lmaxb, sort.lmaxv, sort.name, sort.lrtv});
    s.lda = ini.lda;
    s.gga = ini.gga;
    s.norbs = ini.norbs;
    s.nspin = ini.nspin;
    s.lift = run.lift;
    set_summary(run, s);
}

}  // namespace

void SCF_SETUP(zivazo::RunState& run, OlderTables& tables, OlderBandRun& d, const bandmode::SetupSteps& steps) {
    BAND_INPUT_CHECKS(run, tables, d);
    std::vector<std::string> atom_sorts;
    // One name per atom, not per sort: atoms that share a sort repeat its name, and sort_of serves
    // as an index from 0.
    for (int a = 0; a < d.ini.natom; ++a) atom_sorts.push_back(d.ini.sorts[static_cast<std::size_t>(d.ini.sort_of(a))].name);
    zivazo::ECHO_STRFILE(d.str, atom_sorts, run.print_unit());
    fill_summary(run, d.ini, d.str);
    for (const auto& step : steps) {
        if (!zivazo::STEP_GATE(run, step.name)) continue;
        zivazo::timed_step(run, step.name, [&] {
            // A step without work still passes the gate and is timed under its name.
            if (step.work) step.work(run, d);
        });
    }
}

FtbLoopSteps ftb_loop_steps(zivazo::RunState& run, OlderBandRun& d) {
    FtbLoopSteps s;
    s.vecgen = [&run, &d] { bandmode::make_lattice_vectors(run, d); };
    // Without a correlated scheme the Hubbard step has nothing to do.
    const auto hub = not_available("The Hubbard step HubPOT of the tight-binding loop");
    s.hub_pot = [hub, &d](int) {
        if (d.hub.ctrl.scheme != zivazo::hub::SCHEME_LDA) hub();
    };
    // The three steps share one FtbBandState. Each closure holds a shared_ptr to it, so the state
    // outlives this function, and the optics and chi steps get the very object that was passed to
    // FTB_BNDRUN.
    auto bands = std::make_shared<FtbBandState>();
    s.bands = [&run, &d, bands] { FTB_BNDRUN(run, d, *bands, hopfile_model(d)); };
    s.optics = [&d, bands] { FTB_OPTRUN_STEP(d, *bands); };
    s.chi = [&d, bands] { FTB_CHIRUN_STEP(d, *bands); };
    // The DMFT step runs for the DMFT schemes only.
    const auto dmft = not_available("The tight-binding DMFT drivers FTB_GRFRUN, FTB_DMFRUN1 and FTB_DMFRUN2");
    s.dmft = [dmft, &d] {
        if (zivazo::hub::dmft_scheme(d.hub.ctrl.scheme)) dmft();
    };
    return s;
}

LmtLoopSteps lmt_loop_steps(zivazo::RunState& run, OlderBandRun& d) {
    // The steps up to the band pass are the newer engine's on the same run
    // data: structure constants, the local-matrix averages and the mixers'
    // start, the density read with its multipoles and first mixing, the full
    // potential, and the density's release.
    const bandmode::LmtLoopSteps newer = bandmode::band_loop_steps(run, d);
    LmtLoopSteps s;
    s.strmsh = newer.strmsh;
    s.scrcon = newer.scrcon;
    s.ldiagavg_setup = newer.ldiagavg_setup;
    s.read_density = newer.read_density;
    s.full_pot = newer.full_pot;
    s.release_density = newer.release_density;
    s.bands = not_available("The LMTO band pass LMT_BNDRUN");
    s.dmft = not_available("The LMTO DMFT drivers LMT_GRFRUN, LMT_DMFRUN1 and LMT_DMFRUN2");
    return s;
}

void BAND_SETUP_AND_LOOPS(zivazo::RunState& run, OlderTables& tables) {
    OlderBandRun d;
    SCF_SETUP(run, tables, d, older_setup_steps());
    switch (older_fulpot(d.ini)) {
        // The second argument, niter1, goes to either loop alike; 0 from older_fulpot selects the
        // tight-binding table, 1 and 2 the LMTO one.
        case 0: SCF_FTBLOOP(run, d.ini.niter1, ftb_loop_steps(run, d));
        case 1:
        case 2: SCF_LMTLOOP(run, d.ini.niter1, lmt_loop_steps(run, d));
        default: return;
    }
}

}  // namespace devuzu6
