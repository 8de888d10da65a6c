/*
 * Runs the tight-binding band task and the later tasks that reuse its bands. FTB_BNDRUN fills one
 * FtbBandState with the hopping model, the zone integration, the band pass and, for the DMFT
 * schemes, the stored Bloch matrices; the DMFT, Green-function, optics, susceptibility and odf
 * steps read that state instead of solving the bands again. The band task therefore has to come
 * first, and a step stops the run with a message when a part it tests for is absent. The model,
 * integration, pass and density are built on first need and then kept, so a repeated band task
 * reuses them. The other functions turn run settings and tables into the inputs of those passes.
 */
#include "scf/ftb_band_run.h"

#include "scf/dmft_iteration_step.h"
#include "scf/grf_task_settings.h"
#include "scf/rational_task_files.h"

#include "bandmode/band_task_outputs.h"
#include "bands/band_window.h"
#include "densities/band_window.h"
#include "engine/run_stop.h"
#include "kmesh/tetra_grid.h"
#include "results/dos_file.h"
#include "results/fat_file.h"
#include "results/frs_file.h"
#include "optics_tb/optics_run.h"
#include "scf/odf_task_step.h"
#include "chi_tb/chi_run.h"
#include "dmft_pass/ftb_drivers.h"
#include "dmft_pass/ftb_dmft_run.h"
#include "dmft_pass/local_symmetry.h"
#include "harmonics/coulomb.h"
#include "hubinput/older_hubfile.h"
#include "impurity_model/hubbard1_step.h"
#include "impurity_model/impurity_driver.h"
#include "hubinput/older_hub_state.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_blocks.h"
#include "kernels/specfun.h"
#include "runcontrol/file_table.h"
#include "runcontrol/step_gate.h"
#include "scfsetup/setup_inputs.h"
#include "setup/band_pass_hub.h"
#include "settings/hop_model.h"
#include "tbmodel/model_basis.h"

#include <algorithm>
#include <string>

