#include "bandmode/dmft_step.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/band_task_outputs.h"
#include "bandmode/energy_terms.h"
#include "gutzwiller/tb_driver.h"
#include "bands/band_window.h"
#include "bands/cluster_dos.h"
#include "dmft/image_file.h"
#include "dmft/per_k_inputs.h"
#include "dmft/sphere_sums.h"
#include "dmft/state_files.h"
#include "dmft/task_outputs.h"
#include "dmft/weights_mesh_files.h"
#include "dmft/velocity_sums.h"
#include "dmft/green_ksum.h"
#include "potpar/record_file.h"
#include "runcontrol/print_heading.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "hubfile/write_hub.h"
#include "keyinput/records.h"
#include "kmesh/tetra_grid.h"
#include "runcontrol/file_table.h"
#include "runcontrol/step_gate.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/ftb_run.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The shape of the run's local matrices for the point-group averages.
numkernels::LocalMatrixShape local_shape(const BandModeRun& d) {
    const auto& in = d.hub_in;
    const auto& corr = d.hub.corr;
    numkernels::LocalMatrixShape s;
    s.nlmbg = d.hub.mats.local[zivazo::hub::DHUB].nlm();
    s.natd = s.natom = in.natom;
    s.nspd = s.nspin = in.nspin;
    s.norbs = in.norbs;
    for (int a = 1; a <= in.natom; ++a) s.atom_sort.push_back(in.sort_of_atom[at(a - 1)] + 1);
    s.sort_lmax = in.lmaxb;
    s.icorat = corr.catom;
    s.icorsh.assign(at(in.natom), {});
    for (int a = 1; a <= in.natom; ++a)
        for (int l = 0; l <= in.lmaxb_of_atom(a); ++l) s.icorsh[at(a - 1)].push_back(corr.cshell(l, a));
    return s;
}

// SETDOS on the run: the DOS task's settings and file, the main settings
// (whose panel 1 holds the tight-binding basis while the
// exact-diagonalisation step runs), the environment, the hopping tables and
// the correlated shells of HUBFILE with its chemical potential.
std::function<void(int, int, double)> cluster_dos(BandModeRun& d) {
    return [&d](int l, int atom, double damp) {
        bands::ClusterDosInputs in;
        in.method = d.ini.method;
        in.task = &d.task;
        in.dosfile = d.files.path("dos");
        in.ini = &d.ini;
        in.env = &d.env;
        in.tables = &d.hop.hop;
        in.ncrl = d.hub.ctrl.ncrl;
        in.correlated_atom = [&d](int a) { return d.hub.corr.catom[at(a - 1)] != 0; };
        in.correlated_shell = [&d](int shell_l, int a) { return d.hub.corr.cshell(shell_l, a) != 0; };
        in.mu = d.hub.mesh.chem;
        in.damp_source = "HUBFILE " + d.files.path("hub") + ", section gloc: damsig";
        bands::SETDOS(in, l, atom, damp);
    };
}

// The local step's view of the run.
impurity::StepContext local_context(zivazo::RunState& run, BandModeRun& d, DmftLoopState& st) {
    impurity::StepContext c{d.hub, d.hub_in, st.side, &d.gaunt.GAUNT, [&run] { zivazo::CHECK_ABORT(run); }, {}, {}, {},
                            &run.files.memory};
    if (d.group.group.NGRP > 0) {
        st.shape = local_shape(d);
        auto average = [&run, &d, &st](bool occupation) {
            return [&run, &d, &st, occupation](zivazo::hub::LocalSet& set, double factor) {
                std::vector<numkernels::cplx> work(set.data().size());
                const auto poll = [&run] { zivazo::CHECK_ABORT(run); };
                if (occupation) numkernels::VUR_BLKACC2(d.group.rot, d.group.group, st.shape, set.data(), work, factor, poll);
                else numkernels::VUR_BLKACC1(d.group.rot, d.group.group, st.shape, set.data(), work, factor, poll);
            };
        };
        c.symmetrise = average(false);
        c.symmetrise_occupation = average(true);
    }
    c.sbm_history = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr55");
    if (d.hop.read && d.files.status("hop") != 0) {
        st.tight_binding = {&d.hop, &d.ini, &d.env, d.files.path("hop"), cluster_dos(d)};
        c.tight_binding = &st.tight_binding;
    }
    return c;
}

}  // namespace

void impurity_model_step(zivazo::RunState& run, BandModeRun& d, DmftLoopState& st) {
    // Without a DMFT scheme (no HUBFILE, or a static one) there is no
    // impurity model, and the correlated-electron tables the step's view
    // is made of were never sized.
    if (!zivazo::hub::dmft_scheme(d.hub.ctrl.scheme)) return;
    impurity::StepContext c = local_context(run, d, st);
    impurity::VUR_IMPMOD(c);
}

