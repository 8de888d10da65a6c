/*
 * Runs the topology and optics tasks on the bands held in an FtbRun. A step returns false at once
 * when its task switch is zero; otherwise it copies settings and mesh data into a task object and
 * gives the driver callbacks that fetch bands, mesh indices and file settings on demand. Many of
 * these callbacks keep references to the run data or to locals of the step, so the task objects
 * must not outlive the call that builds them. State and k-point numbers passed to the callbacks
 * count from 1, while the arrays behind them count from 0. The optics step also finds a Fermi
 * level and DOS weights before it fills its task.
 */
#include "bandmode/ftb_tasks.h"

#include "bandmode/band_task_outputs.h"
#include "bands/band_window.h"
#include "bands/dos_velocities.h"
#include "bands/task_output.h"
#include "engine/run_stop.h"
#include "kmesh/tetra_grid.h"
#include "optics/optics_driver.h"
#include "runcontrol/step_gate.h"
#include "runcontrol/run_state.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/ftb_run.h"
#include "tetrahedra/fermi_search.h"
#include "topology/tb_binding.h"
#include "topology/tb_topology.h"

#include <cmath>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

topology::Surface surface(const taskfiles::KSurface& s) { return {s.label, s.v}; }

// The mesh type and both divisions come from the task itself, the rest from its topology block.
// The result is a separate copy, so a change the topology code makes to bndtop reaches d.task only
// when the step copies it back.
topology::TopologySettings topology_settings(const BandTaskSettings& task) {
    const auto& top = task.topology;
    topology::TopologySettings s;
    s.scheme = top.topmode;
    s.kgrid = task.kgrid;
    s.trskey = top.trskey;
    s.bndlow = top.bndlow;
    s.bndtop = top.bndtop;
    s.numlow = top.numlow;
    s.numtop = top.numtop;
    s.ndivtor = top.ndivtor;
    s.ndivpla = top.ndivpla;
    s.ndiv = task.ndiv;
    s.ndiw = task.ndiw;
    for (const auto& t : top.tori) s.tori.push_back(surface(t));
    for (const auto& p : top.plaq) s.plaq.push_back(surface(p));
    s.trim.assign(top.trim.begin(), top.trim.end());
    s.area = top.area;
    return s;
}

// Only the identity carries states on the Weyl mesh in this build.
void require_identity(const BandModeRun& d, int g) {
    const auto& grp = d.group.group;
    const auto t = grp.taugrp(g);
    // An operation counts as the identity when its translation vanishes, its rotation is the unit
    // matrix, both to 1e-10, and it maps each atom onto itself. Operations count from 1, so g = 1
    // reads rotl1[0].
    bool identity = std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]) <= 1e-10;
    const auto u = d.kmesh_ops.rotl1[at(g - 1)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            identity = identity && std::abs(u[at(i + 3 * j)] - (i == j ? 1.0 : 0.0)) <= 1e-10;
    // The atom map is tested as well as the matrix, because the atom callback of the topology step
    // returns its atom unchanged.
    for (int a = 1; a <= grp.natom; ++a) identity = identity && grp.ipatom(a, g) == a;
    if (!identity)
        engine::TERMINATE(
            "The Weyl links of mesh points that a symmetry operation carries (TOP_GETKFTB2 with a group element other "
            "than the identity) are not available in this build: set lgroup = Unit in INIFILE.");
}

}  // namespace