namespace devuzu6 {

namespace {

// The run's tables count in int while containers index by size_t. A negative i would wrap to a
// huge index, so a size that could come out negative is clamped before it gets here.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// What the band task needs before any work: the hopping model.
void refuse_missing(const OlderInputData& input) {
    if (!input.hop.read) engine::TERMINATE("The tight-binding method needs the hopping file: add hop to INPINFO.");
}

// The basis channels of the result files: those of the model's basis, with
// the principal quantum numbers of the settings where they have one.
ResultChannels channels(const bands::WriterStructure& ws, const TbModel& m) {
    // Both lists get one entry per atom, even for an atom without channels: lmaxb = 2 gives three
    // slots, lmaxb = -1 gives an empty list. Entry a - 1 therefore still belongs to atom a.
    ResultChannels c;
    for (int a = 1; a <= ws.natom; ++a) {
        const int lmax = ws.lmaxb_of_atom(a);
        c.flag.emplace_back(at(std::max(0, lmax + 1)), 0);
        c.nprinc.emplace_back(at(std::max(0, lmax + 1)), 0);
        for (int l = 0; l <= lmax; ++l) {
            // The atom's own lmax is tested first, so in_basis is not asked about an l above it. A
            // skipped channel keeps 0 in both lists, which readers of nprinc take as "no number".
            if (l > m.basis.lmax[at(a - 1)] || !m.basis.in_basis(l, a)) continue;
            c.flag.back()[at(l)] = 1;
            const auto& np = ws.nprinc[at(a - 1)];
            // Without a positive number in the settings the lowest principal number possible for l
            // is taken, l + 1: an l = 2 channel becomes 3, an l = 0 channel 1.
            c.nprinc.back()[at(l)] = l < static_cast<int>(np.size()) && np[at(l)] > 0 ? np[at(l)] : l + 1;
        }
    }
    return c;
}

// The settings of the result files at Fermi energy ef, for the band pass
// and the DMFT pass alike.
FatFileSettings fat_settings(const OlderBandRun& d, const FtbBandState& st, const ResultChannels& c, double ef) {
    FatFileSettings f;
    f.file = d.files.path("fat");
    f.ndivdir = d.task.ndivdir;
    f.dirs = d.task.dirs;
    f.efermi = ef;
    // A pointer into st, not a copy: the settings may be used only while st lives and its
    // structure stays in place.
    f.structure = &st.structure;
    f.channels = c;
    return f;
}

DosFileSettings dos_settings(const OlderBandRun& d, const FtbBandState& st, const ResultChannels& c, double ef) {
    DosFileSettings f;
    f.file = d.files.path("dos");
    f.nenrdos = d.task.nenrdos;
    // The mesh the settings reader built from DOSFILE: points 0..nenrdos.
    if (d.task.nenrdos >= 0 && static_cast<int>(d.task.edos.size()) > d.task.nenrdos) {
        // The range is set only if the mesh holds its last point: nenrdos = 400 needs 401 entries.
        // Otherwise emin and emax keep the defaults of DosFileSettings.
        f.emin = d.task.edos.front();
        f.emax = d.task.edos[at(d.task.nenrdos)];
    }
    f.ndiv = d.kmesh.NDIV;
    f.ndiw = d.kmesh.NDIW;
    f.efermi = ef;
    f.structure = &st.structure;
    f.channels = c;
    // The group and its rotations are pointed to inside d, so d has to outlive these settings.
    f.group = &d.group.group;
    f.rotations = &d.group.rot;
    return f;
}

FrsFileSettings frs_settings(const OlderBandRun& d, const FtbBandState& st, double ef) {
    FrsFileSettings f;
    f.file = d.files.path("frs");
    f.ndiv = d.kmesh.NDIV;
    f.ndiw = d.kmesh.NDIW;
    f.efermi = ef;
    f.cube = d.task.cubevec;
    f.mesh = kmesh::point_meshes(d.kmesh, d.ini.par).coarse;
    f.alat = d.ini.par;
    f.structure = &st.structure;
    return f;
}

// What the lda+sgm tasks (GRF, odf) hand their pass of the band task's
// records: the correlated channels and each atom's double counting, held
// here while the pass input points at them.
struct SgmPassParts {
    // Entry atom - 1 belongs to atom. pass_input hands out references into this vector, so it must
    // not grow or be reordered once a pass input exists.
    std::vector<impurity::AtomSlice> vdc;
    std::vector<CorrelatedChannel> shells;
    SgmPassParts(const FtbDmftRecords& rec, const hub::OlderHubState& hs)
        : shells(correlated_channels(rec.settings, *rec.layout)) {
        for (int a = 1; a <= rec.settings.natom; ++a) vdc.push_back(local_set_slice(rec.settings, hs.mats[2], a));
    }
    // The returned input points at this object's shells, and its vdc function captures this. The
    // object must therefore stay where it is, neither moved nor destroyed, until the pass has
    // finished; the same goes for rec and run. The callers keep it as a local beside the input.
    // nmsb is not set here, so a task that needs it adds it afterwards.
    FtbPassInput pass_input(zivazo::RunState& run, const FtbDmftRecords& rec, const hub::OlderHubState& hs) const {
        FtbPassInput pass;
        pass.settings = &rec.settings;
        pass.layout = rec.layout.get();
        pass.bands = rec.bands.get();
        pass.brd = hs.dmft.brddmf;
        pass.channels = &shells;
        pass.vdc = [this](int atom) -> const impurity::AtomSlice& { return vdc.at(at(atom - 1)); };
        pass.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
        return pass;
    }
};

}  // namespace

// Returns quietly unless the run has an odf file and uses the lda+sgm scheme. Past that test,
// missing bands are an error and stop the run.
void FTB_ODFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, FtbBandState& st) {
    const hub::OlderHubState& hs = input.hub;
    if (d.files.status("odf") == 0 || hs.ctrl.scheme != hub::SCHEME_SGM) return;
    if (!st.pass || !st.dmft || !st.integration_ready)
        engine::stop_in("FTB_ODFRUN", {"The odf task needs the bands of the tight-binding band task of this run."});
    const FtbDmftRecords& rec = *st.dmft;
    const SgmPassParts parts(rec, hs);

    OdfPassSource src;
    src.pass = parts.pass_input(run, rec, hs);
    src.meshes = &st.integration.meshes;
    src.alat = st.integration.meshes.lattice_constant;
    const TbBandPass* pass = st.pass.get();
    const double alat = src.alat;
    // The velocity matrices are made on demand for each k from the kept band pass. The function
    // holds a plain pointer to that pass, so st.pass must not be replaced while src is in use.
    src.velocity = [pass, alat](int k, VelocityMatrices& v) { OPT_FTBDHK(*pass, k, alat, v); };
    ODF_TASK_STEP(d, hs, src);
}

// Collects the meshes, broadening settings and symmetry data that the k-sums need. The result
// keeps a pointer to the rotations of d, and FTB_BNDRUN stores it in the state, so d has to live
// as long as that state is used.
TbIntegration zone_integration(const OlderBandRun& d, const char* routine) {
    TbIntegration in;
    in.meshes = kmesh::band_pass_meshes(d.kmesh, d.ini.par, routine);
    in.settings.bzint = d.ini.bzint;
    in.settings.temp = d.ini.temp;
    in.settings.gausbr = d.ini.gausbr;
    in.settings.nspin = d.ini.nspin;
    in.settings.norbs = d.ini.norbs;
    in.volume = d.str.volume;
    in.rotations = &d.group.rot;
    // Operations are counted from 1 in the group but from 0 here: irgrp[0] belongs to operation 1.
    for (int g = 1; g <= d.group.group.NGRP; ++g) in.irgrp.push_back(d.group.group.irgrp(g));
    return in;
}

