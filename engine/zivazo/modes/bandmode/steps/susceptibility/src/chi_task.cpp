/*
 * Turns band energies into a susceptibility by one chain: Fermi level, band window, then a weight
 * file that is written, checked and summed. run_chi_task walks it for each q-point and frequency,
 * taking the level from the bands or from a DMFT view; the two step functions at the end prepare
 * its bands and decide whether it runs. response_weights makes the weight file of a single q and
 * frequency on a kept band pass, with q tables that KeptQTables can hold between calls. The order
 * is binding: the level fixes the window, the window sizes the result arrays, and the norms supply
 * the harmonic scale CHITET is given.
 */
#include "bandmode/chi_task.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/dmft_step.h"
#include "bandmode/ftb_tasks.h"

#include "bands/band_arrays.h"
#include "bands/band_window.h"
#include "bands/dos_velocities.h"
#include "chiq/hiq_sums.h"
#include "chiq/hiq_writer.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "flex/ftb_frame.h"
#include "harmonics/fs_harmonics.h"
#include "kmesh/qpoint_tables.h"
#include "kmesh/tetra_grid.h"
#include "lrt_chi/chitet.h"
#include "lrt_chi/printq.h"
#include "lrt_chi/wgtfile.h"
#include "runcontrol/file_table.h"
#include "scfsetup/setup_inputs.h"
#include "bands/harmonic_settings.h"
#include "tbmodel/ftb_run.h"

#include <filesystem>
#include <optional>
#include <tuple>
#include <utility>