namespace {

// The k-grid part of the control echo of the GRF and HYB result files.
impurity::TaskEcho task_echo_grid(const BandModeRun& d) {
    impurity::TaskEcho e;
    e.nomg_grf = d.task.green.mesh.n;
    e.kgrid = d.task.kgrid;
    e.ndiv = d.task.ndiv;
    e.ndiw = d.task.ndiw;
    for (const auto& s : d.ini.sorts) e.sort_names.push_back(s.name);
    return e;
}

// The cell and the point group of the Fermi-surface velocity sums.
void velocity_geometry(const BandModeRun& d, dmft::BandPassResults& b) {
    b.cell_volume = d.str.volume;
    b.rotations = &d.group.rot;
    for (int op = 1; op <= d.group.group.NGRP; ++op) b.irgrp.push_back(d.group.group.irgrp(op));
    b.harmonics = {true, d.task.chi.lwave, d.task.chi.tbharm};
}

// The run's tetrahedron integration, which the k-sums of the pass share.
tetrahedra::BandPassSettings integration_settings(const BandModeRun& d) {
    tetrahedra::BandPassSettings g;
    g.bzint = d.ini.bzint;
    g.temp = d.ini.temp;
    g.gausbr = d.ini.gausbr;
    g.nspin = d.ini.nspin;
    g.norbs = d.ini.norbs;
    g.below_structure = d.group.below_structure(d.ini.nspin);
    return g;
}

// The control part the GRF and HYB result files echo: the task's mesh
// count, its k-grid and meshes, and the model's basis shells with their
// principal numbers.
impurity::TaskEcho task_echo(const BandModeRun& d, const tbmodel::FtbRun& ftb) {
    impurity::TaskEcho e = task_echo_grid(d);
    const tbmodel::ModelBasis* basis = &ftb.basis;
    const zivazo::HopModel* hop = &d.hop;
    e.in_basis = [basis](int l, int atom) { return basis->in_basis(l, atom); };
    e.principal = [hop](int l, int atom) { return hop->mq(l, atom); };
    return e;
}

dmft::DmftTasks task_switches(const BandModeRun& d) {
    dmft::DmftTasks t;
    const auto& s = d.task.tasks;
    t.grf = s.grf > 0;
    t.hyb = s.hyb > 0;
    t.fat = s.fat > 0;
    t.dos = s.dos > 0;
    t.frs = s.frs > 0;
    t.img = s.img > 0;
    t.psi = d.files.status("psi");
    t.psk = d.files.status("psk");
    t.qup = d.task.qupswitch;
    t.pol = d.task.polswitch;
    return t;
}

// The band-pass results of the tight-binding bands step.  Only the cycle,
// the local side and the DOS integrate over the zone: an image run's points
// (a bands run over lines) are never integrated.
dmft::BandPassResults model_bands(const zivazo::RunState& run, const BandModeRun& d, tbmodel::FtbRun& ftb) {
    dmft::BandPassResults b;
    b.nbnds = ftb.nbnd();
    b.nkx = ftb.nk(tbmodel::LIST_BAND);
    const bool integrated =
        run.lift > 2 || d.task.tasks.grf > 0 || d.task.tasks.hyb > 0 || d.task.tasks.dos > 0 || d.dmft_zone_sums;
    b.meshes = integrated ? kmesh::band_pass_meshes(d.kmesh, d.ini.par, "VUR_FTBDMFT") : kmesh::point_meshes(d.kmesh, d.ini.par);
    b.nkf = integrated ? b.meshes.fine.points : b.nkx;
    b.eblda = ftb.eband;
    b.ebldaf = b.nkf == b.nkx ? ftb.eband : ftb.eweight;
    b.wkpt = ftb.s.wband;
    if (d.kmesh.links_ok) b.links = d.kmesh.LINKS;
    velocity_geometry(d, b);
    for (int k = 1; k <= b.nkx; ++k) b.kpoints.push_back(ftb.kpoint(k, tbmodel::LIST_BAND));
    b.integration = integration_settings(d);
    const int n = ftb.nroot();
    tbmodel::FtbRun* model = &ftb;
    b.eigenvectors = [model](int k, std::span<dmft::cplx> z) { model->dmft_vectors->read(k, tbmodel::LIST_BAND, z); };
    b.keep_band_shares = d.dmft_band_shares;
    // The model's orbitals are the correlated basis functions: the
    // projection of a band state on a correlated orbital is its component
    // on that orbital.
    std::vector<std::array<int, 3>> orbitals;  // atom, l, m in the order of the correlated orbitals
    for (const auto& sh : zivazo::hub::correlated_shells(d.hub_in, d.hub.corr))
        for (int m = -sh.l; m <= sh.l; ++m) orbitals.push_back({sh.atom, sh.l, m});
    const int nspin = d.ini.nspin;
    b.projections = [model, orbitals, n, nspin](int k, std::span<dmft::cplx> prj) {
        std::vector<dmft::cplx> z(at(n) * at(n));
        model->dmft_vectors->read(k, tbmodel::LIST_BAND, z);
        const int ncor = static_cast<int>(orbitals.size());
        for (int c = 1; c <= n; ++c)
            for (int t = 1; t <= nspin; ++t)
                for (int j = 1; j <= ncor; ++j) {
                    const auto& o = orbitals[at(j - 1)];
                    const int row = model->basis.index(o[0], o[1], o[2], t);
                    prj[at((j - 1) + ncor * ((t - 1) + nspin * (c - 1)))] = row < 0 ? dmft::cplx{} : z[at(row) + at(n) * at(c - 1)];
                }
    };
    return b;
}

dmftmesh::TbPairs model_pairs(const BandModeRun& d, const tbmodel::FtbRun& ftb) {
    dmftmesh::TbPairs p;
    p.natom = d.ini.natom;
    p.nspin = d.ini.nspin;
    p.norbs = d.ini.norbs;
    p.atom_lmax = ftb.basis.lmax;
    for (int l : p.atom_lmax) p.lmax = std::max(p.lmax, l);
    p.tau = ftb.s.tau;
    p.env = &d.env;
    const tbmodel::ModelBasis* basis = &ftb.basis;
    p.row = [basis](int lm, int atom, int spin) {
        const int l = static_cast<int>(std::sqrt(static_cast<double>(lm - 1)) + 1e-9);
        const int m = lm - 1 - l * (l + 1);
        return basis->index(atom, l, m, spin) + 1;
    };
    p.rot = &d.group.rot;
    p.group = &d.group.group;
    p.kshift = ftb.s.kshift;
    return p;
}

// VUR_SETIMG on the bands the lattice pass has just made: the output bands
// are those inside the task's window around the chemical potential, cut to
// the DMFT window.
void write_image(const BandModeRun& d, const bands::WriterStructure& structure, const dmft::BandPassResults& b,
                 const dmft::LatticePass& pass, const dmft::PassContext& c, const dmft::PassTaskFiles& files) {
    dmft::ImageInputs in;
    in.task = &d.task;
    in.structure = &structure;
    in.file = d.files.path("img");
    in.nspin = d.ini.nspin;
    in.norbs = d.ini.norbs;
    in.chem = d.hub.mesh.chem;
    const bands::BandTable t{b.eblda, b.nbnds * d.ini.nspin, b.nbnds, d.ini.nspin, d.ini.norbs, b.nkx};
    const bands::BandWindow w = bands::GET_BAND_WINDOW2(t, in.chem, -d.task.winbot, d.task.wintop);
    in.nlo = std::max(w.nbot, pass.z.iblow);
    in.nhi = std::min(w.ntop, pass.z.ibtop + pass.z.nbxtra);
    in.zfrq = d.hub.meshes.zfrq;
    in.kpoints = b.kpoints;
    in.cube = &b.meshes.coarse;
    const dmft::LatticePass* p = &pass;
    in.energy = [p](int e, int k, int i) { return p->sums.zbnd(e, k, i); };
    if (d.task.fatdata != 0)
        in.characters = [&c, &files, &in](std::string& out, int k, int i) { dmft::VUR_IMGFAT(c, files, out, k, i, in.nlo, in.nhi); };
    dmft::VUR_SETIMG(in);
}

// The control part of the GRF and HYB files of the LMTO loop: the basis
// shells of the valence panel with their principal numbers.
impurity::TaskEcho lmto_task_echo(const BandModeRun& d) {
    impurity::TaskEcho e = task_echo_grid(d);
    const zivazo::IniSettings* ini = &d.ini;
    e.in_basis = [ini](int l, int atom) {
        return l <= ini->valence.lmax_l && ini->orbitals.basatm(l, atom - 1, 0, 0) != 0;
    };
    e.principal = [ini](int l, int atom) { return ini->valence.mqn(l, ini->sort_of(atom - 1), 0, 0); };
    return e;
}

// The valence panel of the band pass as the lattice pass reads it: the
// band energies of the irreducible points, the tetrahedron meshes and the
// projections of the bands on the correlated orbitals (unit 14: band, spin,
// orbital spin with spin-orbit coupling, orbital).
dmft::BandPassResults lmto_bands(const zivazo::RunState& run, const BandModeRun& d, BandPassWork& work) {
    dmft::BandPassResults b;
    const int nspin = d.ini.nspin, norbs = d.ini.norbs;
    b.nbnds = work.nband(1);
    const bands::BandTable t = work.panel1_bands();
    b.nkx = t.nk;
    // An image run over lines or a list integrates nothing: its points are
    // the band pass's points.
    const auto& tasks = d.task.tasks;
    const bool integrated = run.lift > 2 || tasks.grf > 0 || tasks.hyb > 0 || tasks.dos > 0 || d.dmft_zone_sums;
    b.meshes = integrated ? work.meshes() : kmesh::point_meshes(d.kmesh, d.ini.par);
    b.nkf = integrated ? b.meshes.fine.points : b.nkx;
    const int nbd = b.nbnds * nspin;
    for (int k = 1; k <= b.nkx; ++k)
        for (int e = 1; e <= nbd; ++e) b.eblda.push_back(t.values[at(e - 1) + at(t.ld) * at(k - 1)]);
    if (b.nkf == b.nkx) {
        b.ebldaf = b.eblda;
    } else {
        // The band pass's energies on the weights mesh (EBNDW).
        const auto& w = work.arrays().EBNDW;
        const std::size_t ld = w.extent.at(0);
        if (ld < at(nbd) || w.data.size() < ld * at(b.nkf))
            engine::TERMINATE("The band pass kept no energies of the " + std::to_string(b.nkf) + " points of the weights mesh.");
        for (int k = 1; k <= b.nkf; ++k)
            for (int e = 1; e <= nbd; ++e) b.ebldaf.push_back(w.data[at(e - 1) + ld * at(k - 1)]);
    }
    b.wkpt = d.kmesh.WKP.at(0);
    if (d.kmesh.links_ok) b.links = d.kmesh.LINKS;
    velocity_geometry(d, b);
    for (const auto& k : d.kmesh.XKP.at(0)) b.kpoints.push_back({k[0], k[1], k[2]});
    b.integration = integration_settings(d);
    b.keep_band_shares = d.dmft_band_shares;
    potpar::RecordFile* records = work.projection_records();
    const int ncor = d.hub.corr.ncororb, nband = b.nbnds;
    b.projections = [records, ncor, nband, nspin, norbs](int k, std::span<dmft::cplx> prj) {
        std::vector<dmft::cplx> rec(at(nband) * at(nspin) * at(norbs) * at(ncor));
        records->read(k, rec);
        std::fill(prj.begin(), prj.end(), dmft::cplx{});
        std::size_t i = 0;
        for (int ib = 1; ib <= nband; ++ib)
            for (int is = 1; is <= nspin; ++is)
                for (int jo = 1; jo <= norbs; ++jo) {
                    const int c = norbs == 1 ? is : jo;
                    for (int ic = 1; ic <= ncor; ++ic)
                        prj[at((ic - 1) + ncor * ((c - 1) + nspin * (nspin * (ib - 1) + is - 1)))] = rec[i++];
                }
    };
    return b;
}

// QUPFILE and POLFILE of the task files, checked against the structure
// the pass's task files are written for, placed on the weights mesh.
dmft::WeightsMeshFiles weights_files(const zivazo::RunState& run, const BandModeRun& d, const bands::WriterStructure& s,
                                     std::vector<std::array<double, 3>> kptw) {
    dmft::WeightsMeshFiles f;
    f.qup = d.task.qupswitch;
    f.pol = d.task.polswitch;
    f.qupname = d.task.qupname;
    f.polname = d.task.polname;
    f.project = zivazo::trimmed(run.project);
    f.natom = s.natom;
    f.nsort = s.nsort;
    f.nspin = d.ini.nspin;
    f.norbs = d.ini.norbs;
    f.is = s.is;
    f.lmaxb = s.lmaxb;
    f.natsort = s.natsort;
    f.nkapp1 = s.nkapp1;
    f.kptw = std::move(kptw);
    return f;
}

// What both loops' steps are made of: the pass's context, the local side's
// and the step with the run's settings; the scratch names of the mixing
// history, the projection, character and Gutzwiller k-point records are
// booked on the first step.
struct StepFrame {
    dmft::PassContext pass;
    impurity::StepContext local;
    dmft::DmftStep step;