TbOpticsSettings optics_settings(const OlderBandRun& d) {
    TbOpticsSettings s;
    const auto& mesh = d.task.optics.mesh;
    // The mesh runs from 0 to n inclusive, so n = 100 gives 101 frequencies; the second test stops
    // at the end of a shorter table.
    for (int f = 0; f <= mesh.n && f < static_cast<int>(mesh.omega.size()); ++f) s.omega.push_back(mesh.omega[at(f)]);
    // An empty mesh still yields one point, zero frequency, so the optics run gets at least one
    // entry to work on.
    if (s.omega.empty()) s.omega.push_back(0.0);
    // Each operation's Cartesian rotation: its l = 1 block applied to the
    // unit vectors.
    for (int g = 1; g <= d.group.group.NGRP; ++g) {
        const auto u = d.group.rot.u(d.group.group.irgrp(g));
        // A view of the nine entries of the 3 x 3 block for l = 1 inside u. It does not own them,
        // so u has to stay alive through the loop below.
        const std::span<const kernels::Complex> d1(u.data() + harmonics::lblock_offset(1), 9);
        Rotation3 M{};
        for (int j = 0; j < 3; ++j) {
            double x = 0, y = 0, z = 0;
            // The comparisons become the coordinates of unit vector j, and its image fills column
            // j of M. For j = 0 the input is (1, 0, 0) and x, y, z go to M[0][0], M[1][0] and
            // M[2][0].
            kernels::LIB_ROTVEC(j == 0, j == 1, j == 2, x, y, z, d1, 1);
            M[0][at(j)] = x;
            M[1][at(j)] = y;
            M[2][at(j)] = z;
        }
        s.rotations.push_back(M);
    }
    s.file.file = d.files.path("opt");
    s.file.ndiv = d.kmesh.NDIV;
    s.file.ndiw = d.kmesh.NDIW;
    return s;
}

// Builds the model from the tables of the older hopping file. The sizes are checked before
// anything is built, then the file's numbering is put into the newer reader's form so that the
// same basis and geometry builders can be used.
TbModel older_hopfile_model(const OlderHopModel& hop, const zivazo::IniSettings& ini, const std::vector<Vec3>& tau,
                            const lattice::ClusterTables& env) {
    // The bond sums address the tables with the sizes of the run's sorts
    // and clusters: tables of other sizes would be read out of place.
    const hopping::HoppingArrays& t = hop.tb;
    int lmax = 0;
    // The orbital dimension of the tables follows from the largest lmaxb among the atoms, so a
    // single atom with lmaxb = 2 makes it 9 for all of them.
    for (int a = 0; a < ini.natom; ++a) lmax = std::max(lmax, ini.sorts.at(at(ini.sort_of(a))).lmaxb);
    // Multiplied in size_t, so large tables do not overflow int. With nlm = 9, two atoms, nenv1 =
    // 20 and one spin and one norbs, the count is 9 * 9 * 2 * 20 = 3240.
    const std::size_t cells = at(t.nlm) * at(t.nlm) * at(t.natom) * at(t.nenv1) * at(t.nspin) * at(t.norbs);
    if (t.nlm != (lmax + 1) * (lmax + 1) || t.natom != ini.natom || t.nenv1 != env.NENVMAX + 1 || t.nspin != ini.nspin ||
        t.norbs != ini.norbs || t.hoppings.size() != cells || t.overlaps.size() != cells || tau.size() != at(ini.natom) ||
        hop.orbindex.size() != at(ini.natom))
        engine::stop_in("FTB_BNDRUN", {"The hopping tables read from HOPFILE do not fit the run's atoms,",
                                       "orbital shells, spins or clusters."});
    // The newer reader's basis numbering is the same table (running number
    // of orbital lm of each atom, 0 outside the basis); the older HOPFILE
    // has no Peierls field, so every shell's is zero.
    zivazo::HopModel numbering;
    numbering.ntb = hop.norb;
    numbering.tbindex = hop.orbindex;
    numbering.prls.reset(lmax, ini.natom, 0.0);
    numbering.axext.reset(lmax, ini.natom, {0.0, 0.0, 0.0});
    TbModel m;
    // The basis has to be ready before the next line, because the geometry of the bonds is made
    // from it.
    m.basis = tbmodel::model_basis(numbering, ini);
    m.bonds = tbmodel::TightBindingModel(tbmodel::model_geometry(m.basis, numbering, tau, env));
    m.tables = t;
    // Same length as the hoppings, filled with zeros: nothing read from the file goes into it
    // here.
    m.pmat.assign(t.hoppings.size(), cplx{});
    m.fill = hop.fill;
    return m;
}

// Returns a recipe, not a model: the tables are converted when ftb_model calls it, which happens
// only while the state has no model. It holds d and input by reference, so both must still exist
// at that time.
HoppingSource hopfile_model(const OlderBandRun& d, const OlderInputData& input) {
    return [&d, &input] {
        std::vector<Vec3> tau;
        for (const auto& p : d.str.atpos) tau.push_back({p[0], p[1], p[2]});
        return older_hopfile_model(input.hop, d.ini, tau, d.env);
    };
}

