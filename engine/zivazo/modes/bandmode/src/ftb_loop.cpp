#include "bandmode/ftb_loop.h"

#include "bandmode/band_task_outputs.h"
#include "bandmode/chi_task.h"
#include "bandmode/correlated_shells.h"
#include "bandmode/dmft_step.h"
#include "bandmode/ftb_density_step.h"
#include "bandmode/ftb_energy.h"
#include "bandmode/ftb_band_step.h"
#include "bandmode/ftb_tasks.h"
#include "bandmode/inversion_map.h"
#include "bandmode/lmto_loop.h"
#include "bandmode/setup_structure_constants.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"
#include "tbmodel/ftbands.h"
#include "hubfile/hub_state.h"
#include "hubfile/write_hub.h"

#include <cmath>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// What the tight-binding loop cannot do, refused before any work.
void refuse_missing(const zivazo::RunState& run, const BandModeRun& d) {
    // With a DMFT scheme the loop's iterations rerun the DMFT step on the
    // model's bands; lda, lda+c and lda+u mix the density matrix.  Every
    // scheme of HUBFILE is one of the two.
    if (run.lift >= 3 && !dmft_scheme_built(d.hub.ctrl.scheme) && !ftb_static_density(run, d))
        engine::TERMINATE("internal error: refuse_missing: the tight-binding loop has no self-consistency for "
                          "HUBFILE scheme code " + std::to_string(d.hub.ctrl.scheme) + ".");
    // The band step writes the DOS on the tetrahedra of the zone only.
    refuse_unwritten_tasks(d.task, d.kmesh.has_weights);
    if (!d.hop.read) engine::TERMINATE("The tight-binding method needs the hopping file: add hop to INPINFO.");
}

// The inversion's atom map, for the parities of the trims scheme.
void set_inversion(const BandModeRun& d, tbmodel::FtbSettings& s) {
    const InversionMap m = find_inversion(d);
    s.inversion_image = m.image;
    for (const auto& t : m.shift) s.inversion_shift.push_back({t[0], t[1], t[2]});
}

}  // namespace

tbmodel::FtbSettings ftb_step_settings(zivazo::RunState& run, const BandModeRun& d, const bands::WriterStructure& ws) {
    const auto& ini = d.ini;
    tbmodel::FtbSettings s;
    s.hopfile = d.files.path("hop");
    s.natom = ini.natom;
    s.nspin = ini.nspin;
    s.norbs = ini.norbs;
    s.scheme = d.hop.scheme;
    s.hopmod = d.hop.hopmod;
    s.hppflag = d.files.status("hpp") == 2 ? 2 : 0;
    s.hub_scheme = d.hub.ctrl.scheme;
    s.lift = run.lift;
    s.chem = ini.chem;
    s.alat = ini.par;
    for (const auto& k : d.kmesh.XKP.at(0)) s.kband.push_back({k[0], k[1], k[2]});
    if (!d.kmesh.XKW.empty())
        for (const auto& k : d.kmesh.XKW[0]) s.kweight.push_back({k[0], k[1], k[2]});
    if (!d.kmesh.WKP.empty()) s.wband = d.kmesh.WKP[0];
    s.wband.resize(s.kband.size(), 0.0);
    s.band_source = enr_mode(d.task.enrname);
    // Stored bands stand for the mesh for weights, which is the band list
    // where the run has no mesh of its own.
    if (s.band_source == 2 && s.kweight.empty()) s.kweight = s.kband;
    for (const auto& p : d.str.atpos) s.tau.push_back({p[0], p[1], p[2]});
    for (int a = 0; a < ini.natom; ++a) {
        const auto& sort = ini.sorts[at(ini.sort_of(a))];
        s.mass.push_back(sort.amas);
        s.sort_of_atom.push_back(ini.sort_of(a) + 1);
    }
    for (const auto& sort : ini.sorts) s.sort_name.push_back(sort.name);
    if (s.scheme == tbmodel::MODEL_PHONONS)
        for (int a = 0; a < ini.natom; ++a)
            if (!(s.mass[at(a)] > 0.0))
                engine::stop_in("FTB_DYNSUM", {"The phonon model needs the atomic mass (amas) of every sort:",
                                               "sort " + zivazo::trimmed(ini.sorts[at(ini.sort_of(a))].name) +
                                                   " of INIFILE has none."});
    // The characters feed the fat bands and the partial densities of states.
    s.characters = d.task.tasks.fat != 0 || d.task.tasks.dos != 0;
    s.fatdata = d.task.fatdata;
    s.lmto_orbital = [&ws](int atom, int l) {
        const auto& sel = ws.lsel[at(atom - 1)];
        return l < static_cast<int>(sel.size()) && sel[at(l)] != 0;
    };
    s.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    s.memory = &run.files.memory;
    if (dmft_scheme_built(d.hub.ctrl.scheme)) {
        s.dmft_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr57");
        s.ncorr = d.hub.corr.ncororb;
    }
    // The Fermi-surface task's spin fields (vecdata = spin).
    s.spin_vectors = d.task.tasks.frs != 0 && d.task.frsvec == 2;
    // The topology scheme trims takes the inversion parities of the bands.
    s.parities = d.task.tasks.top != 0 && d.task.topology.topmode == taskfiles::TOP_TRIMS;
    if (s.parities) set_inversion(d, s);
    return s;
}