    StepFrame(zivazo::RunState& run, BandModeRun& d, const dmft::BandPassResults& bands, DmftLoopState& st, int method)
        : pass{d.hub, d.hub_in, bands, st.pass, method, [&run] { zivazo::CHECK_ABORT(run); }, &run.files.memory,
               zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, "")},
          local(local_context(run, d, st)),
          step{pass, local, st.mixer} {
        if (st.mixer.history.empty()) {
            st.mixer.history = pass.scratch_prefix + ".scr56";
            st.mixer.nbroy = d.ini.nbroy;
            run.scratch.add(1, st.mixer.history.string());
            run.scratch.add(1, pass.scratch_prefix + ".scr53");
            run.scratch.add(1, pass.scratch_prefix + ".scr52");
            run.scratch.add(1, pass.scratch_prefix + ".scr51");
        }
        step.lift = run.lift;
        step.electrons = d.ini.fill;
        step.tasks = task_switches(d);
        step.grf_file = d.files.path("grf");
        step.hyb_file = d.files.path("hyb");
        step.update_hub = [&d] { zivazo::hub::HUB_UPDATEHUB(2, d.hub_in, d.hub); };
    }
    StepFrame(const StepFrame&) = delete;
    StepFrame& operator=(const StepFrame&) = delete;
};