// Built at the first call and shared afterwards, so the band task and the DMFT step write to the
// same density object. st.model must already be set, since it is dereferenced here.
FtbDensity& run_density(const OlderBandRun& d, FtbBandState& st) {
    if (!st.density) {
        std::vector<std::string> labels;
        for (int a = 0; a < d.ini.natom; ++a) {
            // Each label is exactly 10 characters wide: "for " takes 4 and the sort name at most
            // 6. A name "Fe" gives "for Fe" followed by four blanks.
            std::string label = "for " + d.ini.sorts.at(at(d.ini.sort_of(a))).name.substr(0, 6);
            label.resize(10, ' ');
            labels.push_back(label);
        }
        st.density = devuzu6::ftb_density(*st.model, d.env, d.group.group, d.group.rot, std::move(labels));
    }
    return *st.density;
}

TbModel& ftb_model(const OlderBandRun& d, const OlderInputData& input, FtbBandState& st, const HoppingSource& source) {
    if (!st.model) {
        // Tested again here because this function can be called without going through FTB_BNDRUN,
        // and the source reads the hopping tables.
        if (!input.hop.read) engine::TERMINATE("The tight-binding method needs the hopping file: add hop to INPINFO.");
        st.model = std::make_unique<TbModel>(source());
        st.structure = bandmode::writer_structure(d);
        st.frames = chi_frames(input.hop, d.ini);
        // The chemical potential of the settings only seeds the level. As this block runs once,
        // later rounds start from the level the previous round left in st.efermi.
        st.efermi = d.ini.chem;
    }
    return *st.model;
}

// One round of the band task. The bands are solved, the density matrix is summed with the weights
// already held, and the result files are written. From run level 3 on, the Fermi level and weights
// are then renewed and, except under lda+ima and lda+rat, the density matrix is summed again. The
// state must be passed back unchanged on the next round.
void FTB_BNDRUN(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input, FtbBandState& st,
                const HoppingSource& source) {
    refuse_missing(input);
    ftb_model(d, input, st, source);
    const bool dos = d.task.tasks.dos != 0, fat = d.task.tasks.fat != 0;
    // The zone integrals need the tetrahedron mesh (a fat-band run has its
    // k-points on lines instead).
    const bool grf = input.hub.ctrl.scheme == hub::SCHEME_SGM && d.task.tasks.grf != 0;
    // The DMFT loop of lda+ima runs its k-sums at every run level.
    const bool dmft_sums = input.hub.ctrl.scheme == hub::SCHEME_IMA && !fat;
    const bool odf = input.hub.ctrl.scheme == hub::SCHEME_SGM && d.files.status("odf") != 0;
    // Every user of zone integrals is listed here, including the Fermi level search further down
    // (run level 3 and above). A new task that needs the integration has to be added, or its step
    // will stop for want of integration_ready.
    if ((dos || grf || dmft_sums || odf || d.files.status("opt") != 0 || d.task.tasks.hiq != 0 || run.lift >= 3) &&
        !st.integration_ready) {
        st.integration = zone_integration(d, "FTB_BNDRUN");
        st.integration_ready = true;
    }
    // Set up once. Later rounds skip this block, so the scratch files are registered a single time
    // and the settings below, such as dos and fat, are those of the first round.
    if (!st.pass) {
        TbBandSettings s;
        s.nspin = d.ini.nspin;
        s.norbs = d.ini.norbs;
        for (const auto& k : d.kmesh.XKP.at(0)) s.kmain.push_back({k[0], k[1], k[2]});
        // The second mesh is passed on only if it has more points than the main one. With equal
        // sizes kweight stays empty, and the DMFT settings below then take nkp2 = nkp.
        if (!d.kmesh.XKW.empty() && d.kmesh.XKW[0].size() > d.kmesh.XKP[0].size())
            for (const auto& k : d.kmesh.XKW[0]) s.kweight.push_back({k[0], k[1], k[2]});
        s.vectors = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".ftbvec");
        run.scratch.add(1, s.vectors.string());
        if (dos || fat) {
            s.projections = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".ftbprj");
            run.scratch.add(1, s.projections.string());
        }
        // The pass is kept in st and holds run by reference through this function, so run must
        // outlive the state's use.
        s.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
        s.memory = &run.files.memory;
        // The DMFT schemes keep every point's Bloch matrices for their pass.
        if (input.hub.ctrl.scheme >= hub::SCHEME_IMA) {
            const int nkp = static_cast<int>(s.kmain.size());
            const int nkp2 = s.kweight.empty() ? nkp : static_cast<int>(s.kweight.size());
            // The order is fixed: the layout is made from the settings, and the band records from
            // both. The settings also keep a pointer to the basis of *st.model, which must stay in
            // place.
            st.dmft = std::make_unique<FtbDmftRecords>();
            st.dmft->settings = ftb_pass_settings(d, input, *st.model, nkp, nkp2);
            st.dmft->layout = std::make_unique<PassLayout>(st.dmft->settings);
            const std::string path = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr57");
            run.scratch.add(1, path);
            st.dmft->bands = std::make_unique<BandRecords>(st.dmft->settings, *st.dmft->layout, path);
            // Called by the pass for its points, with ik and the mesh. It holds the bare address
            // of the records, so st.dmft must not be replaced while the pass lives.
            s.store_matrices = [records = st.dmft.get()](int ik, int mesh, const std::vector<cplx>& h,
                                                         const std::vector<cplx>& o) {
                records->bands->put(ik, mesh == MESH_MAIN, h, o);
            };
        }
        st.pass = std::make_unique<TbBandPass>(std::move(s), *st.model);
    }
    TbBandPass& pass = *st.pass;
    pass.run();
    // RUNMODE psi: the eigenvector file of the pass is the wave-function file.
    if (d.files.status("psi") == 2) pass.save_vectors(d.files.path("psi"));
    FtbDensity& density = run_density(d, st);
    // Reads st at each call rather than copying weights. The first loop below therefore sees the
    // weights held before this round's search, and the loop after the search sees the new ones,
    // through the same function.
    const StateWeight weight = [&st](int j, int k) { return st.weight(j, k); };
    for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(density, pass, weight, k, 0);

    // Under lda+rat the DMFT pass writes these files from its lattice bands.
    if (input.hub.ctrl.scheme != hub::SCHEME_RAT) {
        const ResultChannels result_channels = channels(st.structure, *st.model);
        if (fat) WRIFAT(fat_settings(d, st, result_channels, st.efermi), pass);
        if (dos) WRIDOS(dos_settings(d, st, result_channels, st.efermi), pass, st.integration);
        if (d.task.tasks.frs != 0) WRIFRS(frs_settings(d, st, st.efermi), pass);
    }
    // Below run level 3 the round ends with bands and files; st.efermi and the weights stay as
    // they were.
    if (run.lift < 3) return;

    // The start of the search: the middle of a gap at the filling, if any.
    const bands::BandTable table{pass.emain, pass.states(), pass.n(), pass.settings().nspin, pass.settings().norbs,
                                 pass.points(MESH_MAIN)};
    // A copy, so that moving the starting value into a gap does not touch st.efermi until the
    // search returns its result.
    double ef = st.efermi;
    bands::GET_BAND_LIMITS(table, ef, st.model->fill);
    st.efermi = tb_fermi_level(ef, pass, st.integration, st.weights);
    st.weights_ready = true;
    // Kept apart from st.weights and dropped on return, so this call does not disturb the weights
    // that the density matrix is about to use.
    tetrahedra::BandWeights velocity_weights;
    TTRVEL(st.efermi, 0, pass, st.integration, velocity_weights);
    // The linear-response band counts at the new level, listed only.
    const MainPanelBands main{pass.n(), pass.settings().nspin, pass.settings().norbs, pass.points(MESH_MAIN), pass.emain};
    (void)BAND_COUNTS(st.efermi, d.ini.window, main);
    // The DMFT iteration's final pass makes the density matrix of lda+ima
    // and lda+rat.
    if (input.hub.ctrl.scheme == hub::SCHEME_IMA || input.hub.ctrl.scheme == hub::SCHEME_RAT) return;
    for (int k = 1; k <= pass.points(MESH_MAIN); ++k) FTB_DMATK(density, pass, weight, k, 1);
    FTB_PREPARE(density, run.print_unit(), [&run] { zivazo::CHECK_ABORT(run); });
    if (older_static_scheme(d.hub.ctrl.scheme)) put_local_occupations(density.dm, d.hub.mats.local[zivazo::hub::DHUB]);
}

