/*
 * Runs the topology, optics and transport tasks on the bands of the tight-binding model. Each step
 * returns false at once when its task is not asked for, and the loop uses a true result to decide
 * whether the run stops there. The steps fill a task record with closures that read energies,
 * vectors and velocities out of FtbRun on demand, then hand it to the general task code. The
 * closures hold references, so a record is usable only while the run's data and the step's locals
 * live.
 */
#include "bandmode/ftb_tasks.h"

#include "bandmode/band_task_outputs.h"
#include "bandmode/dmft_step.h"
#include "bandmode/optics_run.h"
#include "bandmode/transport_run.h"
#include "hubfile/hub_state.h"
#include "bands/task_output.h"
#include "engine/run_stop.h"
#include "optics/velocity.h"
#include "runcontrol/step_gate.h"
#include "runcontrol/run_state.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"
#include "tbmodel/band_scratch.h"
#include "tbmodel/ftb_run.h"
#include "tbmodel/model_bands.h"
#include "topology/tb_binding.h"
#include "topology/tb_topology.h"

#include <cmath>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

topology::Surface surface(const taskfiles::KSurface& s) { return {s.label, s.v}; }

}  // namespace

// Merges the topology block with the task-wide kgrid, ndiv and ndiw into a record of its own. The
// task may move bndtop in this record, and ftb_topology_step copies that one value back into the
// run's settings.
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

namespace {

// The group tables a Weyl mesh point's states are carried with from their
// irreducible point: the harmonic rotation of the element's rotation, its
// spin rotation (the identity without spin-orbit coupling), the atom it
// brings onto an atom and that atom's lattice shift (k in units of 2 pi / a,
// the shift in units of a: the phase is exp(2 pi i k . shift)).
topology::GroupCarry group_carry(const BandModeRun& d) {
    const harmonics::RotationData& rot = d.group.rot;
    const numkernels::SpaceGroup& grp = d.group.group;
    // Group elements count from 1: with NGRP = 48, both 0 and 49 end in TERMINATE. The closures
    // below take this check by copy, since the local one is gone when they are called.
    const auto element = [&grp](int g) {
        if (g < 1 || g > grp.NGRP)
            engine::TERMINATE("TOP_GETKFTB2: the Weyl mesh names the group element " + std::to_string(g) + ", outside 1.." +
                              std::to_string(grp.NGRP) + ".");
        return g;
    };
    topology::GroupCarry c;
    c.rotation = [&rot, &grp, element](int l, int m, int mp, int g) {
        return rot.u(grp.irgrp(element(g)))[at(harmonics::lblock_index(l, m, mp))];
    };
    c.spin_rotation = [&grp, element](int p, int pp, int g) {
        if (grp.USPINGRP.empty()) return tbmodel::cplx(p == pp ? 1.0 : 0.0);
        return grp.uspingrp(p, pp, element(g));
    };
    c.atom = [&grp, element](int atom, int g) { return grp.ipatom(atom, element(g)); };
    c.tau = [&grp, element](int atom, int g) {
        const auto r = grp.rdc(atom, element(g));
        return Vec3{r[0], r[1], r[2]};
    };
    return c;
}

}  // namespace

// The returned closures refer to the k-mesh index tables and the lattice basis inside d, so d has
// to outlive the mesh. The writer structure is a local and is therefore copied into to_task.
TopologyMesh bind_topology_file(const BandModeRun& d, topology::TopfileInputs& file, double chempot) {
    file.path = d.files.path("top");
    file.requested = true;
    const bands::WriterStructure ws = writer_structure(d);
    file.to_task = [ws](const Vec3& v) { return bands::to_task_representation(v, ws); };
    file.chempot = chempot;
    for (std::size_t i = 0; i < 3; ++i) file.kstep[i] = d.kmesh.DKV[i];
    file.log = &engine::output();
    TopologyMesh m;
    const kmesh::GridIndex& ikv = d.kmesh.IKV;
    const kmesh::GridIndex& iop = d.kmesh.IOPV;
    m.kmeshidx = [&ikv](int i1, int i2, int i3) { return ikv(i1, i2, i3); };
    m.kmeshgrp = [&iop](int i1, int i2, int i3) { return iop(i1, i2, i3); };
    // A vector of whole coordinates in the reciprocal basis.
    const auto& rbas = d.str.rbas;
    // The product with a direct basis vector is the coordinate along the matching reciprocal one.
    // 1.9999995 is 5e-7 from 2 and passes, 0.5 fails, and one failing coordinate is enough for
    // false.
    m.lattice_vector = [&rbas](const Vec3& v) {
        for (const auto& a : rbas) {
            const double c = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
            if (std::abs(c - std::round(c)) > 1e-6) return false;
        }
        return true;
    };
    return m;
}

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
    int lmax = 0;
    for (int l : ftb.basis.lmax) lmax = std::max(lmax, l);
    task.nlm1 = (lmax + 1) * (lmax + 1);
    task.memory = &run.files.memory;

    // t keeps the addresses of task and, further down, run_qvec; both are locals of this function,
    // which suffices because the two topology calls finish before it returns.
    topology::TbTopologyRun t;
    t.task = &task;
    t.model = topology::tb_link_model(ftb);
    TopologyMesh mesh = bind_topology_file(d, t.file, ftb.s.chem);
    t.kmeshidx = std::move(mesh.kmeshidx);
    t.kmeshgrp = std::move(mesh.kmeshgrp);
    t.lattice_vector = std::move(mesh.lattice_vector);
    t.file.band_window = [&ftb](double c, double lo, double hi) { return topology::tb_band_window(ftb, c, lo, hi); };
    t.file.kpt = ftb.s.kband;
    const int nroot = ftb.nroot();
    // States and k-points count from 1 and the states of one k-point lie together: state 3 at k =
    // 2 with nroot = 10 is entry 2 + 10 = 12.
    t.file.eband = [&ftb, nroot](int state, int k) { return ftb.eband[at((state - 1) + nroot * (k - 1))]; };
    t.file.parity = [&ftb, nroot](int state, int k) {
        return ftb.parity.empty() ? tbmodel::cplx{} : ftb.parity[at((state - 1) + nroot * (k - 1))];
    };
    t.roots_at = [&ftb](const Vec3& k) { return tbmodel::model_roots_at(ftb, k); };
    t.group = group_carry(d);
    std::vector<Vec3> run_qvec;
    t.run_qvec = &run_qvec;
    // Both calls are made before their results are joined: an || between the calls themselves
    // would skip FTB_TOPLNK whenever FTB_TOPFLD returned true.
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

