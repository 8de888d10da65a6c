#include "phononmode/phonon_setup.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "phononmode/phonon_response.h"
#include "phononmode/rational_self_energy.h"
#include "runcontrol/control_file.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/linear_response_settings.h"
#include "supercond/response_frame.h"

#include <string>
#include <utility>

namespace phononmode {

namespace {

bool names(const std::string& inpinfo, const char* code) { return inpinfo.find(code) != std::string::npos; }

// The band mode's file table as the set-up steps and the ground state read
// it: INIFILE and STRFILE, the input files INPINFO names, HUBFILE and
// CONFILE as the phonon file plan settled them, the stored ground-state
// density (read, never written), the band pass's PSIFILE and PSKFILE
// switches and the run's scratch names.
void band_file_table(const zivazo::RunState& run, PhononModeRun& p) {
    const std::string project = zivazo::trimmed(run.project);
    bandmode::BandRunFiles& t = p.d.files;
    t = {};
    for (const char* code : {"ini", "str", "scs", "pnt"})
        t.kinds[code] = {project + "." + code, names(run.INPINFO, code) ? 2 : 0};
    t.kinds["hub"] = {p.files.hub, p.files.HUBFLAG};
    t.kinds["con"] = {p.files.con, p.files.CONFLAG};
    // The run's copy of the starting density is scratch: the ground state's
    // density file (project.scf) stays as that run left it.
    t.kinds["scf"] = {zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".lrscf"), 0};
    t.kinds["psi"] = {project + ".psi", p.files.psi_switch};
    t.kinds["psk"] = {project + ".psk", p.files.psk_switch};
    t.scratch = p.files.scrname;
}

// The field is read once here, so that one that is no frequency stops the
// run before the ground state is read.  The density passes form their band
// sums at frequency zero and take any OmegaHi for the weights (copper at L,
// 8^3: 3.2892 / 7.0548 THz at -2 and +2 mRy alike, 3.2779 / 3.2777 THz at
// -20 / +20 mRy); the coupling sums of epimat take the frequency and none
// below zero, and stop on one at their first k-point: the run stops with
// their message here.
void check_frequency_field(const zivazo::RunState& run, const phonons::PhononControl& c) {
    if (phonon_omega_hi(c.OMEGAHI) >= 0.0 || c.MODE != 5) return;
    engine::stop_in("PHN_SETUP", {"RUNMODE field OmegaHi = " + zivazo::trimmed(c.OMEGAHI) +
                                      " is below frequency zero, which the coupling sums of the",
                                  "epimat run (LRT_EPIBND) do not take; give 0 or more in " +
                                      zivazo::control_source(run) + "."},
                    "<LRT_EPIBND> : Negative frequency not assumed !");
}

}  // namespace

void PHN_SETUP(zivazo::RunState& run, PhononModeRun& p) {
    bandmode::SetupSteps steps = bandmode::band_setup_steps();
    steps[0].work = {};  // MakeATM: no ATMFILE in this mode
    for (std::size_t k : {9u, 12u, 14u}) steps[k].name = {};  // MakeENV, ReadHOP, MakeUPG are not steps here
    bandmode::SetupInputPhase phase;
    phase.gated = false;
    phase.control_strings = [&p](zivazo::RunState& r) {
        phonons::PHN_CTRLINF(r.INPINFO, r.RUNMODE, p.control);
        check_frequency_field(r, p.control);
    };
    phase.mode_file = [&p](zivazo::RunState& r, bandmode::BandModeRun& d) {
        supercond::READLRT(r, d.ini, p.control.MODE, d.lrt);
        supercond::check_response_frame(r, d.ini);
        supercond::require_stored_density(r);
        // The task string selects among the perturbations of the phonon
        // scheme: one table entry per polarization and atom.
        const auto& it = d.lrt.iter;
        if (d.lrt.scheme != supercond::LRT_PHONONS || it.ncomp != 3 || it.nptb != d.ini.natom)
            engine::TERMINATE("The phonon run needs LRTFILE (in INPINFO) with scheme=phonons.");
        p.ptbtask = {d.ini.natom, it.niter};
        phonons::RunTask(p.control, p.ptbtask);
    };
    phase.storage = [&p](zivazo::RunState& r, bandmode::BandModeRun& d, const bandmode::BandStorageInputs&, int& lift) {
        r.lift = lift;
        d.lrt.iter.niter = p.ptbtask.iterations;
        phonons::PHN_STORAGE(r, p.control, d.ini, d.lrt, p.ptbtask, p.files);
        d.lrt.iter.niter = p.ptbtask.iterations;
        band_file_table(r, p);
        r.scratch.add(1, d.files.path("scf"));
        d.response_start = true;
        // All bands of panel 1 take part unless the run only gathers the
        // coupling sums.
        if (p.files.open_band_window) d.window = {1, d.window.nband, d.window.nband, d.window.nband};
        lift = r.lift;
    };
    bandmode::SCF_SETUP(run, p.d, steps, phase);
    bind_rational_self_energy(p.d);
}

}  // namespace phononmode