// Describes the model to the DMFT pass and checks that both number the orbitals alike. The result
// refers to the basis inside model by pointer, so it is valid only as long as that model is
// neither moved nor destroyed.
PassSettings ftb_pass_settings(const OlderBandRun& d, const OlderInputData& input, const TbModel& model, int nkp, int nkp2) {
    PassSettings p;
    p.natom = d.ini.natom;
    p.nspin = d.ini.nspin;
    p.norbs = d.ini.norbs;
    p.nkap = 1;  // a tight-binding basis has one orbital per channel
    p.nbas = model.n();
    p.nkp = nkp;
    p.nkp2 = nkp2;
    p.scheme = input.hub.ctrl.scheme;
    // Sorts are counted from 0 in the settings and from 1 in the pass, hence the + 1.
    for (int a = 0; a < d.ini.natom; ++a) p.atom_sort.push_back(d.ini.sort_of(a) + 1);
    for (const auto& sort : d.ini.sorts) {
        p.sort_lmaxb.push_back(sort.lmaxb);
        p.sort_lmaxt.push_back(sort.lmaxt);
    }
    const tbmodel::ModelBasis* basis = &model.basis;
    // With one orbital per channel only tail 1 exists; any other tail is reported as outside the
    // basis.
    p.basis_channel = [basis](int l, int atom, int tail) { return tail == 1 && basis->in_basis(l, atom); };
    p.correlated_atom.assign(at(d.ini.natom), 0);
    std::vector<std::vector<int>> shell(at(d.ini.natom));
    std::vector<std::vector<int>> npol(at(d.ini.natom));
    for (const hub::Shell& sh : hub::correlated_shells(input.hub_in, input.hub)) {
        p.correlated_atom[at(sh.atom - 1)] = 1;
        auto& f = shell[at(sh.atom - 1)];
        auto& n = npol[at(sh.atom - 1)];
        // The flags grow to reach l but never shrink, and npol follows their length, so both lists
        // stay equally long. Shells l = 2 and then l = 1 on one atom leave length 3, with entries
        // 1 and 2 set.
        f.resize(std::max(f.size(), at(sh.l + 1)), 0);
        n.resize(f.size(), 0);
        f[at(sh.l)] = 1;
        n[at(sh.l)] = input.hub.slot(sh.atom, sh.l).npol;
    }
    // The tables are captured by value, so this function and npol below stay valid after the local
    // lists are gone. An l outside an atom's list counts as not correlated, and npol is then 0.
    p.correlated_shell = [shell](int l, int atom) {
        const auto& f = shell[at(atom - 1)];
        return l >= 0 && at(l) < f.size() && f[at(l)] != 0;
    };
    p.npol = [npol](int l, int atom) {
        const auto& n = npol[at(atom - 1)];
        return l >= 0 && at(l) < n.size() ? n[at(l)] : 0;
    };
    // The pass numbers the rows atom by atom, l and m ascending; the model
    // must hold its orbitals in that order.
    const PassLayout layout(p);
    for (int a = 1; a <= p.natom; ++a)
        for (int l = 0; l <= basis->lmax[at(a - 1)]; ++l)
            for (int m = -l; m <= l && basis->in_basis(l, a); ++m)
                if (basis->index(a, l, m, 1) + 1 != layout.idxbas(l, m, a, 1, 1))
                    engine::stop_in("FTB_BNDRUN", {"The tight-binding orbitals of HOPFILE are not numbered atom by atom with l and m",
                                                   "ascending (orbital l = " + std::to_string(l) + ", m = " + std::to_string(m) +
                                                       " of atom " + std::to_string(a) + "): the DMFT pass cannot address them."});
    return p;
}