// The fat-band and DOS files of the pass: the run's task settings, the
// valence points with the mesh that indexes them, the group of the partial
// DOS's average and the pass's character records.
void bind_task_files(const BandModeRun& d, const bands::WriterStructure& structure, const dmft::BandPassResults& b,
                     const std::string& scratch_prefix, dmft::PassTaskFiles& f) {
    const auto& t = d.task;
    f.task = &t;
    f.structure = &structure;
    f.kpoints.kpt = b.kpoints;
    f.kpoints.mesh = b.meshes.coarse;
    f.kpoints.ndiw = d.kmesh.NDIW;
    f.kpoints.alat = d.ini.par;
    if (t.kgrid == KGRID_CUBE && t.mesh_box_set && !d.kmesh.has_weights)
        for (std::size_t c = 0; c < 3; ++c) f.kpoints.origin[c] = -t.mesh_box[3][c];
    f.fat_file = d.files.path("fat");
    f.dos_file = d.files.path("dos");
    f.frs_file = d.files.path("frs");
    f.group = &d.group.group;
    f.rotations = &d.group.rot;
    f.characters_path = scratch_prefix + ".scr52";
}

// The scratch records of the eigenvector files, deleted by an orderly stop
// (listed once, however many steps make them).
void list_scratch(zivazo::RunState& run, const dmft::StateFiles& states) {
    for (const auto& path : states.scratch_paths()) {
        const auto& listed = run.scratch.registry(1);
        if (std::find(listed.begin(), listed.end(), path) == listed.end()) run.scratch.add(1, path);
    }
}

}  // namespace