namespace bandmode {

namespace {

// Index cast for the containers. A negative value would wrap to a huge index, so numbers that
// count from 1 must have their 1 subtracted before the cast, not after it.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// BND_TTRVEL's Fermi-surface norms of the harmonics up to `lwave` of kind
// `tbharm` at ef, over the crystal's point group; `geometry`, when given, is
// the placement of the fine tetrahedra that the call would otherwise work out.
bands::TtrvelResult harmonic_norms(const scfsetup::GroupSetup& group, const tetrahedra::BandPassMeshes& meshes,
                                   const tetrahedra::BandPassSettings& settings, const tetrahedra::BandPassBands& bands,
                                   double volume, int lwave, int tbharm, double ef,
                                   const tetrahedra::FineInCoarse* geometry = nullptr) {
    supercond::HarmonicSettings hs;
    hs.active = true;
    hs.lwav = lwave;
    hs.kharm = tbharm;
    std::vector<int> irgrp;
    // Group elements count from 1 and the vector from 0, so the slot of element g ends up at
    // irgrp[g - 1].
    for (int g = 1; g <= group.group.NGRP; ++g) irgrp.push_back(group.group.irgrp(g));
    bands::TtrvelInputs vin;
    vin.meshes = &meshes;
    vin.settings = &settings;
    vin.bands = bands;
    vin.volume = volume;
    vin.harmonics = &hs;
    vin.rotations = &group.rot;
    vin.irgrp = irgrp;
    vin.geometry = geometry;
    // BND_TTRVEL needs a place for its weights; they are dropped here, and only the level's sums
    // and norms go back to the caller.
    tetrahedra::BandWeights vw;
    return bands::BND_TTRVEL(ef, 1, vin, vw);
}

// The chemical potential of a DMFT scheme by HUBFILE's Fermi option, the
// search of the lattice Green function's count (none under guz-dmft), and
// its Fermi-surface sums at it (VUR_TTRVEL); `ground` receives the band
// pass's occupation weights at the level, for the q-point listing.
std::pair<double, bands::TtrvelResult> dmft_fermi_level(zivazo::RunState& run, BandModeRun& d, const char* routine,
                                                        const TaskMesh& tm, DmftPassView& dmft,
                                                        tetrahedra::BandWeights& ground) {
    // The harmonics are handed to the view before the frame runs, since the sums the frame
    // requests through its callbacks are taken from that same view.
    supercond::HarmonicSettings hs;
    hs.active = true;
    hs.lwav = d.task.chi.lwave;
    hs.kharm = d.task.chi.tbharm;
    dmft.set_harmonics(hs);
    flex::FtbFrame frame;
    frame.hub_scheme = d.hub.ctrl.scheme;
    frame.kfrm = d.hub.mesh.kfrm;
    frame.electrons = d.ini.fill;
    frame.fill = d.hub.mesh.fill;
    // The rational scheme counts its static poles past the frequency mesh.
    frame.frequency = d.hub.meshes.nfrq + 1;
    // The frame's count of electrons at a trial level is passed on to the lattice Green function.
    // The callbacks capture locals by reference, which holds because the frame is run and finished
    // inside this function.
    frame.count = [&dmft, routine](double mu, int slot) { return dmft.count(mu, slot, routine); };
    bands::TtrvelResult vel;
    // Fills both side results at one level: `ground` from the band pass and `vel` from the Green
    // function. Were it called more than once, the last call would set `vel`, so its level must be
    // the one finally returned.
    frame.dmft_velocities = [&](double chem) {
        tetrahedra::BND_TTRINT(chem, 0, tm.meshes, tm.settings, tm.bands, ground, &run.files.memory);
        tetrahedra::BandWeights moments;
        vel = dmft.fermi_surface_sums(chem, d.ini.nspin, &moments);
    };
    // Left empty on purpose: the velocities come from the DMFT callback above, and nothing in this
    // task reads a second set.
    frame.lattice_velocities = [](double) {};
    // The task's own window is formed after the frame, on the level found.
    frame.joined_window = [](double) { return flex::BandWindow{}; };
    // The search starts from the chemical potential the DMFT step left.
    double chem = d.hub.mesh.chem;
    // The frame's signature asks for a window and a body; the window is discarded and the body
    // does nothing, because the caller wants just the level and the sums.
    flex::BandWindow unused;
    flex::run_in_ftb_frame(frame, routine, chem, unused, [] {});
    return {chem, vel};
}

}  // namespace

// The tables of CHITET for one q: the band mesh with the star member that
// claims each point, the weights mesh with the partner points at k + q.
lrt_chi::ChiMeshes chi_meshes(const kmesh::KMesh& mesh, const tetrahedra::BandPassMeshes& m, const kmesh::QTables& t) {
    // "Coarse" is the mesh that carries the band energies and the star flags, "fine" the one that
    // carries the weights, the operations and the partner points. Swapping the two would pair
    // indices with the wrong table.
    lrt_chi::ChiMeshes c;
    c.ndiv = m.coarse.div;
    c.ndiv_step = m.coarse.step;
    c.kpoint = m.coarse.map;
    c.star = t.KSTGRID.v;
    c.npts = m.coarse.points;
    c.nq = t.NSTAR;
    c.ndiw = m.fine.div;
    c.ndiw_step = m.fine.step;
    c.energy_index = m.fine.map;
    c.operation = mesh.IOPW.v;
    c.kq_index = t.IKQW;
    c.kq_ld = t.nkw;
    c.corners = m.corners;
    c.lattice_constant = m.lattice_constant;
    return c;
}

// The result keeps the address of `ground`, so the weights must outlive it. `first_op` needs at
// least NSTAR entries.
lrt_chi::PrintqInput printq_input(const kmesh::KMesh& mesh, int nspin, const kmesh::QTables& t,
                                  const std::vector<int>& first_op, int lwave, const tetrahedra::BandTable& energies,
                                  const tetrahedra::BandWeights& ground) {
    lrt_chi::PrintqInput pq;
    pq.nq = t.NSTAR;
    pq.lwave = lwave;
    pq.flag = t.KSTAR;
    // The star member runs fastest: with NSTAR = 3 the pair (ik = 2, c = 1) sits at index (2 - 1)
    // * 3 + 0 = 3.
    for (int ik = 1; ik <= t.nkp; ++ik)
        for (int c = 1; c <= t.NSTAR; ++c) pq.kq.push_back(t.ikq(ik, first_op[at(c - 1)]));
    // The weights of the first panel are shared among the spins: a weight of 0.25 with nspin = 2
    // is listed as 0.125. nspin must not be zero.
    for (double wk : mesh.WKP.at(0)) pq.kpoint_weight.push_back(wk / nspin);
    pq.energies = energies;
    pq.ground = &ground;
    return pq;
}

double run_chi_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const OpticsBands& b, DmftPassView* dmft) {
    const BandTaskSettings& task = d.task;
    const taskfiles::ChiTaskSettings& chi = task.chi;
    const zivazo::QPointRecord& qp = d.qpoints;
    // The list may hold more points than nqpnt but not fewer: nqpnt = 3 with two stored points
    // stops here, before the loop could read past the end.
    if (qp.nqpnt < 1 || qp.qpnt.size() < at(qp.nqpnt))
        engine::stop_in(routine, {"The susceptibility task runs on the q-points of PNTFILE:",
                                  "name pnt in the control file's INPINFO or RUNMODE."});
    const TaskMesh tm = task_mesh(d, routine, "susceptibility", b);
    tetrahedra::BandWeights ground;
    // The Fermi level, the Fermi-surface norms of the harmonics and the
    // scale of the extended-s harmonic: of the bands, or under a DMFT scheme
    // of the lattice Green function.
    std::vector<int> irgrp;
    for (int g = 1; g <= d.group.group.NGRP; ++g) irgrp.push_back(d.group.group.irgrp(g));
    double ef = 0.0;
    bands::TtrvelResult vel;
    // Both branches must leave `ground` filled at the level they return, because PRINTQ later
    // compares each weight file with it.
    if (!dmft) {
        ef = task_fermi_level(d, b, tm, ground, &run.files.memory);
        vel = harmonic_norms(d.group, tm.meshes, tm.settings, tm.bands, d.str.volume, chi.lwave, chi.tbharm, ef);
    } else {
        std::tie(ef, vel) = dmft_fermi_level(run, d, routine, tm, *dmft, ground);
    }

    const auto [first, last] = b.band_window(ef, -chi.window, chi.window);
    // Both window ends are included: bands 5 to 8 give 4. An empty window with last below first is
    // clamped to 0 and stops the run before any array is sized.
    const int nbw = std::max(0, last - first + 1);
    if (nbw == 0)
        engine::stop_in(routine, {"No band lies within the window of " + std::to_string(chi.window) +
                                  " Ry around the Fermi level; widen window in HIQFILE."});

    chiq::HiqSizes sizes{d.ini.nspin, nbw, qp.nqpnt, chi.n, chi.lwave};
    // The memory is booked before the arrays are allocated, and the charge, declared first,
    // outlives them.
    engine::MemoryCharge booked(&run.files.memory, engine::MemoryBook::megabytes(chiq::HiqArrays::bytes(sizes)), routine);
    chiq::HiqArrays hiq(sizes);

    const kmesh::KMeshInput kin = scfsetup::kmesh_input(d.ini, d.str, d.group);
    // The bands are passed in full, with the total count; the window enters separately through
    // first_band and last_band below.
    lrt_chi::ChiBands cb;
    cb.energies = {b.weights_mesh, b.table.ld};
    cb.points = tm.meshes.fine.points;
    cb.total = b.table.nband;
    cb.h_bands = b.table.nband;
    lrt_chi::ChiSettings cs;
    cs.nspin = d.ini.nspin;
    cs.spin_orbit = d.ini.norbs;
    cs.first_band = first;
    cs.last_band = last;
    cs.broad = d.ini.broad;
    cs.ef = ef;
    cs.lwave = chi.lwave;
    cs.harmonics = chi.tbharm;
    // The extended-s harmonic with the shift of the band pass's norms.
    cs.harmonics_parameter = vel.swave;
    cs.scratch = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".wgt");
    run.scratch.add(1, cs.scratch.string());

    std::vector<std::complex<double>> tmat(at(sizes.nharm() + 1) * 48);
    // The harmonics' transformation depends on the rotations, lwave and the kind, not on q or
    // frequency, so it is made once and serves both the group average and the output file.
    harmonics::LIB_TBTRANSCUB(tmat, chi.lwave, chi.tbharm, d.group.rot, irgrp);
    const harmonics::RotationData& rot = d.group.rot;
    const numkernels::SpaceGroup& grp = d.group.group;
    // Translates an element number into its slot, checking the range first: with NGRP = 8, element
    // 9 stops the run instead of indexing outside the group's table.
    auto slot = [&grp](int element) {
        if (element < 1 || element > grp.NGRP)
            engine::stop_in("HIQ_WRITEHIQ", {"Group element " + std::to_string(element) + " lies outside 1.." +
                                                 std::to_string(grp.NGRP) + "."});
        return grp.irgrp(element);
    };

    chiq::StarPairs star;
    for (const auto& k : d.kmesh.XKP.at(0)) star.kpt.push_back({k[0], k[1], k[2]});
    // The 3 x 3 matrix is flattened with i running fastest: DKVINV[2][1] goes to index 1 + 3 * 2 =
    // 7.
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) star.frac[i + 3 * j] = d.kmesh.DKVINV[j][i];

    for (int iq = 1; iq <= qp.nqpnt; ++iq) {
        const auto& qv = qp.qpnt[at(iq - 1)];
        const kmesh::Vec3 q{qv[0], qv[1], qv[2]};
        // BZMESH makes the star of q and its tables; DELMSW then works on that same object, so the
        // two calls cannot change places.
        kmesh::QTables t = kmesh::BZMESH(d.kmesh, kin.B, kin.BZSHIFT, d.kmesh_ops, q, 1);
        kmesh::DELMSW(t, d.kmesh, kin.B, kin.BZSHIFT, d.kmesh_ops, 1);
        const lrt_chi::ChiMeshes cm = chi_meshes(d.kmesh, tm.meshes, t);
        star.nstar = t.NSTAR;
        star.flag = t.KSTAR;
        // One operation stands for each star member, the first of its list. The same choice feeds
        // the carry function and PRINTQ's partner points, so the two must stay in step.
        std::vector<int> first_op;
        for (const auto& member : t.ISTAR) first_op.push_back(member.front());
        // `first_op` is captured by value because `star` is declared outside the loop and outlives
        // this vector; a reference would dangle after the iteration.
        star.carry = [&d, first_op](int c, const chiq::Vec3& v) {
            const kmesh::Vec3 w = d.kmesh_ops.inverse_image(first_op[at(c - 1)], kmesh::Vec3{v[0], v[1], v[2]});
            return chiq::Vec3{w[0], w[1], w[2]};
        };
        // The operations that keep q: the first class of the star.
        chiq::QSymmetry sym;
        for (int op : t.ISTAR.front()) sym.slots.push_back(slot(op));
        sym.harm_trans = tmat;
        // Gives the l = 1 block of a rotation as nine numbers with nu running fastest: nu = 0, mu
        // = 1 lands at 1 + 3 * 2 = 7.
        sym.rotl1 = [&rot](int s) {
            std::array<std::complex<double>, 9> r{};
            for (int nu = -1; nu <= 1; ++nu)
                for (int mu = -1; mu <= 1; ++mu)
                    r[at((nu + 1) + 3 * (mu + 1))] = rot.u(s)[at(harmonics::lblock_index(1, nu, mu))];
            return r;
        };
        lrt_chi::PrintqInput pq =
            printq_input(d.kmesh, d.ini.nspin, t, first_op, chi.lwave, {b.table.values, b.table.ld}, ground);
        // chi.n is the last index, not the count: n = 4 gives five frequencies, 0 to 4.
        for (int j = 0; j <= chi.n; ++j) {
            const double w = chi.mesh.omega[at(j)];
            const std::filesystem::path path =
                lrt_chi::CHITET({q[0], q[1], q[2]}, w, cm, cb, cs, &run.files.memory);
            pq.wgtfile = path;
            // The header is built from the same arguments CHITET received; a setting changed for
            // just one of the two calls would make the check compare unlike runs.
            pq.run = lrt_chi::expected_header({q[0], q[1], q[2]}, w, cm, cb, cs);
            lrt_chi::PRINTQ(pq, w);
            // The reader is a temporary that ends with this statement, so it is gone before the
            // file is removed below.
            chiq::HIQ_INTHIQ(hiq, iq, j, {q[0], q[1], q[2]}, w, star, lrt_chi::WgtFileReader(path));
            std::error_code ec;
            // With the error code passed in, a failed removal does not throw and the loop goes on.
            std::filesystem::remove(path, ec);
            chiq::HIQ_SUMHIQ(hiq, iq, j, sym);
        }
    }

    chiq::HiqFileInputs f;
    f.path = d.files.path("hiq");
    f.lwave = chi.lwave;
    f.tbharm = chi.tbharm;
    f.meshkind = chi.kind;
    f.wbnd = chi.wbnd;
    f.window = chi.window;
    // Only the first n + 1 frequencies are copied, those the loop has filled, even if the mesh
    // holds more.
    f.wmesh.assign(chi.mesh.omega.begin(), chi.mesh.omega.begin() + chi.n + 1);
    f.ndiv = task.ndiv;
    f.ndiw = task.ndiw;
    f.ndivq = qp.nqdiv;
    for (std::size_t k = 0; k < 3; ++k) f.recip[k] = {qp.qcell[k][0], qp.qcell[k][1], qp.qcell[k][2]};
    f.shift = {qp.qshift[0], qp.qshift[1], qp.qshift[2]};
    f.qmap = qp.qmap.v;
    f.qop = qp.qops.v;
    f.qweight = qp.qwgt;
    f.harm_trans = tmat;
    f.slot = slot;
    f.ngrp = grp.NGRP;
    f.harmnorm.assign(vel.etat.begin(), vel.etat.end());
    f.harmscale = vel.swave;
    f.log = &engine::output();
    chiq::HIQ_WRITEHIQ(hiq, f);
    return ef;
}