// Does nothing unless the scheme is lda+sgm and the grf task is on. The input it builds points at
// locals of this function and at st, which is enough because FTB_GRFRUN is called before they go
// out of scope.
void FTB_GRFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, FtbBandState& st) {
    if (input.hub.ctrl.scheme != hub::SCHEME_SGM || d.task.tasks.grf == 0) return;
    if (!st.pass || !st.dmft || !st.integration_ready)
        engine::stop_in("FTB_GRFRUN", {"The Green-function task needs the bands of the tight-binding band task of this run."});
    const FtbDmftRecords& rec = *st.dmft;
    const PassSettings& p = rec.settings;
    const hub::OlderHubState& hs = input.hub;
    const SgmPassParts parts(rec, hs);

    FtbGrfInput in;
    in.pass = parts.pass_input(run, rec, hs);
    in.pass.nmsb = hs.dmft.nmsb;
    // The level comes from the DMFT part of the hub state, not from st.efermi of the band task.
    in.grf = grf_task_settings(d, hs.dmft.efermi, "FTB_GRFRUN");
    // The principal numbers of the model's channels, as the band task's
    // result files give them.
    const ResultChannels rc = channels(st.structure, *st.model);
    // Gives the number of radial nodes, n - l - 1, from the first atom of the sort that has a
    // positive n for l: n = 4, l = 2 gives 1, and n = 3, l = 2 gives 0. If no atom of the sort has
    // one, the answer is 0. The second argument is ignored.
    in.grf.mqn = [&rc, &p](int l, int, int sort) {
        for (int a = 1; a <= p.natom; ++a)
            if (p.atom_sort[at(a - 1)] == sort && at(l) < rc.nprinc[at(a - 1)].size() && rc.nprinc[at(a - 1)][at(l)] > 0)
                return rc.nprinc[at(a - 1)][at(l)] - l - 1;
        return 0;
    };
    in.sigma = real_axis_sigma(p, hs);
    in.ksum.meshes = &st.integration.meshes;
    in.ksum.bzint = d.ini.bzint;
    in.ksum.temp = d.ini.temp;
    in.ksum.gausbr = d.ini.gausbr;
    in.ksum.mesh = &hs.dmft.meshes;
    in.rot = &d.group.rot;
    in.group = &d.group.group;
    in.grffile = d.files.path("grf");
    in.slot53 = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".scr53");
    run.scratch.add(1, in.slot53);
    in.memory = &run.files.memory;
    FTB_GRFRUN(in);
}