void BND_FTBSCF(zivazo::RunState& run, BandModeRun& d) {
    refuse_missing(run, d);
    run_step(run, "Vecgen", [&] { make_lattice_vectors(run, d); });
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");

    // Without a DMFT step the loop carries the density matrix of the
    // occupied states, which needs the eigenvectors of every band.
    const bool density = ftb_static_density(run, d);
    if (density) d.keep_all_bands = true;
    FtbBandStep band_step(run, d);
    tbmodel::FtbRun& ftb = band_step.ftb;
    const bands::WriterStructure& structure = band_step.structure;
    DmftLoopState dmft;
    FtbDensityLoop carried(run, d);
    if (density) carried.bind(ftb, band_step.steps);
    TightBindingEnergy energy(d.ini.epstot);
    for (int it = 1; it <= d.ini.niter1; ++it) {
        iteration_heading(run, it);
        // The LDA+U potential of lda+c and lda+u (nothing for the DMFT
        // schemes), then the mixer takes this iteration's input.
        run_step(run, "HubPOT", [&] {
            tight_binding_hub_pot(run, d);
            carried.mix(it, 1);
        });
        run_step(run, "FTBands", [&] { band_step.run(); });
        run_step(run, "FtbOpt", [&] {
            const bool optics = ftb_optics_step(run, d, ftb);
            const bool transport = ftb_transport_step(run, d, ftb);
            if ((optics || transport) && run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        });
        run_step(run, "DMFT", [&] { tight_binding_dmft(run, d, ftb, structure, dmft); });
        run_step(run, "FtbHiQ", [&] {
            if (ftb_chi_step(run, d, ftb, dmft) && run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        });
        run_step(run, "FtbTop", [&] {
            if (ftb_topology_step(run, d, ftb) && run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
        });
        // The FLEX self-energy acts only in a flex run (its task code 4);
        // in this mode the step passes its gate and does nothing.
        run_step(run, "FLEX", {});
        if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF Loop");
        carried.write_density_matrix();
        zivazo::hub::HUB_WRIREP(engine::output(), 1, d.hub_in, d.hub);
        zivazo::hub::HUB_UPDATEHUB(2, d.hub_in, d.hub);
        bool converged = false;
        run_step(run, "Energy", [&] {
            if (density)
                converged = energy.FTB_ENERGY(run, carried.band_energy(ftb), CorrelatedShells(run, d).energy(), 0.0);
            else
                converged = tight_binding_energy(run, dmft, energy);
        });
        // A DMFT loop that ended on its iteration limit leaves the run
        // unconverged whatever the total energy does.
        if (converged && dmft.limit_reached)
            zivazo::PRINT_HEADING(run, "Total energy convergence reached", engine::StopKind::not_converged,
                                  zivazo::DMFT_BOUND_MET);
        if (converged) zivazo::PRINT_HEADING(run, "Total energy convergence reached");
        // A stop on convergence leaves HUBFILE with this iteration's
        // occupations, unmixed; otherwise the output is mixed for the next.
        carried.mix(it, 2);
        memory_lines(run);
    }
    zivazo::PRINT_HEADING(run, "Number of iterations exceeded in the SCF1 loop", engine::StopKind::not_converged);
}

}  // namespace bandmode
