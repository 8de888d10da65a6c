#include "floquetmode/floquet_driver.h"

#include "bandmode/band_task_outputs.h"
#include "bandmode/correlated_shells.h"
#include "bandmode/ftb_loop.h"
#include "bandmode/lmto_loop.h"
#include "bandmode/lmto_optics.h"
#include "bandmode/loop_steps.h"
#include "bands/band_arrays.h"
#include "bands/band_table.h"
#include "bands/k_point_input.h"
#include "potpar/basis_positions.h"
#include "potpar/record_file.h"
#include "bandmode/setup_structure_constants.h"
#include "bandmode/task_files.h"
#include "bandmode/zivazo_mode.h"
#include "bands/fatfile_writer.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "floquet/drive_symmetry.h"
#include "floquet/floquet_outputs.h"
#include "floquet/lmto_floquet.h"
#include "floquet/tight_binding_floquet.h"
#include "keyinput/input_file.h"
#include "keyinput/records.h"
#include "kmesh/tetra_grid.h"
#include "runcontrol/file_table.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"
#include "scfsetup/space_group_setup.h"
#include "structure/floquet_run_strings.h"
#include "structure/floquet_settings.h"
#include "structure/floquet_storage.h"
#include "tbmodel/ftb_run.h"
#include "tbmodel/model_basis.h"
#include "tetrahedra/band_pass.h"

#include <memory>
#include <string>
#include <vector>