kmesh::QTables response_q_tables(const ResponseWeightsInput& in) {
    if (!in.kmesh || !in.ops) engine::TERMINATE("The response step's q-mesh found no k-mesh.");
    kmesh::QTables t = kmesh::BZMESH(*in.kmesh, in.b, in.bzshift, *in.ops, in.q, 1);
    kmesh::DELMSW(t, *in.kmesh, in.b, in.bzshift, *in.ops, 1);
    return t;
}

// The mesh and the operations are compared by address, backed by divisions and point counts.
// Coordinates are not compared, so a mesh must not be altered in place between calls.
KeptQTables::Key KeptQTables::key_of(const ResponseWeightsInput& in) {
    Key k;
    k.kmesh = in.kmesh;
    k.ops = in.ops;
    // Without a mesh the sizes stay zero; such a key is never stored, since response_q_tables
    // stops the run first.
    if (in.kmesh) {
        k.ndiv = in.kmesh->NDIV;
        k.ndiw = in.kmesh->NDIW;
        if (!in.kmesh->XKP.empty()) k.points = in.kmesh->XKP.front().size();
        if (!in.kmesh->XKW.empty()) k.weight_points = in.kmesh->XKW.front().size();
    }
    k.b = in.b;
    k.bzshift = in.bzshift;
    k.q = in.q;
    return k;
}