bool ftb_topology_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb) {
    if (d.task.tasks.top == 0) return false;
    // Only the plain and LDA+U schemes have the bands the links are made of.
    if (d.ini.later.hub_scheme > 2) return false;
    topology::TopologyTask task;
    task.set = topology_settings(d.task);
    task.method = topology::METHOD_FTB;
    task.nspin = d.ini.nspin;
    task.norbs = d.ini.norbs;
    task.natom = d.ini.natom;
    task.nbst = ftb.nbnd();
    task.nkpt = ftb.nk(tbmodel::LIST_BAND);
    // The largest l of the basis sets the size of the lm block: lmax = 2 gives (2 + 1) * (2 + 1) =
    // 9. An empty lmax list leaves 0 and a block of 1.
    int lmax = 0;
    for (int l : ftb.basis.lmax) lmax = std::max(lmax, l);
    task.nlm1 = (lmax + 1) * (lmax + 1);
    task.memory = &run.files.memory;

    topology::TbTopologyRun t;
    // The run keeps a pointer to the local task, so what the topology calls change in task.set can
    // be read back from it after them.
    t.task = &task;
    t.model = topology::tb_link_model(ftb);
    t.file.path = d.files.path("top");
    t.file.requested = true;
    const bands::WriterStructure ws = writer_structure(d);
    // The structure data is captured by value, so this callback does not depend on the local ws.
    t.file.to_task = [ws](const Vec3& v) { return bands::to_task_representation(v, ws); };
    t.file.chempot = ftb.s.chem;
    t.file.band_window = [&ftb](double c, double lo, double hi) { return topology::tb_band_window(ftb, c, lo, hi); };
    t.file.kpt = ftb.s.kband;
    const int nroot = ftb.nroot();
    // States run fastest and the stride is nroot, not the number of bands nbnd. With nroot = 10,
    // state 3 at k-point 2 is element 2 + 10 * 1 = 12.
    t.file.eband = [&ftb, nroot](int state, int k) { return ftb.eband[at((state - 1) + nroot * (k - 1))]; };
    t.file.parity = [&ftb, nroot](int state, int k) {
        // A run without parities has an empty array; zero is returned then instead of indexing
        // into it.
        return ftb.parity.empty() ? tbmodel::cplx{} : ftb.parity[at((state - 1) + nroot * (k - 1))];
    };
    for (std::size_t i = 0; i < 3; ++i) t.file.kstep[i] = d.kmesh.DKV[i];
    t.file.log = &engine::output();
    const kmesh::GridIndex& ikv = d.kmesh.IKV;
    const kmesh::GridIndex& iop = d.kmesh.IOPV;
    t.kmeshidx = [&ikv](int i1, int i2, int i3) { return ikv(i1, i2, i3); };
    t.kmeshgrp = [&iop](int i1, int i2, int i3) { return iop(i1, i2, i3); };
    // A vector of whole coordinates in the reciprocal basis.
    const auto& rbas = d.str.rbas;
    // The vector is projected on the three rows of rbas and accepted only if each projection is
    // within 1e-6 of a whole number. With unit rows, (1, 0, 2) passes and (0.5, 0, 0) fails. The
    // tolerance absorbs rounding in the components.
    t.lattice_vector = [&rbas](const Vec3& v) {
        for (const auto& a : rbas) {
            const double c = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
            if (std::abs(c - std::round(c)) > 1e-6) return false;
        }
        return true;
    };
    // The rotation, the spin rotation and the translation below are those of the identity whatever
    // operation is passed, which holds only as long as no other operation carries a mesh point.
    t.group.rotation = [](int, int m, int mp, int) { return tbmodel::cplx(m == mp ? 1.0 : 0.0); };
    t.group.spin_rotation = [](int p, int pp, int) { return tbmodel::cplx(p == pp ? 1.0 : 0.0); };
    // This is the group callback that enforces the restriction: asking for the image of an atom
    // under any operation but the identity ends the run with a message.
    t.group.atom = [&d](int atom, int g) {
        require_identity(d, g);
        return atom;
    };
    t.group.tau = [](int, int) { return Vec3{}; };
    std::vector<Vec3> run_qvec;
    t.run_qvec = &run_qvec;
    // Both results are stored before they are combined. Writing the calls directly into the || of
    // the return would skip the link step whenever the field step returned true.
    const bool field = topology::FTB_TOPFLD(t);
    const bool links = topology::FTB_TOPLNK(t);
    tbmodel::FTB_ALLOCATE(ftb, 'D');
    // The task settings keep the window the task used (bndtop may now be
    // the Fermi level).
    d.task.topology.bndtop = task.set.bndtop;
    return field || links;
}

}  // namespace bandmode

