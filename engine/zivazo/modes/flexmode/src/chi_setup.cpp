#include "flexmode/chi_setup.h"

#include "bandmode/band_storage.h"
#include "engine/output_file.h"
#include "flex/flex_files.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"

#include <string>

namespace flexmode {

namespace {

// The flex file check over the band mode's file table: the input files it
// checks keep their paths and states, the band results this mode never
// writes are off, OUTFILE and the scratch names follow the q range.
void chi_storage(zivazo::RunState& run, FlexRun& f, const bandmode::BandStorageInputs& in, int& lift) {
    bandmode::BandModeRun& d = f.d;
    const std::string project = zivazo::trimmed(run.project);
    bandmode::BandRunFiles& t = d.files;
    t = {};
    for (const char* code : {"scf", "psi", "pot", "dos", "opt", "top", "fat"}) t.kinds[code] = {project + "." + code, 0};
    t.kinds["psk"] = {project + ".psk", 1};
    // Every band of the first panel takes part.
    d.window.nbfirst = 1;
    d.window.nblast = d.window.nbcross = d.window.nband;
    lift = 2;

    const bool weight_mesh_differs = in.ndiv1 != in.ndiw1;
    for (const flex::StorageFile& s :
         flex::storage_inputs(run.INPINFO, project, d.ini.method, f.ihi, weight_mesh_differs))
        t.kinds[s.code] = {s.path, s.state};

    // IHIFILE's quasiparticle-band and pole files are the DMFT step's
    // sources for a weights mesh finer than the valence mesh, as a task
    // file's are in the band mode.
    d.task.qupswitch = f.ihi.qup_state;
    d.task.qupname = f.ihi.qupfile;
    d.task.polswitch = f.ihi.pol_state;
    d.task.polname = f.ihi.polfile;

    const std::string out = flex::outfile_name(f.ihi.outfile, project, f.task);
    t.kinds["out"] = {out, out.empty() ? 0 : 2};
    if (out.empty())
        run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
    else
        bandmode::open_listing_file(run, out);

    // A project string with a folder keeps its scratch files in the scratch
    // folder under the case name.
    t.scratch = flex::storage_scratch_names(run.files.SCRATCH_DIR, zivazo::case_name(project), f.task);
    for (const std::string& name : t.scratch) {
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    }
}

}  // namespace

bandmode::SetupSteps flex_setup_steps() {
    bandmode::SetupSteps steps = bandmode::band_setup_steps();
    steps[0].work = {};
    return steps;
}

void CHI_SETUP(zivazo::RunState& run, FlexRun& f, const bandmode::SetupSteps& steps) {
    bandmode::SetupInputPhase phase;
    phase.control_strings = [&f](zivazo::RunState& r) { f.task = flex::CHI_CTRLINF(r.INPINFO, r.RUNMODE); };
    phase.mode_file = [&f](zivazo::RunState& r, bandmode::BandModeRun&) {
        f.ihi = flex::READIHI(r.INPINFO, zivazo::trimmed(r.project), f.task);
    };
    phase.storage = [&f](zivazo::RunState& r, bandmode::BandModeRun&, const bandmode::BandStorageInputs& in,
                         int& lift) { chi_storage(r, f, in, lift); };
    bandmode::SCF_SETUP(run, f.d, steps, phase);
}

}  // namespace flexmode