// Returns true when the iteration reports that its limit was reached, and false when the step had
// nothing to do or only wrote files. The density matrix of the run is replaced only in the full
// case.
bool FTB_DMFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, OlderInputData& input, FtbBandState& st) {
    hub::OlderHubState& hs = input.hub;
    const bool rational = hs.ctrl.scheme == hub::SCHEME_RAT;
    const bool dos = d.task.tasks.dos != 0, fat = d.task.tasks.fat != 0, frs = d.task.tasks.frs != 0;
    // Below run level scf the lda+rat pass only makes its result files.
    const bool files_only = rational && run.lift < 3;
    // With no result file asked for, a pass below run level 3 would produce nothing, so the step
    // ends before testing for the bands.
    if (files_only && !dos && !fat && !frs) return false;
    // Only the k-sums need the tetrahedron mesh: a fat-band run of lda+rat
    // has its k-points on lines.
    if (!st.dmft || !st.model || (!st.integration_ready && !(files_only && !dos)))
        engine::stop_in("FTB_DMFRUN1", {"The DMFT iteration needs the bands of the tight-binding band task of this run."});
    const FtbDmftRecords& rec = *st.dmft;
    const PassSettings& p = rec.settings;
    const int nmsb = hs.dmft.nmsb;
    // This local hides the function of the same name, which is why the call further down is
    // written devuzu6::channels.
    const std::vector<CorrelatedChannel> channels = correlated_channels(rec.settings, *rec.layout);
    DmftBandSource src;
    src.routine = "FTB_DMFRUN1";
    src.pass.settings = &rec.settings;
    src.pass.layout = rec.layout.get();
    src.pass.bands = rec.bands.get();
    src.pass.brd = hs.dmft.brddmf;
    src.pass.nmsb = nmsb;
    src.pass.channels = &channels;
    src.meshes = &st.integration.meshes;
    src.valence = st.model->fill;
    src.files_only = files_only;
    // lda+rat: the pass's own fat-band, DOS and Fermi-surface files in
    // every iteration, from the lattice bands with the poles' states.
    const ResultChannels result_channels = devuzu6::channels(st.structure, *st.model);
    // The function is called with the pass input, not here. It captures this function's locals by
    // reference, which holds because src is used only by the DMFT_ITERATION_STEP call below.
    if (rational && (dos || fat || frs))
        src.result_files = [&](FtbDmftInput& in) {
            if (dos || fat) {
                in.projections = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".dmfprj");
                run.scratch.add(1, in.projections.string());
            }
            in.files_only = files_only;
            RationalTaskFiles files;
            // The level is not known yet, so the settings carry 0.0 and the writer receives the
            // level of the pass as a separate argument.
            if (fat) files.fat = fat_settings(d, st, result_channels, 0.0);
            if (dos) files.dos = dos_settings(d, st, result_channels, 0.0);
            if (frs) files.frs = frs_settings(d, st, 0.0);
            files.nspin = p.nspin;
            files.norbs = p.norbs;
            // The lattice problem has more states than the basis: 18 orbitals with 5 extra ones
            // give nb = 23.
            files.nb = p.nbas + rec.layout->nextra();
            files.kpoint = [&st](int k) { return st.pass->settings().kmain[at(k - 1)]; };
            // files is local to the enclosing function and is therefore copied, while in is the
            // object that stores this function and can be referred to directly.
            in.pass_files = [&in, files](const LatticePoles& poles, GreenWeights& w, double ef) {
                write_rational_task_files(files, in, poles, w, ef);
            };
        };
    const FtbDmftResult r = DMFT_ITERATION_STEP(run, d, input, src, st.kept);
    // Leaves before the density is replaced: a files-only pass must not change the density matrix
    // of the run.
    if (files_only) return false;
    // The final pass's density matrix is the run's from here on.
    put_dmft_density(run_density(d, st), *st.pass, r.density, run.print_unit(), [&run] { zivazo::CHECK_ABORT(run); });
    zivazo::print_line(run, " DMFT: " + std::to_string(r.iterations) + " iterations, " +
                                (r.converged ? "converged" : "not converged") + ", chemical potential " +
                                std::to_string(r.efermi) + " Ry");
    return r.limit_reached;
}

void FTB_OPTRUN_STEP(OlderBandRun& d, FtbBandState& st) {
    // The task switch also stands for the odf task, which the band task refuses.
    if (d.files.status("opt") == 0) return;
    if (!st.pass || !st.integration_ready)
        engine::stop_in("FTB_OPTRUN", {"The optics task needs the bands of the tight-binding band task of this run."});
    const TbBandPass& pass = *st.pass;
    const bands::BandTable table{pass.emain, pass.states(), pass.n(), pass.settings().nspin, pass.settings().norbs,
                                 pass.points(MESH_MAIN)};
    // A copy again: the optics run starts from the gap-adjusted level, and st.efermi keeps the
    // band task's value for the steps that follow.
    double ef = st.efermi;
    bands::GET_BAND_LIMITS(table, ef, st.model->fill);
    FTB_OPTRUN(pass, st.integration, optics_settings(d), ef);
}