bool dmft_scheme_built(int scheme) {
    return scheme == zivazo::hub::SCHEME_IMA || scheme == zivazo::hub::SCHEME_RAT || scheme == zivazo::hub::SCHEME_REA ||
           scheme == zivazo::hub::SCHEME_GUZ;
}

void tight_binding_dmft(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb, const bands::WriterStructure& structure,
                        DmftLoopState& st) {
    if (!dmft_scheme_built(d.hub.ctrl.scheme)) return;
    const dmft::BandPassResults bands = model_bands(run, d, ftb);
    if (st.density.empty()) {
        st.pairs = model_pairs(d, ftb);
        st.density = dmftmesh::TbDensityMatrix(st.pairs);
    }
    st.pass.z.ntborb = ftb.basis.ntbs;
    StepFrame frame(run, d, bands, st, dmft::METHOD_FTB);
    dmft::DmftStep& step = frame.step;
    step.grf_echo = step.hyb_echo = task_echo(d, ftb);
    step.tb_pairs = &st.pairs;
    step.tb_density = &st.density;
    dmft::PassTaskFiles files;
    bind_task_files(d, structure, bands, frame.pass.scratch_prefix, files);
    files.tb_row = st.pairs.row;
    // The spin fields of FRSFILE (vecdata = spin) are the band step's.
    if (d.task.frsvec == 2) files.spin = {ftb.spin, ftb.nroot()};
    step.files = &files;
    step.write_image = [&] { write_image(d, structure, bands, st.pass, frame.pass, files); };
    std::vector<std::array<double, 3>> kptw;
    for (int k = 1; k <= bands.nkf; ++k)
        kptw.push_back(bands.nkf == bands.nkx ? bands.kpoints[at(k - 1)] : ftb.kpoint(k, tbmodel::LIST_WEIGHT));
    const dmft::WeightsMeshFiles weights = weights_files(run, d, structure, std::move(kptw));
    step.weights_files = &weights;
    for (int a = 0; a < d.ini.natom; ++a) step.atom_sort_names.push_back(d.ini.sorts[at(d.ini.sort_of(a))].name);
    // The states of the pass replace the band step's in the eigenvector
    // files the run keeps (every state in both, as the band step's): the
    // Gutzwiller quasiparticle states in the band step's own layout (the
    // orbital components of every state, a record a point), the states of
    // the other schemes with their conjugate-left components, one record a
    // point and frequency slot.
    std::vector<dmft::StateFiles::Kept> kept;
    for (const auto& [code, suffix] : {std::pair{"psi", ".q15"}, std::pair{"psk", ".q11"}})
        if (d.files.status(code) == 2) kept.push_back({d.files.path(code), suffix, 1, 0});
    std::unique_ptr<dmft::StateFiles> states;
    if (!kept.empty()) {
        const bool band_layout = d.hub.ctrl.scheme == zivazo::hub::SCHEME_GUZ;
        const dmft::PassContext& pc = frame.pass;
        step.states.begin = [&, band_layout] {
            const dmft::PassSizes& z = pc.pass.z;
            for (auto& k : kept) k.last = z.nt();
            const std::int64_t rows = static_cast<std::int64_t>(z.nspin) * z.ntborb;
            states = std::make_unique<dmft::StateFiles>(
                pc.scratch_prefix, kept,
                [&z, rows, band_layout](int first, int last) {
                    return band_layout ? rows * z.nspin * (last - first + 1)
                                       : dmft::tight_binding_state_record_values(z, first, last);
                },
                static_cast<std::int64_t>(z.nkx) * (band_layout ? 1 : z.nslot()));
            list_scratch(run, *states);
        };
        step.states.point = [](int) {};
        step.states.write = [&states, &pc, band_layout](int k, int iw) {
            states->write([&](potpar::RecordFile& f, int first, int last) {
                if (band_layout) f.write(k, pc.pass.tbcof_r);
                else dmft::write_tight_binding_state_record(pc, f, dmft::state_record(pc.pass.z, k, iw), first, last);
            });
        };
        step.states.end = [&states] { states->save(); };
    }
    dmft::VUR_FTBREA(step);
    dmft::VUR_FTBIMA(step);
    dmft::VUR_FTBRAT(step);
    if (st.guz_mixer.history.empty()) {
        st.guz_mixer.history = st.mixer.history;
        st.guz_mixer.nbroy = d.ini.nbroy;
    }
    gutzwiller::VUR_FTBGUZ(step, st.guz_mixer);
    // The Gutzwiller loop of each SCF iteration starts from the last one's
    // matrices: the run's end is judged by the loop of its last iteration,
    // not by an early loop that met its iteration limit.
    st.limit_reached = d.hub.ctrl.scheme == zivazo::hub::SCHEME_GUZ ? step.limit_reached
                                                                    : st.limit_reached || step.limit_reached;
}

