#include "bandmode/ftb_band_step.h"

#include "bandmode/band_task_outputs.h"
#include "bandmode/ftb_loop.h"
#include "bandmode/ftb_tasks.h"
#include "bandmode/lmto_hoppings.h"
#include "bandmode/optics_run.h"
#include "bandmode/stored_bands.h"
#include "bands/band_characters.h"
#include "bands/dos_velocities.h"
#include "bands/dosfile_writer.h"
#include "bands/enrfile_reader.h"
#include "bands/fatfile_writer.h"
#include "bands/frsfile_writer.h"
#include "keyinput/records.h"
#include "kmesh/tetra_grid.h"
#include "tbmodel/band_scratch.h"

#include <string>

namespace bandmode {

namespace {

// BND_GETENR for the model's bands: the stored energies of the mesh for
// weights take the place of the weight-mesh pass.
void read_stored_model_bands(const BandModeRun& d, std::string_view project, tbmodel::FtbRun& ftb) {
    bands::EnrRun r = stored_bands_settings(d, project, ftb.nbnd());
    if (r.enrmode != 2) return;
    // The settings made the band list the mesh for weights where the run
    // has none of its own; FTB_ALLOCATE sized the energies for it.
    for (const auto& k : ftb.s.kweight) r.kptw.push_back(k);
    bands::EnrTargets out;
    out.ebndw = ftb.eweight;
    out.ld = ftb.nroot();
    // The model keeps no second copy of the weight-mesh energies.
    out.ebndjw = ftb.eweight;
    out.ldj = ftb.nroot();
    bands::BND_GETENR(r, out);
}

}  // namespace

FtbBandStep::FtbBandStep(zivazo::RunState& run, BandModeRun& d) : structure(writer_structure(d)), d_(d) {
    ftb.s = ftb_step_settings(run, d, structure);
    ftb.hop = &d.hop;
    ftb.env = &d.env;
    ftb.basis = tbmodel::model_basis(d.hop, d.ini);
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
    steps.read_stored_bands = [this, &run, &d] { read_stored_model_bands(d, run.project, ftb); };
    steps.write_tasks = [this](double ef) { write_tasks(ef); };
    tbmodel::HoppingInputs& h = steps.hoppings;
    h = hopping_inputs(d);
    h.hppflag = ftb.s.hppflag;
    h.kpt = ftb.s.kband;
    h.wkpt = ftb.s.wband;
    h.model = &ftb.model;
    h.write_hpp = steps.write_hoppings;
    // The characters' records are scratch: the orderly stop deletes them.
    steps.fat_path = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".ftbfat");
    run.scratch.add(1, steps.fat_path);
    // The tasks after the band step (and the flex mode's q-resolved steps,
    // through keep_all_bands) read the eigenvectors of every band; the
    // eigenvector files psi and psk of RUNMODE keep every band of the model
    // too (its window is all of its bands).
    if (d.task.tasks.top != 0 || d.task.tasks.opt != 0 || d.task.tasks.tra != 0 || d.keep_all_bands ||
        !eigenvector_files().empty()) {
        ftb.s.window_first = 1;
        ftb.s.window_last = ftb.nbnd();
        ftb.s.window_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".ftbvec");
        run.scratch.add(1, ftb.s.window_file);
    }
    if (!ftb.s.dmft_file.empty()) run.scratch.add(1, ftb.s.dmft_file);
}

std::vector<std::string> FtbBandStep::eigenvector_files() const {
    std::vector<std::string> files;
    for (const char* code : {"psi", "psk"})
        if (d_.files.status(code) == 2) files.push_back(d_.files.path(code));
    return files;
}

void FtbBandStep::run() {
    tbmodel::FTB_FTBANDS(ftb, steps);
    // A run that wrote the hopping file made no bands.
    if (!ftb.window_vectors) return;
    for (const std::string& file : eigenvector_files()) ftb.window_vectors->save_as(file);
}

bands::WriterKPoints FtbBandStep::writer_kpoints() const {
    bands::WriterKPoints k;
    for (const auto& v : d_.kmesh.XKP.at(0)) k.kpt.push_back({v[0], v[1], v[2]});
    k.mesh = kmesh::point_meshes(d_.kmesh, d_.ini.par).coarse;
    k.ndiw = d_.kmesh.NDIW;
    k.alat = d_.ini.par;
    if (d_.task.kgrid == KGRID_CUBE && d_.task.mesh_box_set && !d_.kmesh.has_weights)
        for (std::size_t c = 0; c < 3; ++c) k.origin[c] = -d_.task.mesh_box[3][c];
    return k;
}

void FtbBandStep::write_tasks(double ef) {
    const BandTaskSettings& t = d_.task;
    if (t.tasks.fat < 1 && t.tasks.dos < 1 && t.tasks.frs < 1) return;
    const bands::WriterKPoints k = writer_kpoints();
    const bands::TaskFileInputs common{{}, &t, &structure, &k,
                                       {ftb.eband, ftb.nroot(), ftb.nbnd(), d_.ini.nspin, d_.ini.norbs,
                                        ftb.nk(tbmodel::LIST_BAND)},
                                       ef};
    if (t.tasks.fat >= 1) {
        bands::FatFileInputs f{common};
        f.file = d_.files.path("fat");
        f.fat = ftb.fat.get();
        bands::BND_WRIFAT(f);
    }
    if (t.tasks.dos >= 1) {
        // The tetrahedron sums of the band mesh, on the weights mesh's
        // energies (the stored bands where the task names them).
        const OpticsBands b = model_task_bands(d_, ftb);
        const TaskMesh m = tetrahedron_mesh(d_, "BND_WRIDOS", "density-of-states", b);
        tetrahedra::BandWeights weights;
        bands::DosFileInputs f{common};
        f.file = d_.files.path("dos");
        f.itop1 = ftb.nbnd();
        const double volume = d_.str.volume;
        f.integrate = [&](double e, std::array<double, 2>& toss, std::array<double, 2>& doss) {
            bands::TtrvelInputs in;
            in.meshes = &m.meshes;
            in.settings = &m.settings;
            in.bands = m.bands;
            in.volume = volume;
            const bands::TtrvelResult r = bands::BND_TTRVEL(e, 1, in, weights);
            toss = r.toss;
            doss = r.doss;
        };
        f.weights = &weights;
        f.fat = ftb.fat.get();
        f.group = &d_.group.group;
        f.rotations = &d_.group.rot;
        bands::BND_WRIDOS(f);
    }
    if (t.tasks.frs >= 1) {
        bands::FrsFileInputs f{common};
        f.file = d_.files.path("frs");
        if (t.frsvec == 2) f.spin = {ftb.spin, ftb.nroot()};
        // Flat tetrahedra of the velocities report themselves as met.
        bands::BND_WRIFRS(f);
    }
}

}  // namespace bandmode
