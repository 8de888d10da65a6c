#include "scf/band_stream.h"

#include "bandmode/loop_steps.h"
#include "bandmode/setup_structure_constants.h"
#include "control/summary.h"
#include "engine/run_stop.h"
#include "older_dialect/older_inifile.h"
#include "runcontrol/step_gate.h"
#include "potential/lda_u.h"
#include "runcontrol/file_table.h"
#include "scf/density_matrix_mixer.h"
#include "scf/ftb_band_run.h"
#include "scf/ftb_energy.h"
#include "scf/ftb_print_density.h"
#include "scf/hub_pot.h"
#include "scf/lmt_chi_run.h"
#include "scf/lmt_grf_run_step.h"
#include "scf/lmt_opt_run.h"
#include "scf/lmt_task_files.h"
#include "setup/band_pass_hub.h"
#include "setup/older_setup.h"
#include "structure/echo_str.h"
#include "engine/setup_writes.h"

#include <memory>
#include <string>
#include <vector>

namespace devuzu6 {

namespace {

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
    for (int a = 0; a < d.ini.natom; ++a) atom_sorts.push_back(d.ini.sorts[static_cast<std::size_t>(d.ini.sort_of(a))].name);
    zivazo::ECHO_STRFILE(d.str, atom_sorts, run.print_unit());
    fill_summary(run, d.ini, d.str);
    for (const auto& step : steps) {
        if (!zivazo::STEP_GATE(run, step.name)) continue;
        zivazo::timed_step(run, step.name, [&] {
            if (step.work) step.work(run, d);
        });
    }
    // Every value of the settings files has passed its check: their
    // rewrites are written now, whatever the loops meet later.
    engine::commit_setup_writes();
}

FtbLoopSteps ftb_loop_steps(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input) {
    FtbLoopSteps s;
    s.vecgen = [&run, &d] { bandmode::make_lattice_vectors(run, d); };
    auto bands = std::make_shared<FtbBandState>();
    // The Hubbard potential of lda+c and lda+u corrects the model's
    // Hamiltonian before its bands are made.
    // The density matrix is mixed by the Broyden cycle of the run: its input
    // after the Hubbard potential, its output after the energy test; the
    // mixed on-site blocks are the occupations of the next iteration.
    auto mixer = std::make_shared<DensityMatrixMixer>(&run.files.memory);
    auto mixing = std::make_shared<MixdenSettings>();
    mixing->ibroy = d.ini.ibroy;
    mixing->nbroy = d.ini.nbroy;
    mixing->lbroy = d.ini.lbroy;
    mixing->admixb = d.ini.admixb;
    mixing->history_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr22");
    run.scratch.add(1, mixing->history_file);
    auto mix = [&run, &d, bands, mixer, mixing](int it, int mode) {
        if (!bands->density) return;
        mixer->MIXDEN(it, mode, *mixing, bands->density->pairs, bands->density->dm, run.print_unit(),
                      [&run] { zivazo::CHECK_ABORT(run); });
        if (older_static_scheme(d.hub.ctrl.scheme))
            put_local_occupations(bands->density->dm, d.hub.mats.local[zivazo::hub::DHUB]);
    };
    s.hub_pot = [&run, &d, &input, bands, mix](int it) {
        TbModel* model = older_static_scheme(d.hub.ctrl.scheme) ? &ftb_model(d, input, *bands, hopfile_model(d, input)) : nullptr;
        if (model != nullptr) hub_pot_step(run, d, input, *model);
        else print_local_matrices(run, d, input, {2, 3, 4});
        mix(it, 1);
    };
    s.bands = [&run, &d, &input, bands] { FTB_BNDRUN(run, d, input, *bands, hopfile_model(d, input)); };
    s.optics = [&run, &d, &input, bands] {
        FTB_OPTRUN_STEP(d, *bands);
        FTB_ODFRUN_STEP(run, d, input, *bands);
    };
    s.chi = [&d, bands] { FTB_CHIRUN_STEP(d, *bands); };
    // The DMFT step runs for the DMFT schemes only: the Green-function task
    // of lda+sgm when RUNMODE asks for grf, the DMFT iteration otherwise.
    // The last DMFT step decides: one that ended on its bound unconverged
    // leaves the run unconverged.
    auto dmft_bound = std::make_shared<bool>(false);
    s.dmft = [&run, &d, &input, bands, dmft_bound] {
        if (input.hub.ctrl.scheme == hub::SCHEME_SGM) FTB_GRFRUN_STEP(run, d, input, *bands);
        else if (input.hub.ctrl.scheme >= hub::SCHEME_IMA) *dmft_bound = FTB_DMFRUN_STEP(run, d, input, *bands);
    };
    s.dmft_limit_reached = [dmft_bound] { return *dmft_bound; };
    s.print_density = [&run, &d, &input, bands] {
        if (bands->density)
            FTB_PRINTDEN(run.print_unit(), *bands->density, input.hop, d.ini, d.env, d.str.btoa, d.str.ctoa);
        report_correlated_shells(run, d, input);
    };
    auto energy = std::make_shared<TightBindingEnergy>(d.ini.epstot);
    s.energy = [&run, &d, bands, energy] {
        if (!bands->pass || !bands->weights_ready)
            engine::stop_in("FTB_ENERGY", {"The total energy needs the occupied bands of this iteration's band task."});
        const double band = FTB_BANDENER(*bands->pass, [&](int j, int k) { return bands->weight(j, k); });
        const double hubbard =
            older_static_scheme(d.hub.ctrl.scheme)
                ? potential::FRC_HUBRENER(d.hub, d.hub_in, d.gaunt.GAUNT, &run.files.memory, d.hubbard_energy_exponent_form)
                : 0.0;
        // The DMFT total energy the last DMFT iteration kept (zero without one).
        double dmft = 0.0;
        impurity::VUR_KEEPVAL(bands->kept, dmft, 0, [&run] { zivazo::CHECK_ABORT(run); });
        return energy->FTB_ENERGY(run, band, hubbard, dmft);
    };
    s.mix = [mix](int it) { mix(it, 2); };
    return s;
}

LmtLoopSteps lmt_loop_steps(zivazo::RunState& run, OlderBandRun& d, OlderInputData& input) {
    // Every step is the newer engine's on the same run data: structure
    // constants, the local-matrix averages and the mixers' start, the density
    // read with its multipoles and first mixing, the full potential and the
    // density's release, the band pass LMT_BNDRUN (parameters, k-point
    // loop, Fermi level, band-sum integrals and their symmetrisation), the
    // new valence and core densities, the potential file, the total energy,
    // the second mixing with the density test, and the density file.
    const bandmode::LmtLoopSteps newer = bandmode::band_loop_steps(run, d);
    LmtLoopSteps s;
    s.strmsh = newer.strmsh;
    s.scrcon = newer.scrcon;
    s.ldiagavg_setup = newer.ldiagavg_setup;
    s.read_density = newer.read_density;
    // The Hubbard potential of lda+c and lda+u is made in FullPOT, listed
    // there in the older layout; the occupations of the new band sums are
    // listed after the potential file, with the result copy of HUBFILE.
    s.full_pot = [&run, &d, &input, full_pot = newer.full_pot] {
        full_pot();
        print_local_matrices(run, d, input, {2, 3, 4});
    };
    s.release_density = newer.release_density;
    // The band pass's task files in the older layouts (those of lda+rat are
    // the DMFT pass's); the characters travel through a scratch file.
    if (input.hub.ctrl.scheme != hub::SCHEME_RAT) {
        const std::string characters = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".lmtprj");
        run.scratch.add(1, characters);
        d.band_task_files = [&d, characters](bandmode::BandPassWork& work, const bandmode::BandTaskOutputs& outputs,
                                             double ef) { LMT_TASK_FILES(d, work, outputs, ef, characters); };
    }
    s.bands = newer.bands;
    // The optics, odf and susceptibility drivers run on the band pass's
    // bands.  Only a DMFT scheme of HUBFILE (lda+ima, lda+rat, lda+sgm) or a
    // GRFFILE has work for the DMFT step.  The Green-function and odf tasks
    // of lda+sgm run on the valence panel's matrices and structure
    // constants, which the band pass keeps for them.
    const bool sgm = input.hub.ctrl.scheme == hub::SCHEME_SGM;
    std::shared_ptr<LmtBandPointStore> points;
    const bool dmft_iteration = input.hub.ctrl.scheme == hub::SCHEME_IMA || input.hub.ctrl.scheme == hub::SCHEME_RAT;
    if ((sgm && (d.task.tasks.grf != 0 || d.files.status("odf") != 0)) || dmft_iteration) {
        points = std::make_shared<LmtBandPointStore>();
        LMT_KEEPPOINTS(d, *points);
        if (input.hub.ctrl.scheme == hub::SCHEME_RAT && (d.task.tasks.dos != 0 || d.task.tasks.fat != 0 || d.task.tasks.frs != 0))
            LMT_KEEPTASKS(d, *points);
    }
    if (d.task.tasks.opt != 0)
        s.optics = [&run, &d, &input, newer, points] {
            LMT_OPTRUN(run, d, newer);
            if (points) LMT_ODFRUN_STEP(run, d, input, *points, newer);
        };
    if (d.task.tasks.hiq != 0) {
        // The susceptibility sums need the coefficients of every band.
        d.keep_all_bands = true;
        s.chi = [&run, &d, &input, newer] { LMT_CHIRUN(run, d, input, newer); };
    }
    if (sgm && d.task.tasks.grf != 0) {
        s.dmft = [&run, &d, &input, points] { LMT_GRFRUN_STEP(run, d, input, *points); };
    } else if (dmft_iteration) {
        // The band pass is kept for the DMFT step, whose final pass sums its
        // valence panel anew; the total energy takes the DMFT correction.
        auto kept = std::make_shared<impurity::KeptValues>();
        auto energy = std::make_shared<double>(0.0);
        auto dmft_bound = std::make_shared<bool>(false);
        d.lmto_dmft_driver = [&run, &d, &input, points, kept, energy, dmft_bound](
                                 bandmode::BandPassWork& work, const std::function<void()>& density_arrays, double& ef) {
            const bool bound = input.hub.ctrl.scheme == hub::SCHEME_IMA
                                   ? LMT_DMFRUN1_STEP(run, d, input, *points, *kept, work, density_arrays, ef, *energy)
                                   : LMT_DMFRUN2_STEP(run, d, input, *points, *kept, work, density_arrays, ef, *energy);
            *dmft_bound = bound;
        };
        s.dmft_limit_reached = [dmft_bound] { return *dmft_bound; };
        d.lmto_dmft_energy = [energy] { return *energy; };
        s.dmft = newer.dmft;
    }
    s.full_rho = newer.full_rho;
    s.ren_cor = [ren_cor = newer.ren_cor](int) { ren_cor(); };
    s.write_potential = [&run, &d, &input, write_potential = newer.write_potential] {
        write_potential();
        report_correlated_shells(run, d, input);
    };
    s.energy = newer.energy;
    s.charge_transfer = newer.charge_report;
    // The older loop writes the mixed density inside its mixing step, before
    // the charge test's heading can end the run.
    s.mix = [mix = newer.mix, write_density = newer.write_density](int it, bool flag) {
        const bool converged = mix(it, flag);
        write_density();
        return converged;
    };
    return s;
}

void BAND_SETUP_AND_LOOPS(zivazo::RunState& run, OlderTables& tables) {
    OlderBandRun d;
    // What ReadHUB and ReadHOP read stays for the loops.
    OlderInputData input;
    SCF_SETUP(run, tables, d, older_setup_steps(&input));
    switch (older_fulpot(d.ini)) {
        case 0: SCF_FTBLOOP(run, d.ini.niter1, ftb_loop_steps(run, d, input));
        case 1:
        case 2: SCF_LMTLOOP(run, d.ini.niter1, lmt_loop_steps(run, d, input));
        default: return;
    }
}

}  // namespace devuzu6