void lmto_dmft(zivazo::RunState& run, BandModeRun& d, BandPassWork& work, const std::function<void()>& density_arrays,
               double& ef, DmftLoopState& st) {
    const int scheme = d.hub.ctrl.scheme;
    if (!dmft_scheme_built(scheme)) return;
    const dmft::BandPassResults bands = lmto_bands(run, d, work);
    st.pass.z.ntborb = 0;
    StepFrame frame(run, d, bands, st, dmft::METHOD_ASA);
    dmft::DmftStep& step = frame.step;
    dmft::PassContext& pc = frame.pass;
    step.grf_echo = step.hyb_echo = lmto_task_echo(d);
    const bands::WriterStructure structure = writer_structure(d);
    dmft::PassTaskFiles files;
    bind_task_files(d, structure, bands, pc.scratch_prefix, files);
    step.write_image = [&] { write_image(d, structure, bands, st.pass, pc, files); };
    std::vector<std::array<double, 3>> kptw;
    const auto& mesh = bands.nkf != bands.nkx ? d.kmesh.XKW.at(0) : d.kmesh.XKP.at(0);
    for (int k = 1; k <= bands.nkf; ++k) kptw.push_back({mesh[at(k - 1)][0], mesh[at(k - 1)][1], mesh[at(k - 1)][2]});
    const dmft::WeightsMeshFiles weights = weights_files(run, d, structure, std::move(kptw));
    step.weights_files = &weights;
    files.lmto = {&work.arrays(), &work.basis(), nullptr, &work.orbitals(), &work.parameters()};
    files.overlaps = valence_overlaps(work.parameters());
    files.open_coefficients = [&work] { work.open_point_coefficients(); };
    files.close_coefficients = [&work] { work.close_point_coefficients(); };
    files.read_coefficients = [&work](int k) { work.read_point_coefficients(k); };
    if (d.task.frsvec == 2) {
        const auto& spin = work.arrays().SPNFLD.data;
        files.spin = {std::span<const bands::cplx>(spin.data(), spin.size()), work.nband(1) * d.ini.nspin};
    }
    step.files = &files;
    bool summed = false;
    dmft::SphereSumInputs sums;
    step.post.begin = [&] {
        work.open_correlated_sums();
        sums = {&work.arrays(),     &work.basis(),             &work.density_records(), &work.orbitals(),
                &work.parameters(), &work.plane_wave_inputs(), &work.plane_wave_kept()};
    };
    step.post.point = [&work](int k) { work.read_point_coefficients(k); };
    step.post.slot = [&pc, &sums](int k, int iw) {
        dmft::VUR_TOSKPT(pc, sums, k, iw);
        dmft::VUR_TOSPAR(pc, sums, k, iw);
    };
    step.post.end = [&] {
        work.close_correlated_sums(density_arrays);
        summed = true;
    };
    // The states of the pass replace the band pass's in the eigenvector
    // files the run keeps: the Gutzwiller quasiparticle states in the band
    // pass's own layout, one record a point; the states of the other schemes
    // with their left vectors, one record a point and frequency slot.  The
    // records are sized when a pass begins, with the band window of the step.
    std::unique_ptr<dmft::StateFiles> states;
    dmft::SphereSumInputs coefficients;
    if (!work.kept_state_files(0).empty()) {
        const bool band_layout = scheme == zivazo::hub::SCHEME_GUZ;
        step.states.begin = [&, band_layout] {
            const dmft::PassSizes& z = pc.pass.z;
            const bands::PanelBasis& basis = work.basis();
            const int norbs = d.ini.norbs;
            coefficients.arrays = &work.arrays();
            coefficients.basis = &basis;
            states = std::make_unique<dmft::StateFiles>(
                pc.scratch_prefix, work.kept_state_files(z.nbxtra),
                [&z, &basis, band_layout, norbs](int first, int last) {
                    return band_layout ? static_cast<std::int64_t>(bands::coefficient_record_length(basis, norbs, last - first + 1))
                                       : dmft::lmto_state_record_values(basis, z, first, last);
                },
                static_cast<std::int64_t>(z.nkx) * (band_layout ? 1 : z.nslot()));
            list_scratch(run, *states);
        };
        step.states.point = [&work](int k) { work.read_point_coefficients(k); };
        step.states.write = [&states, &pc, &coefficients, band_layout](int k, int iw) {
            states->write([&](potpar::RecordFile& f, int first, int last) {
                if (band_layout) dmft::write_state_record(pc, coefficients, f, k, first, last);
                else dmft::write_lmto_state_record(pc, coefficients, f, dmft::state_record(pc.pass.z, k, iw), first, last);
            });
        };
        step.states.end = [&states] { states->save(); };
    }
    dmft::VUR_LMTREA(step);
    dmft::VUR_LMTIMA(step);
    dmft::VUR_LMTRAT(step);
    if (st.guz_mixer.history.empty()) {
        st.guz_mixer.history = st.mixer.history;
        st.guz_mixer.nbroy = d.ini.nbroy;
    }
    gutzwiller::VUR_LMTGUZ(step, st.guz_mixer);
    // The Gutzwiller loop of each SCF iteration starts from the last one's
    // matrices: the run's end is judged by the loop of its last iteration,
    // not by an early loop that met its iteration limit.
    st.limit_reached = d.hub.ctrl.scheme == zivazo::hub::SCHEME_GUZ ? step.limit_reached
                                                                    : st.limit_reached || step.limit_reached;
    ef = d.hub.mesh.chem;
    // Without the post pass the loop has no band sums to go on with.
    if (!summed && !d.dmft_zone_sums) zivazo::PRINT_HEADING(run, "No SCF loop");
}