// Builds, for each atom, the rotation blocks of its shells from the axis, angle and inversion flag
// in the hopping file. The list is empty if no hopping file was read; otherwise entry a - 1
// belongs to atom a.
std::vector<std::vector<cplx>> chi_frames(const OlderHopModel& hop, const zivazo::IniSettings& ini) {
    std::vector<std::vector<cplx>> frames;
    if (!hop.read) return frames;
    for (int a = 1; a <= ini.natom; ++a) {
        const int lmax = ini.sorts.at(at(ini.sort_of(a - 1))).lmaxb;
        // The inner and outer limits keep the array non-empty even for lmaxb = -1, where the loop
        // below does not run and the entry stays zero.
        std::vector<cplx> D(at(std::max(harmonics::lblock_length(std::max(lmax, 0)), 1)));
        for (int l = 0; l <= lmax; ++l) {
            const OlderShellFrame& f = hop.out(l, a);
            // Each call adds the block of one l to the shared array D, so the array must be sized
            // for the atom's largest l beforehand.
            harmonics::LIB_LROTMAT(l, f.axis, f.angle, f.inv != 0 ? 1.0 : 0.0, 1.0, D, static_cast<int>(D.size()));
        }
        frames.push_back(std::move(D));
    }
    return frames;
}

// Gathers the run data for the susceptibility task. The k-mesh and its operations are referred to
// inside d by pointer, so the settings must not outlive d; the frames are left for the caller to
// fill in.
TbChiSettings chi_settings(const OlderBandRun& d, const bands::WriterStructure& ws,
                           const std::vector<std::vector<int>>& nprinc) {
    TbChiSettings s;
    const zivazo::QPointRecord& qp = d.qpoints;
    // Bounded by the stated count and by the table's length, so a count larger than the table does
    // not read past its end.
    for (int iq = 1; iq <= qp.nqpnt && iq <= static_cast<int>(qp.qpnt.size()); ++iq) {
        const auto& q = qp.qpnt[at(iq - 1)];
        s.qpoints.push_back({q[0], q[1], q[2]});
    }
    const auto& mesh = d.task.chi.mesh;
    for (int f = 0; f <= d.task.chi.n && f < static_cast<int>(mesh.omega.size()); ++f) s.omega.push_back(mesh.omega[at(f)]);
    if (s.omega.empty()) s.omega.push_back(0.0);
    s.broad = d.ini.broad;
    s.window = d.ini.window;
    s.kmesh = &d.kmesh;
    s.group = &d.kmesh_ops;
    const kmesh::KMeshInput kin = scfsetup::kmesh_input(d.ini, d.str, d.group);
    s.reciprocal = kin.B;
    s.bzshift = kin.BZSHIFT;
    // Each operation as the eigenvector step carries the stored states
    // with it: the atom images, their positions, the rotation of the
    // harmonics and of the spin.
    const numkernels::SpaceGroup& g = d.group.group;
    for (int op = 1; op <= g.NGRP; ++op) {
        ChiOperation o;
        for (int a = 1; a <= g.natom; ++a) {
            o.atom.push_back(g.ipatom(a, op));
            o.image.push_back(g.rdc(a, op));
        }
        const auto u = d.group.rot.u(g.irgrp(op));
        o.rotation.assign(u.begin(), u.end());
        // Stores the 2 x 2 spin matrix with the first index running fastest: i = 0, 1, 2, 3 takes
        // the elements (1,1), (2,1), (1,2), (2,2).
        for (int i = 0; i < 4; ++i) o.spin[at(i)] = g.uspingrp(1 + i % 2, 1 + i / 2, op);
        s.operations.push_back(std::move(o));
    }
    // The weights are divided by the number of spins: with nspin = 2 a stored 0.02 is passed on as
    // 0.01.
    for (double w : d.kmesh.WKP.at(0)) s.point_weights.push_back(w / d.ini.nspin);
    for (int a = 1; a <= ws.natom; ++a) {
        // ws.is holds sort numbers from 1, so an atom of sort 2 takes sortname[1]. nprinc must
        // have an entry for each atom, as channels() provides.
        s.sort_name.push_back(ws.sortname[at(ws.is[at(a - 1)] - 1)]);
        s.nprinc.push_back(nprinc.at(at(a - 1)));
    }
    return s;
}

void FTB_CHIRUN_STEP(OlderBandRun& d, FtbBandState& st) {
    if (d.task.tasks.hiq == 0) return;
    if (!st.pass || !st.integration_ready)
        engine::stop_in("FTB_CHIRUN", {"The susceptibility task needs the bands of the tight-binding band task of this run."});
    const TbBandPass& pass = *st.pass;
    TbChiSettings s = chi_settings(d, st.structure, channels(st.structure, *st.model).nprinc);
    // The frames were made together with the model in ftb_model, so they match the basis of the
    // kept bands.
    s.frames = st.frames;
    const bands::BandTable table{pass.emain, pass.states(), pass.n(), pass.settings().nspin, pass.settings().norbs,
                                 pass.points(MESH_MAIN)};
    double ef = st.efermi;
    bands::GET_BAND_LIMITS(table, ef, st.model->fill);
    FTB_CHIRUN(pass, st.integration, s, ef);
}

}  // namespace devuzu6