namespace floquetmode {

namespace {


[[noreturn]] void not_available(std::string_view what) {
    engine::TERMINATE(std::string(what) + " is not available in this build.");
}

// What the set-up leaves for the floquet loops.
struct FloquetRun {
    bandmode::BandModeRun d;
    zivazo::FloquetSettings flo;
    zivazo::FloquetRunFiles files;
    // The operations of the crystal's group that keep the drive, when they
    // are fewer: the k-meshes and the characters' symmetrisation use them.
    std::unique_ptr<scfsetup::GroupSetup> drive_group;
};

// The floquet storage check over the band mode's file table and task
// settings: the task files it reads go into the band mode's settings, and
// its file kinds into the table the set-up steps consult.
void floquet_storage(zivazo::RunState& run, FloquetRun& f, const bandmode::BandStorageInputs& in, int& lift) {
    bandmode::BandModeRun& d = f.d;
    const std::string project = zivazo::trimmed(run.project);
    zivazo::PanelWindow window{d.window.nbfirst, d.window.nblast, d.window.nbcross, d.window.nband};
    zivazo::KPointRequest request;
    d.task.ndiv = in.task_context.ndiv;
    d.task.ndiw = in.task_context.ndiw;
    d.task.ndivdir = in.task_context.ndivdir;
    auto sync = [&d](zivazo::KPointRequest& k) {
        k.mode = d.task.kgrid;
        k.nlines = static_cast<int>(d.task.dirs.size());
        k.nklist = static_cast<int>(d.task.klst.size());
    };
    sync(request);
    auto reader = [&](const char* code, int& flag, auto read) {
        return [&, code, read](zivazo::KPointRequest& k) {
            flag = 1;
            const std::string path = project + "." + code;
            const zivazo::InputFileScope scope(path);
            read(path);
            sync(k);
        };
    };
    zivazo::TaskFileReaders readers;
    readers.frs = reader("frs", d.task.tasks.frs,
                         [&](const std::string& p) { bandmode::GET_FRSFILE(p, in.task_context, d.task); });
    readers.dos = reader("dos", d.task.tasks.dos,
                         [&](const std::string& p) { bandmode::GET_GETDOS(p, in.task_context, d.task); });
    readers.fat = reader("fat", d.task.tasks.fat,
                         [&](const std::string& p) { taskfiles::GET_GETFAT(p, in.task_context, d.task); });
    run.lift = lift;
    zivazo::STORAGE(run, d.ini.lmto, window, request, readers, f.files);
    lift = run.lift;
    d.window = {window.nbmin, window.nbmax, window.nbwin, window.nbdim};
    // Spin vector fields need spinors the Floquet states do not have.
    if (f.files.frs_task != 0 && d.task.frsvec == 2)
        engine::stop_in("STORAGE", {" The Floquet states carry no spin vector fields: give vecdata = evel or none in",
                                    " FRSFILE " + project + ".frs."});
    // Integrating a DOS needs the tetrahedra of the run's own mesh: lines
    // and lists of k-points have none (a drawing cube is checked once its
    // mesh is made, in FLO_SETUP).
    if (f.files.dos_task != 0 && d.task.kgrid != bandmode::KGRID_GBAS && d.task.kgrid != bandmode::KGRID_CUBE)
        not_available("The density of states of the floquet mode (FLO_WRIDOS) on k-point lines or lists");

    bandmode::BandRunFiles& t = d.files;
    t = {};
    const std::pair<const char*, const zivazo::FileUse*> kinds[] = {
        {"ini", &f.files.ini}, {"str", &f.files.str}, {"flo", &f.files.flo}, {"scs", &f.files.scs},
        {"hub", &f.files.hub}, {"hop", &f.files.hop}, {"pnt", &f.files.pnt}, {"grp", &f.files.grp},
        {"con", &f.files.con}, {"ftr", &f.files.ftr}, {"psk", &f.files.psk}, {"out", &f.files.out}};
    for (const auto& [code, use] : kinds) t.kinds[code] = {use->name, use->in_use};
    const std::pair<const char*, int> tasks[] = {
        {"fat", f.files.fat_task}, {"dos", f.files.dos_task}, {"frs", f.files.frs_task}};
    for (const auto& [code, on] : tasks) t.kinds[code] = {project + "." + code, on};
    // The density the starting-density step leaves for the LMTO loop,
    // which only reads it.
    t.kinds["scf"] = {project + ".scf", 0};
    t.scratch = f.files.scratch;
}

// FLO_SETUP: the set-up of the band mode with the floquet mode's control
// strings, FLOFILE and storage check; the step "MakeATM " writes nothing
// in this mode.
void FLO_SETUP(zivazo::RunState& run, FloquetRun& f) {
    bandmode::SetupSteps steps = bandmode::band_setup_steps();
    steps[0].work = {};
    // A drive lowers the symmetry of the crystal: the k-mesh is reduced by
    // the operations that keep it, and the characters of the densities of
    // states are symmetrised by those.  The model, its hoppings and the
    // density keep the crystal's group.
    steps[10].work = [&f, mesh = steps[10].work](zivazo::RunState& r, bandmode::BandModeRun& d) {
        const std::vector<int> keep =
            floquet::is_driven(f.flo) ? floquet::drive_operations(kmesh::group_ops(d.group.rot, d.group.group), f.flo)
                                      : std::vector<int>{};
        if (static_cast<int>(keep.size()) == d.group.group.NGRP || keep.empty()) {
            mesh(r, d);
            return;
        }
        engine::write_line(" The field of FLOFILE keeps" + kernels::format_I(static_cast<int>(keep.size()), 4) + " of the" +
                           kernels::format_I(d.group.group.NGRP, 4) + " group elements of the crystal:");
        engine::write_line(" the k-meshes and the symmetrisation of the characters use these.");
        scfsetup::GroupSetup crystal = d.group;
        scfsetup::keep_elements(d.group, keep);
        mesh(r, d);
        f.drive_group = std::make_unique<scfsetup::GroupSetup>(std::move(d.group));
        d.group = std::move(crystal);
        d.kmesh_ops = kmesh::group_ops(d.group.rot, d.group.group);
    };
    bandmode::SetupInputPhase phase;
    phase.control_strings = [](zivazo::RunState& r) { zivazo::CTRLINF(r.INPINFO, r.RUNMODE); };
    phase.mode_file = [&f](zivazo::RunState& r, bandmode::BandModeRun&) {
        zivazo::FloquetFiles files;
        files.project = zivazo::trimmed(r.project);
        files.INPINFO = r.INPINFO;
        zivazo::FLO_READFLO(files, f.flo);
    };
    phase.storage = [&f](zivazo::RunState& r, bandmode::BandModeRun&, const bandmode::BandStorageInputs& in, int& lift) {
        floquet_storage(r, f, in, lift);
    };
    bandmode::SCF_SETUP(run, f.d, steps, phase);
    // A drawing cube is integrated where its mesh is the run's (a DOS task
    // alone, or a cube that is the reciprocal cell); the shifted mesh of
    // another cube carries no tetrahedron weights.
    if (f.files.dos_task != 0 && f.d.task.kgrid == bandmode::KGRID_CUBE && !f.d.kmesh.has_weights)
        engine::TERMINATE("The density of states of the floquet mode (FLO_WRIDOS) on a drawing cube that is not a "
                          "reciprocal cell is not available in this build: its mesh carries no tetrahedron weights. "
                          "Run the DOS task on its own or with k-grid = gbas.");
}

bands::WriterKPoints writer_kpoints(const bandmode::BandModeRun& d) {
    bands::WriterKPoints k;
    for (const auto& v : d.kmesh.XKP.at(0)) k.kpt.push_back({v[0], v[1], v[2]});
    k.mesh = kmesh::point_meshes(d.kmesh, d.ini.par).coarse;
    k.ndiw = d.kmesh.NDIW;
    k.alat = d.ini.par;
    if (d.task.kgrid == bandmode::KGRID_CUBE && d.task.mesh_box_set && !d.kmesh.has_weights)
        for (std::size_t c = 0; c < 3; ++c) k.origin[c] = -d.task.mesh_box[3][c];
    return k;
}

void write_tasks(const FloquetRun& f, const bands::WriterStructure& ws, const floquet::FloquetState& st,
                 const floquet::FloquetFatRecords* fat) {
    const bandmode::BandModeRun& d = f.d;
    const bands::WriterKPoints k = writer_kpoints(d);
    // The Floquet writers take the bands from the Floquet state.
    const bands::TaskFileInputs common{{}, &d.task, &ws, &k, {}, d.ini.chem};
    if (d.task.tasks.fat >= 1) {
        bands::FatFileInputs in{common};
        in.file = d.files.path("fat");
        in.fat = fat;
        floquet::FLO_WRIFAT(st, in);
    }
    if (d.task.tasks.dos >= 1) {
        const tetrahedra::BandPassMeshes meshes = kmesh::band_pass_meshes(d.kmesh, d.ini.par, "FLO_WRIDOS");
        floquet::FloquetIntegration integration;
        integration.meshes = &meshes;
        integration.settings.bzint = d.ini.bzint;
        integration.settings.temp = d.ini.temp;
        integration.settings.gausbr = d.ini.gausbr;
        integration.settings.nspin = d.ini.nspin;
        integration.settings.norbs = d.ini.norbs;
        integration.volume = d.str.volume;
        bands::VelocityBound bound;
        integration.velocity_bound = &bound;
        bands::DosFileInputs in{common};
        in.file = d.files.path("dos");
        in.fat = fat;
        const scfsetup::GroupSetup& group = f.drive_group ? *f.drive_group : d.group;
        in.group = &group.group;
        in.rotations = &group.rot;
        floquet::FLO_WRIDOS(st, integration, in);
    }
    if (d.task.tasks.frs >= 1) {
        bands::FrsFileInputs in{common};
        in.file = d.files.path("frs");
        floquet::FLO_WRIFRS(st, in);
    }
}

// FLO_FTBSCF: the tight-binding loop of the floquet mode.  It has no
// convergence test: after NITER passes of the potential and the Floquet
// bands it ends normally with the iteration-bound report.
[[noreturn]] void FLO_FTBSCF(zivazo::RunState& run, FloquetRun& f) {
    bandmode::BandModeRun& d = f.d;
    if (!d.hop.read) engine::TERMINATE("The tight-binding method needs the hopping file: add hop to INPINFO.");
    // A weights mesh that is no multiple of the tetrahedron mesh would leave
    // part of the zone out of the numbers of states.
    if (d.task.tasks.dos != 0) tetrahedra::check_band_pass_meshes(kmesh::band_pass_meshes(d.kmesh, d.ini.par, "FLO_SETUP"));
    bandmode::run_step(run, "Vecgen", [&] { bandmode::make_lattice_vectors(run, d); });
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");

    const bands::WriterStructure ws = bandmode::writer_structure(d);
    tbmodel::FtbRun ftb;
    ftb.s = bandmode::ftb_step_settings(run, d, ws);
    ftb.hop = &d.hop;
    ftb.env = &d.env;
    ftb.basis = tbmodel::model_basis(d.hop, d.ini);
    ftb.model = tbmodel::TightBindingModel(tbmodel::model_geometry(ftb.basis, d.hop, ftb.s.tau, d.env));
    // The fat-band records are scratch: the orderly stop deletes them.
    std::string fat_path;
    if (d.task.tasks.fat != 0 || d.task.tasks.dos != 0) {
        fat_path = zivazo::scratch_file_name(run.files.SCRATCH_DIR, zivazo::trimmed(run.project), ".flofat");
        run.scratch.add(1, fat_path);
    }
    floquet::FloquetState st;
    for (int it = 1; it <= d.ini.niter1; ++it) {
        bandmode::iteration_heading(run, it);
        bandmode::run_step(run, "HubPOT", [&] { bandmode::tight_binding_hub_pot(run, d); });
        bandmode::run_step(run, "FtbFlo", [&] {
            floquet::FLO_FTBFLO(st, ftb, f.flo, ws, fat_path, d.task.tasks.dos != 0,
                                [&](const floquet::FloquetState& s, const floquet::FloquetFatRecords* fat) {
                                    write_tasks(f, ws, s, fat);
                                });
        });
        if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
    }
    zivazo::PRINT_HEADING(run, "Number of iterations exceeded in the SCF1 loop");
}

// FLO_LMTFLO: the Floquet pass over the band pass the step has just run:
// the window of FLOFILE on its bands, then at every point the momentum
// matrix of the basis projected onto the window bands, the Floquet
// Hamiltonian of the window and its quasi-energies.
void FLO_LMTFLO(zivazo::RunState& run, FloquetRun& f, floquet::FloquetState& st, const bandmode::LmtoOpticsInput& in,
                const bands::WriterStructure& ws, const std::string& fat_path) {
    bandmode::BandModeRun& d = f.d;
    const bands::BandPassArrays& a = *in.bands;
    const int nband = a.counts().nband.at(0), nk = static_cast<int>(d.kmesh.XKP.at(0).size());
    const int ld = static_cast<int>(a.EBND.extent.at(0));
    bands::BandTable table;
    table.values = std::span<const double>(a.EBND.data.data(), static_cast<std::size_t>(ld) * static_cast<std::size_t>(nk));
    table.ld = ld;
    table.nband = nband;
    table.nspin = d.ini.nspin;
    table.norbs = d.ini.norbs;
    table.nk = nk;
    st.sz.form = floquet::FORM_LMTO;
    st.sz.nfzone = f.flo.nfzone;
    st.sz.nspin = d.ini.nspin;
    st.sz.norbs = d.ini.norbs;
    st.sz.nband = nband;
    st.sz.nkpt = st.sz.nkpt_wgt = nk;
    st.sz.natom = d.ini.natom;
    floquet::lmto_window(st, table, *in.ef, f.flo, f.files.flo.name);
    floquet::FLO_ALLOCATE(st, "A");
    // The fat bands need only the central zone of every eigenvector; its
    // orbital densities are formed after the pass, on the band pass's own
    // one-centre overlaps (the pass remakes the parameters meanwhile).
    std::unique_ptr<floquet::FloquetFatRecords> fat;
    if (!fat_path.empty()) fat = std::make_unique<floquet::FloquetFatRecords>(fat_path, ws, st.nflo(), nk);
    std::vector<std::vector<floquet::cplx>> zone0(fat ? static_cast<std::size_t>(nk) : 0);
    bandmode::lmto_momentum_pass(run, d, in, [&](int k, std::span<const floquet::cplx> optmat, std::span<const floquet::cplx> states,
                                                 int rows) {
        std::vector<floquet::cplx> g(optmat.begin(), optmat.end());
        floquet::FLO_LMTOPT(st, floquet::MomentumMatrix{rows, g}, states);
        floquet::FLO_LMTMAT(st, f.flo, table.values.subspan(static_cast<std::size_t>(ld) * static_cast<std::size_t>(k - 1),
                                                              static_cast<std::size_t>(nband * d.ini.nspin)),
                            k);
        floquet::FLO_LMTEIG(st, k, 0, &run.files.memory);
        if (fat) zone0[static_cast<std::size_t>(k - 1)] = floquet::central_zone_amplitudes(st);
    });
    if (fat) {
        const bands::PanelBasis basis = bands::panel_basis(*in.setup, potpar::basis_positions(*in.setup, 0), 1);
        const bands::FatOverlaps overlaps = bandmode::valence_overlaps(*in.parameters);
        const floquet::StaticCoefficients layout(basis, d.ini.nspin, d.ini.norbs, nband);
        const floquet::LmtoFatInputs fin{&basis, &overlaps, &ws, &layout, &run.files.memory};
        std::vector<floquet::cplx> record(layout.record_length());
        for (int k = 1; k <= nk; ++k) {
            zivazo::CHECK_ABORT(run);
            in.vectors->read(k, record);
            floquet::FLO_LMTFAT(st, zone0[static_cast<std::size_t>(k - 1)], record, fin, k, fat.get());
        }
    }
    floquet::FLO_ALLOCATE(st, "D");
    write_tasks(f, ws, st, fat.get());
}

// FLO_LMTSCF: the LMTO loop of the floquet mode, the potential and the
// Floquet bands of every iteration on the same stored density: no density
// is made or mixed back and there is no convergence test.
[[noreturn]] void FLO_LMTSCF(zivazo::RunState& run, FloquetRun& f) {
    bandmode::BandModeRun& d = f.d;
    // The quasi-energies are made on the run's own mesh only: a mesh for
    // weights of its own would have none.
    if (d.task.tasks.dos != 0 && (d.kmesh.XKW.empty() || d.kmesh.XKW.at(0).size() != d.kmesh.XKP.at(0).size()))
        engine::stop_in("FLO_LMTSCF",
                        {" The densities of states of the LMTO form of the floquet mode integrate the quasi-energies",
                         " of the run's k-mesh: give the mesh for weights (ndiw of INIFILE) the divisions of the DOSFILE mesh."},
                        "<FLO_LMTSCF>: NDIW DIFFERS FROM NDIV");
    // The fat-band records are scratch: the orderly stop deletes them.
    std::string fat_path;
    if (d.task.tasks.fat != 0 || d.task.tasks.dos != 0) {
        fat_path = zivazo::scratch_file_name(run.files.SCRATCH_DIR, zivazo::trimmed(run.project), ".flofat");
        run.scratch.add(1, fat_path);
    }
    d.keep_all_bands = true;
    const bandmode::LmtLoopSteps s = bandmode::band_loop_steps(run, d);
    bandmode::run_step(run, "Strmsh", s.strmsh);
    bandmode::run_step(run, "Scrcon", s.scrcon);
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");
    if (s.ldiagavg_setup) s.ldiagavg_setup();
    const bands::WriterStructure ws = bandmode::writer_structure(d);
    floquet::FloquetState st;
    for (int it = 1; it <= d.ini.niter1; ++it) {
        bandmode::iteration_heading(run, it);
        if (s.read_density) s.read_density(it);
        bandmode::run_step(run, "FullPOT", s.full_pot);
        if (s.release_density) s.release_density();
        bandmode::run_step(run, "LmtFlo", [&] {
            // The static band pass writes none of the task files: they
            // take the quasi-energies.
            const auto tasks = d.task.tasks;
            d.task.tasks.fat = d.task.tasks.dos = d.task.tasks.frs = 0;
            s.bands();
            d.task.tasks = tasks;
            s.with_band_pass([&](const bandmode::LmtoOpticsInput& in) { FLO_LMTFLO(run, f, st, in, ws, fat_path); });
        });
        if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No SCF loop");
    }
    zivazo::PRINT_HEADING(run, "Number of iterations exceeded in the SCF1 loop");
}

}  // namespace

void FLOQUET_DRIVER(zivazo::RunState& run) {
    FloquetRun f;
    FLO_SETUP(run, f);
    switch (f.d.ini.method) {
        case 1:
        case 2:
            FLO_LMTSCF(run, f);
        case 4:
            FLO_FTBSCF(run, f);
        default:
            return;  // no loop for this method: the run ends without the stop line
    }
}

}  // namespace floquetmode