namespace {

// A DMFT step that never ran leaves no lattice Green function to read.
const dmft::BandPassResults& checked(const dmft::BandPassResults& b, const DmftLoopState& st, const char* routine) {
    if (!st.pass.arrays_made)
        engine::stop_in(routine, {"The DMFT step of the pass made no lattice Green function to read."});
    return b;
}

}  // namespace

DmftPassView::DmftPassView(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb, DmftLoopState& st,
                           const char* routine)
    : bands_(checked(model_bands(run, d, ftb), st, routine)),
      pass_{d.hub, d.hub_in, bands_, st.pass, dmft::METHOD_FTB, [&run] { zivazo::CHECK_ABORT(run); }, &run.files.memory,
            zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, "")} {}

DmftPassView::DmftPassView(zivazo::RunState& run, BandModeRun& d, BandPassWork& work, DmftLoopState& st,
                           const char* routine)
    : bands_(checked(lmto_bands(run, d, work), st, routine)),
      pass_{d.hub, d.hub_in, bands_, st.pass, dmft::METHOD_ASA, [&run] { zivazo::CHECK_ABORT(run); }, &run.files.memory,
            zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, "")} {}

tetrahedra::TrialCount DmftPassView::count(double mu, int slot, const char* routine) {
    const int nw = pass_.pass.z.nw;
    if (slot < 0 || slot > nw + 1)
        engine::stop_in(routine, {"The count of the lattice Green function starts at frequency slot " + std::to_string(slot) +
                                  ", outside the DMFT mesh's slots 0.." + std::to_string(nw + 1) + "."});
    const dmft::KSumCount n = dmft::VUR_TTRINT(pass_, mu, slot, dmft::cplx{}, 1, 1, 0);
    return tetrahedra::TrialCount{n.tos, n.dos};
}