// The reference points to the member tables, so a later call with a different key overwrites what
// an earlier caller still holds.
const kmesh::QTables& KeptQTables::of(const ResponseWeightsInput& in) {
    const Key k = key_of(in);
    if (made_ && k == key_) {
        // The listing of each "DelStr" stays the same.
        kmesh::print_q_symmetry(tables_);
        return tables_;
    }
    // Forget the old tables first: a stop in the making leaves none behind.
    made_ = false;
    tables_ = response_q_tables(in);
    // Key and flag are set after the tables exist, so they never describe tables that were not
    // completed.
    key_ = k;
    made_ = true;
    return tables_;
}

const kmesh::QTables& KeptQTables::tables() const {
    if (!made_) engine::TERMINATE("The response step asked for the tables of q before \"DelStr\" made them.");
    return tables_;
}

bands::TtrvelResult response_weights(const ResponseWeightsInput& in, BandPassWork& pass, const kmesh::QTables& t, double ef, int first,
                      int last, const std::filesystem::path& wgtfile, lrt_chi::KeptChiTetPlan* kept) {
    if (!in.kmesh || !in.group) engine::TERMINATE("The response step's weights found no k-mesh.");
    if (t.NSTAR < 1 || t.ISTAR.empty()) engine::TERMINATE("The response step's weights found no tables of q.");
    const tetrahedra::BandPassMeshes& m = pass.meshes();
    const tetrahedra::BandPassSettings& integration = pass.integration();
    const bands::BandPassArrays& a = pass.arrays();
    const int ld = static_cast<int>(a.EBND.extent.at(0));
    tetrahedra::BandPassBands bands;
    bands.nband = pass.nband(1);
    // The first index is the band, with stride ld, so the span covers ld * points values even when
    // nband is smaller than ld: ld = 30 on 10 points is 300.
    bands.on_tetrahedron_mesh = {std::span<const double>(a.EBND.data.data(), at(ld) * at(m.coarse.points)), ld};
    bands.on_weights_mesh = {std::span<const double>(a.EBNDW.data.data(), at(ld) * at(m.fine.points)), ld};

    // The ground state's band weights at the Fermi level of the pass, and
    // the norms, on the placement of the fine tetrahedra that the pass keeps
    // for its meshes.
    const tetrahedra::FineInCoarse& geometry =
        pass.tetrahedron_geometry().for_meshes(m, "<TTRINT>:: INTERNAL ERROR: W=0", "BND_TTRINT");
    tetrahedra::BandWeights ground;
    // Weights and norms are taken at the same level and on the same geometry as the weight file,
    // which lets PRINTQ compare them.
    tetrahedra::BND_TTRINT(ef, 1, m, integration, bands, ground, in.memory, &geometry);
    const bands::TtrvelResult vel =
        harmonic_norms(*in.group, m, integration, bands, in.volume, in.lwave, in.tbharm, ef, &geometry);

    const lrt_chi::ChiMeshes cm = chi_meshes(*in.kmesh, m, t);
    lrt_chi::ChiBands cb;
    cb.energies = bands.on_weights_mesh;
    cb.points = m.fine.points;
    cb.total = bands.nband;
    cb.h_bands = bands.nband;
    lrt_chi::ChiSettings cs;
    cs.nspin = integration.nspin;
    cs.spin_orbit = integration.norbs;
    cs.first_band = first;
    cs.last_band = last;
    cs.broad = in.broad;
    cs.ef = ef;
    cs.lwave = in.lwave;
    cs.harmonics = in.tbharm;
    cs.harmonics_parameter = vel.swave;
    // Scratch and kept file share one path here, and nothing removes it afterwards: the file
    // remains for the caller.
    cs.scratch = wgtfile;
    cs.wgtfile = wgtfile;
    cs.wgtfile_flag = in.wgtfile_flag;
    const lrt_chi::Vec3 q{in.q[0], in.q[1], in.q[2]};
    const double w = in.omega;
    std::vector<int> first_op;
    for (const auto& member : t.ISTAR) first_op.push_back(member.front());
    lrt_chi::PrintqInput pq =
        printq_input(*in.kmesh, integration.nspin, t, first_op, in.lwave, bands.on_tetrahedron_mesh, ground);
    // The path CHITET returns is the one PRINTQ reads, so this call has to come first.
    pq.wgtfile = lrt_chi::CHITET(q, w, cm, cb, cs, in.memory, kept);
    pq.run = lrt_chi::expected_header(q, w, cm, cb, cs);
    lrt_chi::PRINTQ(pq, w);
    return vel;
}

