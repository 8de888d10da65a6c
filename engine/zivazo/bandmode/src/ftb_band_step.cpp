/*
 * Fills the band step's settings, basis and model in order of dependence, then its callbacks and
 * scratch names. The callbacks hold the run's data by reference, so they see it as it stands when
 * the band step calls them, and both run and d must outlive this object.
 */
#include "bandmode/ftb_band_step.h"

#include "bandmode/band_task_outputs.h"
#include "bandmode/ftb_loop.h"
#include "bandmode/lmto_hoppings.h"
#include "bands/band_characters.h"
#include "bands/fatfile_writer.h"
#include "kmesh/tetra_grid.h"

#include <string>

namespace bandmode {

FtbBandStep::FtbBandStep(zivazo::RunState& run, BandModeRun& d) : structure(writer_structure(d)) {
    ftb.s = ftb_step_settings(run, d, structure);
    ftb.hop = &d.hop;
    ftb.env = &d.env;
    ftb.basis = tbmodel::model_basis(d.hop, d.ini);
    // Needs the basis and the tau of the settings, so both are filled before it.
    ftb.model = tbmodel::TightBindingModel(tbmodel::model_geometry(ftb.basis, d.hop, ftb.s.tau, d.env));
    ftb.nfat = bands::fat_block_count(structure);
    ftb.fat_offset = [this](int atom, int l) { return bands::fat_block_offset(structure, atom, l); };

    wc = hopping_writer(d);
    steps.write_hoppings = [this, &d] {
        zivazo::HOP_WRITEHOP(d.hop, d.ini, wc, d.files.path("hop"), d.files.path("hpp"), true);
    };
    steps.print_model = [this, &run, &d] {
        for (const std::string& line : zivazo::HOP_TRANSHOP(d.hop, wc)) zivazo::print_line(run, line);
    };
    steps.write_tasks = [this, &d](double ef) {
        // Without a fat task the step writes nothing here.
        if (d.task.tasks.fat < 1) return;
        bands::WriterKPoints k;
        for (const auto& v : d.kmesh.XKP.at(0)) k.kpt.push_back({v[0], v[1], v[2]});
        k.mesh = kmesh::point_meshes(d.kmesh, d.ini.par).coarse;
        k.ndiw = d.kmesh.NDIW;
        k.alat = d.ini.par;
        // The origin is minus the box's fourth vector: (0.5, 0.5, 0.5) gives (-0.5, -0.5, -0.5). A
        // mesh with separate weights, or one not on the cube, keeps the default origin.
        if (d.task.kgrid == KGRID_CUBE && d.task.mesh_box_set && !d.kmesh.has_weights)
            for (std::size_t c = 0; c < 3; ++c) k.origin[c] = -d.task.mesh_box[3][c];
        bands::FatFileInputs f;
        f.file = d.files.path("fat");
        f.task = &d.task;
        f.structure = &structure;
        // A pointer to a local, valid because the writer is called before the lambda returns.
        f.kpoints = &k;
        f.ebnd = {ftb.eband, ftb.nroot(), ftb.nbnd(), d.ini.nspin, d.ini.norbs, ftb.nk(tbmodel::LIST_BAND)};
        f.efermi = ef;
        f.fat = ftb.fat.get();
        bands::BND_WRIFAT(f);
    };
    tbmodel::HoppingInputs& h = steps.hoppings;
    // Replaces the whole struct, so the fields set below must follow it.
    h = hopping_inputs(d);
    h.hppflag = ftb.s.hppflag;
    h.kpt = ftb.s.kband;
    h.wkpt = ftb.s.wband;
    h.model = &ftb.model;
    // Copies the callback, which must therefore be assigned by now.
    h.write_hpp = steps.write_hoppings;
    // The characters' records are scratch: the orderly stop deletes them.
    steps.fat_path = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".ftbfat");
    run.scratch.add(1, steps.fat_path);
    // The tasks after the band step (and the flex mode's q-resolved steps,
    // through keep_all_bands) read the eigenvectors of every band.
    if (d.task.tasks.top != 0 || d.task.tasks.opt != 0 || d.task.tasks.tra != 0 || d.keep_all_bands) {
        // Widens the window to bands 1..nbnd, counted from 1, and names the file for their
        // records.
        ftb.s.window_first = 1;
        ftb.s.window_last = ftb.nbnd();
        ftb.s.window_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".ftbvec");
        run.scratch.add(1, ftb.s.window_file);
    }
    if (!ftb.s.dmft_file.empty()) run.scratch.add(1, ftb.s.dmft_file);
}

}  // namespace bandmode