bands::TtrvelResult DmftPassView::fermi_surface_sums(double chem, int nspin, tetrahedra::BandWeights* weights,
                                                     std::optional<dmft::CharacterRows>* rows) {
    // A spectrum with pole states of its own is summed by character rows
    // where they can be found (the weights mesh being the tetrahedron
    // mesh), so that no tetrahedron interpolates a band into a pole state
    // it crosses.
    const bool poles = pass_.pass.z.nbxtra > 0;
    std::optional<dmft::CharacterRows> own = poles ? dmft::rows_by_band_character(pass_) : std::nullopt;
    const dmft::VelocitySums s = dmft::VUR_TTRVEL(pass_, chem, 1, weights, own ? &*own : nullptr);
    bands::TtrvelResult vel = s.plain;
    // The rational scheme's states lie partly or wholly outside band space:
    // the norms and the extended-s shift take each state by its band share,
    // so that a state without one adds nothing.
    if (poles) {
        vel.etat = s.plain.etat_banded;
        vel.etas = s.plain.etas_banded;
        vel.swave = s.plain.swave_banded;
    }
    // The DMFT report gives the norms without the spin factor 2 / nspin the
    // band pass's carry; they are linear in the tetrahedron weights, so the
    // factor is put back here.
    const double spin_factor = 2.0 / nspin;
    for (double& x : vel.etat) x *= spin_factor;
    for (double& x : vel.etat2) x *= spin_factor;
    for (auto& e : vel.etas)
        for (double& x : e) x *= spin_factor;
    for (auto& e : vel.etas2)
        for (double& x : e) x *= spin_factor;
    vel.tost = s.weighted.tost;
    vel.dost = s.weighted.dost;
    vel.toss = s.weighted.toss;
    vel.doss = s.weighted.doss;
    vel.v2t = s.weighted.v2t;
    vel.v2s = s.weighted.v2s;
    vel.vvt = s.weighted.vvt;
    vel.vvs = s.weighted.vvs;
    if (rows) *rows = std::move(own);
    return vel;
}

struct RealAxisWindow::Parts {
    dmft::BandPassResults bands;
    dmft::LatticePass pass;
    dmft::PassContext c;
    int slot = -1;  // the mesh point whose self-energy is set

    Parts(zivazo::RunState& run, BandModeRun& d, dmft::BandPassResults b, int method, int ntborb)
        : bands(std::move(b)),
          c{d.hub, d.hub_in, bands, pass, method, [&run] { zivazo::CHECK_ABORT(run); }, &run.files.memory,
            zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, "")} {
        pass.z.ntborb = ntborb;
        dmft::set_band_window(c);
        dmft::VUR_ALLOCATE(c, 'A');
    }
};

RealAxisWindow::RealAxisWindow(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb)
    : p_(std::make_unique<Parts>(run, d, model_bands(run, d, ftb), dmft::METHOD_FTB, ftb.basis.ntbs)) {}
RealAxisWindow::RealAxisWindow(zivazo::RunState& run, BandModeRun& d, BandPassWork& work)
    : p_(std::make_unique<Parts>(run, d, lmto_bands(run, d, work), dmft::METHOD_ASA, 0)) {}
RealAxisWindow::~RealAxisWindow() { dmft::VUR_ALLOCATE(p_->c, 'D'); }
int RealAxisWindow::first_band() const { return p_->pass.z.iblow; }
int RealAxisWindow::last_band() const { return p_->pass.z.ibtop; }
const std::vector<double>& RealAxisWindow::mesh() const { return p_->c.hub.meshes.womg; }

void RealAxisWindow::matrices(int k, int iw, std::span<dmft::cplx> h, std::span<dmft::cplx> o) {
    if (iw != p_->slot) {
        dmft::VUR_FRQSET(p_->c, iw);
        p_->slot = iw;
    }
    dmft::VUR_GETKVEC(p_->c, k, iw);
    std::copy(p_->pass.hmat.begin(), p_->pass.hmat.end(), h.begin());
    std::copy(p_->pass.omat.begin(), p_->pass.omat.end(), o.begin());
}

double dmft_energy_correction(DmftLoopState& st) {
    impurity::ImpurityEnergies terms;
    impurity::VUR_KEEPTERMS(st.side.kept, terms, 0);
    return terms.eint_w + terms.eint_s - terms.edbc_s;
}

bool tight_binding_energy(zivazo::RunState& run, DmftLoopState& st, TightBindingEnergy& energy) {
    const auto& s = st.pass.sums;
    const auto& z = st.pass.z;
    // The occupation weights carry the spin factor 2 / nspin.
    const double band = FTB_BANDENER(z.nspin, z.norbs, z.nkx, z.nspin * z.nt(), [&s](int j, int k) { return s.wocc(j, k); },
                                     [&s](int j, int k) { return s.ebndv(j, k); });
    // The LDA+U correction has no part in the DMFT schemes.
    return energy.FTB_ENERGY(run, band, 0.0, dmft_energy_correction(st));
}

}  // namespace bandmode