namespace {

// Relies on the order of the scheme numbers: everything above SCHEME_LDAU counts as a DMFT scheme,
// SCHEME_LDAU itself does not.
bool dmft_scheme_run(const BandModeRun& d) { return d.hub.ctrl.scheme > zivazo::hub::SCHEME_LDAU; }

}  // namespace

bool ftb_chi_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb, DmftLoopState& dmft) {
    if (d.task.tasks.hiq == 0) return false;
    const char* routine = "CHI_FTBHIQ";
    // The view is built only under a DMFT scheme and lives until the task returns; otherwise a
    // null pointer selects the plain band search.
    std::optional<DmftPassView> view;
    if (dmft_scheme_run(d)) view.emplace(run, d, ftb, dmft, routine);
    run_chi_task(run, d, routine, model_task_bands(d, ftb), view ? &*view : nullptr);
    return true;
}

// The band table is a view into `a`, so the pass arrays must outlive the returned object.
OpticsBands lmto_pass_bands(const BandModeRun& d, const bands::BandPassArrays& a, double ef) {
    const int ld = static_cast<int>(a.EBND.extent.at(0));
    const int nk = static_cast<int>(d.kmesh.XKP.at(0).size());
    OpticsBands b;
    b.table.values = std::span<const double>(a.EBND.data.data(), at(ld) * at(nk));
    b.table.ld = ld;
    b.table.nband = a.counts().nband.at(0);
    b.table.nspin = d.ini.nspin;
    b.table.norbs = d.ini.norbs;
    b.table.nk = nk;
    b.weights_mesh = a.EBNDW.data;
    b.method = d.ini.method;
    b.ef_start = ef;
    // The window search captures this copy by value, since a reference to the local `b` might not
    // survive the return.
    const bands::BandTable table = b.table;
    b.band_window = [table](double c, double lo, double hi) {
        const bands::BandWindow w = bands::GET_BAND_WINDOW(table, c, lo, hi);
        return std::pair{w.nbot, w.ntop};
    };
    return b;
}

bool lmto_chi_step(zivazo::RunState& run, BandModeRun& d, const bands::BandPassArrays* a, double* ef, BandPassWork* work,
                   DmftLoopState* dmft) {
    // The switch is tested before the pointers, so a run without this task may pass null for the
    // bands and the level.
    if (d.task.tasks.hiq == 0) return false;
    const char* routine = "CHI_LMTHIQ";
    if (a == nullptr || ef == nullptr) engine::TERMINATE("internal error: lmto_chi_step: the susceptibility task found no band pass.");
    std::optional<DmftPassView> view;
    if (dmft_scheme_run(d)) {
        if (!work || !dmft)
            engine::TERMINATE("internal error: lmto_chi_step: the DMFT scheme's lattice Green function needs the band pass "
                              "the Bands step kept.");
        view.emplace(run, d, *work, *dmft, routine);
    }
    *ef = run_chi_task(run, d, routine, lmto_pass_bands(d, *a, *ef), view ? &*view : nullptr);
    return true;
}

}  // namespace bandmode