namespace bandmode {

namespace {

// The Fermi level of the task and the DOS weights there: the band-pass
// search over the tetrahedron mesh with the run's electron count, or the
// level of the settings evaluated once ("keep").
struct FermiWeights {
    // Starts as the level of the settings and ends as the level returned by the search.
    double ef = 0.0;
    tetrahedra::BandWeights weights;
};

// The count callback hands the same f.weights to BND_TTRINT at each trial level, so the weights
// returned are those left by the last trial. The callback refers to the local f and is used only
// inside the search.
FermiWeights fermi_weights(const BandModeRun& d, const tbmodel::FtbRun& ftb, const tetrahedra::BandPassMeshes& meshes,
                           const tetrahedra::BandPassSettings& settings, const tetrahedra::BandPassBands& bands,
                           engine::MemoryBook* memory) {
    FermiWeights f;
    f.ef = ftb.s.chem;
    // With kfrm equal to 2 the level in ftb.s.chem is kept: the band limits are not consulted and
    // the search gets a limit of 1 instead of 100.
    const bool keep = d.ini.kfrm == 2;
    if (!keep) {
        bands::BandTable t{ftb.eband, ftb.nroot(), ftb.nbnd(), d.ini.nspin, d.ini.norbs, ftb.nk(tbmodel::LIST_BAND)};
        bands::GET_BAND_LIMITS(t, f.ef, d.ini.fill);
    }
    auto count = [&](double ef) {
        const tetrahedra::LevelCount c = tetrahedra::BND_TTRINT(ef, 0, meshes, settings, bands, f.weights, memory);
        return tetrahedra::TrialCount{c.tos, c.dos};
    };
    const tetrahedra::FermiSearchResult r = tetrahedra::TTR_EFERMI(f.ef, d.ini.fill, keep ? 1 : 100, 1e-9, 0.8, count);
    f.ef = r.ef;
    return f;
}

}  // namespace

bool ftb_optics_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb) {
    if (d.task.tasks.opt == 0) return false;
    // The weights below are built on the tetrahedron mesh, so a task with k-points from a cube,
    // lines or a list is stopped before any work is done.
    if (d.task.kgrid != KGRID_GBAS)
        engine::stop_in("FTB_OPTICS", {"The optics sums run over the tetrahedron mesh of the zone:",
                                       "set k-grid = gbas in the optics task file."});
    const BandTaskSettings& task = d.task;
    const tetrahedra::BandPassMeshes meshes = kmesh::band_pass_meshes(d.kmesh, d.ini.par, "OPTTET");
    tetrahedra::BandPassSettings settings;
    settings.bzint = d.ini.bzint;
    settings.temp = d.ini.temp;
    settings.gausbr = d.ini.gausbr;
    settings.nspin = d.ini.nspin;
    settings.norbs = d.ini.norbs;
    const int nroot = ftb.nroot();
    // The weights mesh is the band mesh unless the step solved its own.
    const bool own_weights = ftb.nk(tbmodel::LIST_WEIGHT) > ftb.nk(tbmodel::LIST_BAND);
    // A reference, not a copy: ew names one of the two arrays of ftb, and the weight callbacks
    // further down read through it.
    const std::vector<double>& ew = own_weights ? ftb.eweight : ftb.eband;
    tetrahedra::BandPassBands bands;
    bands.nband = ftb.nbnd();
    // Without separate weight bands both views look at ftb.eband. The stride is nroot in either
    // case, even though only nbnd bands are declared.
    bands.on_weights_mesh = {ew, nroot};
    bands.on_tetrahedron_mesh = {ftb.eband, nroot};
    // This must come before the task is filled, because t.chempot takes the level found here and
    // the DOS weights of the loop are read from fw.
    FermiWeights fw = fermi_weights(d, ftb, meshes, settings, bands, &run.files.memory);

    optics::OpticsTask t;
    t.requested = true;
    t.scheme = task.optics.scheme;
    t.nomg = task.optics.mesh.n;
    // The mesh has nomg intervals and so nomg + 1 points: nomg = 200 copies 201 values. At least
    // one value is copied even for nomg = 0, so omega must never be empty.
    t.omg.assign(task.optics.mesh.omega.begin(), task.optics.mesh.omega.begin() + std::max(t.nomg + 1, 1));
    t.method = 4;
    t.nspin = d.ini.nspin;
    t.norbs = d.ini.norbs;
    t.nbnd = ftb.nbnd();
    t.nkpt = ftb.nk(tbmodel::LIST_BAND);
    t.chempot = fw.ef;
    t.cellvol = d.str.volume;
    // Every band of the model takes part: the pairs without occupied or
    // empty states at a point get no weight from the tetrahedra anyway.
    t.itbot = 1;
    t.ittop = ftb.nbnd();
    const optics::PairWeightMesh mesh(meshes, [&ew, nroot](int state, int point) {
        return ew[at((state - 1) + nroot * (point - 1))];
    });
    optics::TbVelocityModel vm;
    // The velocity model points into ftb instead of copying the model and its hoppings, so ftb
    // must stay unchanged in place until the loop ends.
    vm.model = &ftb.model;
    vm.hop = &ftb.hop->hop;
    vm.funk = ftb.s.hopmod == tbmodel::HOPMOD_FUNK;
    vm.alat = d.ini.par;
    vm.ntborb = ftb.nbnd();
    vm.kpt = ftb.s.kband;
    vm.kshift = ftb.s.kshift;
    // Lets the velocity code check for an abort request of the run during its work.
    vm.poll = [&run] { zivazo::CHECK_ABORT(run); };
    vm.read_record = [&ftb](int k, std::span<tbmodel::cplx> r) { ftb.window_vectors->read(k, tbmodel::LIST_BAND, r); };

    optics::OpticsRun r;
    r.task = &t;
    r.mesh = &mesh;
    r.group = optics::point_group(d.kmesh_ops.rotl1);
    optics::OptfileInputs& f = r.file;
    f.path = d.files.path("opt");
    f.meshkind = task.optics.kind;
    f.wbnd = task.optics.wbnd;
    f.kgrid = task.kgrid;
    f.ndiv = task.ndiv;
    f.ndiw = task.ndiw;
    f.window = task.optics.window;
    f.echo.enrfile = task.optics.files.enrname;
    f.echo.qupfile = task.optics.files.qupname;
    f.echo.polfile = task.optics.files.polname;
    f.echo.cube = task.cubevec;
    for (const auto& l : task.dirs) f.echo.dirs.push_back({l.start, l.end, l.start_label, l.end_label});
    f.echo.klst = task.klst;
    const bands::WriterStructure ws = writer_structure(d);
    f.echo.to_task = [ws](const Vec3& v) { return bands::to_task_representation(v, ws); };
    f.alat = d.ini.par;
    // Evaluates the velocity tensor afresh for the energy asked for. The weights go into a local
    // object, so the Fermi-level weights in fw that the loop still needs are not overwritten.
    f.velocity_tensor = [&](double energy) {
        bands::TtrvelInputs in;
        in.meshes = &meshes;
        in.settings = &settings;
        in.bands = bands;
        in.volume = d.str.volume;
        tetrahedra::BandWeights w;
        const bands::TtrvelResult v = bands::BND_TTRVEL(energy, 1, in, w);
        std::array<double, 9> M{};
        // The 3 by 3 tensor is stored with the first index fastest: a = 0, b = 2 lands in M[6].
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) M[at(a + 3 * b)] = v.vvt[at(a)][at(b)];
        return M;
    };
    for (std::size_t i = 0; i < 3; ++i) f.kstep[i] = d.kmesh.DKV[i];
    const kmesh::GridIndex& ikv = d.kmesh.IKV;
    const kmesh::GridIndex& iop = d.kmesh.IOPV;
    f.kirr = [&ikv](int i1, int i2, int i3) { return ikv(i1, i2, i3); };
    f.kop = [&iop](int i1, int i2, int i3) { return iop(i1, i2, i3); };
    // Carries a vector with the inverse of operation op; the two copies only change between the
    // vector types of the two modules.
    f.carry = [&d](int op, const Vec3& v) {
        const kmesh::Vec3 w = d.kmesh_ops.inverse_image(op, kmesh::Vec3{v[0], v[1], v[2]});
        return Vec3{w[0], w[1], w[2]};
    };
    f.eband = [&ftb, nroot](int state, int k) { return ftb.eband[at((state - 1) + nroot * (k - 1))]; };
    f.band_window = [&ftb](double c, double lo, double hi) { return topology::tb_band_window(ftb, c, lo, hi); };
    // Copies the nroot energies of one k-point: with nroot = 10 and k = 2 these are elements 10 to
    // 19.
    r.energies = [&ftb, nroot](int k) {
        return std::vector<double>(ftb.eband.begin() + nroot * (k - 1), ftb.eband.begin() + nroot * k);
    };
    // States and points count from 1 in the weights, while the returned vector starts at 0, hence
    // j - 1.
    r.dos_weights = [&fw, nroot](int k) {
        std::vector<double> w(at(nroot));
        for (int j = 1; j <= nroot; ++j) w[at(j - 1)] = fw.weights.dos(j, k);
        return w;
    };
    r.velocities = [&t, &vm](int k) {
        optics::OPT_OPTDHK(t, vm, k);
        optics::OPT_GETKFTB(t, vm, k);
    };
    // The loop runs to its end here, while t, mesh, vm, fw and the other locals behind the
    // pointers and callbacks are still alive.
    optics::optics_loop(r);
    return true;
}

}  // namespace bandmode