OpticsBands model_task_bands(const BandModeRun& d, tbmodel::FtbRun& ftb) {
    const int nroot = ftb.nroot();
    // The weights mesh is the band mesh unless the step solved its own or
    // read stored bands for it.
    const bool own_weights = ftb.nk(tbmodel::LIST_WEIGHT) > ftb.nk(tbmodel::LIST_BAND) || ftb.s.band_source == 2;
    OpticsBands b;
    b.table = {ftb.eband, nroot, ftb.nbnd(), d.ini.nspin, d.ini.norbs, ftb.nk(tbmodel::LIST_BAND)};
    // With 200 weight points against 64 band points the weights use eweight; with equal lists they
    // use eband, unless stored bands were read.
    b.weights_mesh = own_weights ? ftb.eweight : ftb.eband;
    b.method = 4;
    b.ef_start = ftb.s.chem;
    b.band_window = [&ftb](double c, double lo, double hi) { return topology::tb_band_window(ftb, c, lo, hi); };
    return b;
}

namespace {

// Points into ftb and captures run and ftb by reference, so the model must not outlive them.
// ftb.hop and, once a record is read, ftb.window_vectors have to be set, as both are dereferenced.
optics::TbVelocityModel velocity_model(zivazo::RunState& run, const BandModeRun& d, tbmodel::FtbRun& ftb) {
    optics::TbVelocityModel vm;
    vm.model = &ftb.model;
    vm.hop = &ftb.hop->hop;
    vm.funk = ftb.s.hopmod == tbmodel::HOPMOD_FUNK;
    vm.alat = d.ini.par;
    vm.ntborb = ftb.nbnd();
    vm.kpt = ftb.s.kband;
    vm.kshift = ftb.s.kshift;
    vm.poll = [&run] { zivazo::CHECK_ABORT(run); };
    vm.read_record = [&ftb](int k, std::span<tbmodel::cplx> r) { ftb.window_vectors->read(k, tbmodel::LIST_BAND, r); };
    return vm;
}

}  // namespace

bool ftb_optics_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb) {
    if (d.task.tasks.opt == 0) return false;
    const OpticsBands b = model_task_bands(d, ftb);
    const optics::TbVelocityModel vm = velocity_model(run, d, ftb);
    run_optics_task(run, d, "FTB_OPTICS", b, [&vm](optics::OpticsTask& t, int k) {
        optics::OPT_OPTDHK(t, vm, k);
        optics::OPT_GETKFTB(t, vm, k);
    });
    return true;
}

bool ftb_transport_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb) {
    if (d.task.tasks.tra == 0) return false;
    const int nspin = d.ini.nspin, norbs = d.ini.norbs, nbnd = ftb.nbnd();
    TransportBands tb;
    tb.bands = model_task_bands(d, ftb);
    // Declared outside the branch so that the window lives until run_transport_task has returned;
    // it stays null for the other schemes.
    std::unique_ptr<RealAxisWindow> dmft;
    if (d.hub.ctrl.scheme == zivazo::hub::SCHEME_REA) {
        dmft = std::make_unique<RealAxisWindow>(run, d, ftb);
        real_axis_bands(tb, *dmft, d, "FTB_TRANSP");
    } else {
        // The plain bands with a lifetime 1 / (2 damtra).
        broadened_bands(tb, d.task.transport.damtra);
    }
    const int no = ftb.nbnd();
    tb.vectors.band_vectors = [&ftb, no, nspin, norbs](int k) {
        // Each factor is widened before the product, which keeps large models clear of int
        // overflow. no = 10 with nspin = 2 and norbs = 1 gives 200 numbers.
        std::vector<transport::cplx> rec(at(no) * at(nspin) * at(norbs) * at(no));
        ftb.window_vectors->read(k, tbmodel::LIST_BAND, rec);
        return optics::tb_state_matrix(no, nspin, norbs, no, rec);
    };
    tb.vectors.velocity_row = [](int row) { return row; };
    const optics::TbVelocityModel vm = velocity_model(run, d, ftb);
    auto velocity = std::make_shared<optics::OpticsTask>();
    velocity->nspin = nspin;
    velocity->norbs = norbs;
    velocity->nbnd = nbnd;
    velocity->velmat.assign(at(nspin * nbnd) * at(nspin * nbnd) * 3, transport::cplx{});
    // The shared pointer keeps the work record alive inside the closure, and the lambda returns
    // velmat by value, so the next k can overwrite the record without touching a matrix already
    // handed out. vm is only referenced and lives until this step returns.
    tb.velocity = [velocity, &vm](int k) {
        optics::OPT_OPTDHK(*velocity, vm, k);
        return velocity->velmat;
    };
    run_transport_task(run, d, "FTB_TRANSP", tb);
    return true;
}

}  // namespace bandmode
