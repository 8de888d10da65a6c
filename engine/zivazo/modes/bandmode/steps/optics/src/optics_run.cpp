/*
 * Takes the energies of a band step through a Fermi search on the tetrahedron mesh and on to the
 * optics k-point loop. The mesh functions check the point counts and bundle the energies with the
 * settings, task_fermi_level finds the level and fills its DOS weights, and run_optics_task packs
 * all this into a task and a set of callbacks for optics_loop. States and points count from 1 in
 * those callbacks, with the spin running fastest within a band. Many callbacks refer to locals of
 * run_optics_task, so the loop has to end before it returns.
 */
#include "bandmode/optics_run.h"

#include "bandmode/band_task_outputs.h"
#include "bands/band_window.h"
#include "bands/dos_velocities.h"
#include "bands/task_output.h"
#include "engine/run_stop.h"
#include "kmesh/tetra_grid.h"
#include "optics/optics_driver.h"
#include "tetrahedra/fermi_search.h"

#include <algorithm>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The level and the weights filled while searching for it stay together, because the loop's
// dos_weights callback reads them at every point.
struct FermiWeights {
    double ef = 0.0;
    tetrahedra::BandWeights weights;
};

struct OccupiedBands {
    int lowest_empty = 1, highest_occupied = 0;
};

// Scans every spin and mesh point for the highest band reaching down to ef and the lowest reaching
// up to it; an energy equal to ef counts for both. With ef = 0, band 1 wholly below, band 2 from
// -0.1 to 0.2 and band 3 wholly above, both results are 2. If no band qualifies they stay at 0 and
// nband + 1.
OccupiedBands occupied_bands(const OpticsBands& b, int points, double ef) {
    OccupiedBands o;
    o.lowest_empty = b.table.nband + 1;
    const std::size_t ld = at(b.table.ld);
    for (int band = 1; band <= b.table.nband; ++band)
        for (int s = 1; s <= b.table.nspin; ++s)
            for (int p = 1; p <= points; ++p) {
                // With two spins, band 2 fills offsets 2 and 3 of its point's column, and point p
                // starts at ld * (p - 1).
                const double e = b.weights_mesh[at((band - 1) * b.table.nspin + s - 1) + ld * at(p - 1)];
                if (e <= ef) o.highest_occupied = std::max(o.highest_occupied, band);
                if (e >= ef) o.lowest_empty = std::min(o.lowest_empty, band);
            }
    return o;
}

}  // namespace

// Adds only the k-grid test; callers that want INIFILE's mesh whatever the task file says use
// tetrahedron_mesh directly.
TaskMesh task_mesh(const BandModeRun& d, const char* routine, const char* task, const OpticsBands& b) {
    if (d.task.kgrid != KGRID_GBAS)
        engine::stop_in(routine, {std::string("The ") + task + " sums run over the tetrahedron mesh of the zone:",
                                  std::string("set k-grid = gbas in the ") + task + " task file."});
    return tetrahedron_mesh(d, routine, task, b);
}

TaskMesh tetrahedron_mesh(const BandModeRun& d, const char* routine, const char* task, const OpticsBands& b) {
    TaskMesh m;
    m.meshes = kmesh::band_pass_meshes(d.kmesh, d.ini.par, "OPTTET");
    // The coarse mesh is read from the band list itself, so the counts must match exactly; the
    // weights mesh below only has to be large enough.
    if (m.meshes.coarse.points != b.table.nk)
        engine::stop_in(routine, {"The band step solved " + std::to_string(b.table.nk) + " k-points, the " + task + " task's",
                                  "tetrahedron mesh has " + std::to_string(m.meshes.coarse.points) + " irreducible points."});
    if (b.weights_mesh.size() < at(b.table.ld) * at(m.meshes.fine.points))
        engine::stop_in(routine, {"The band energies of the weights mesh (" + std::to_string(m.meshes.fine.points) +
                                  " points) are missing."});
    m.settings.bzint = d.ini.bzint;
    m.settings.temp = d.ini.temp;
    m.settings.gausbr = d.ini.gausbr;
    m.settings.nspin = d.ini.nspin;
    m.settings.norbs = d.ini.norbs;
    m.bands.nband = b.table.nband;
    m.bands.on_weights_mesh = {b.weights_mesh, b.table.ld};
    m.bands.on_tetrahedron_mesh = {b.table.values, b.table.ld};
    return m;
}

double task_fermi_level(const BandModeRun& d, const OpticsBands& b, const TaskMesh& m, tetrahedra::BandWeights& weights,
                        engine::MemoryBook* memory) {
    double ef = b.ef_start;
    // With kfrm = 2 the level stays at ef_start, as the band limits are not consulted, and the
    // search gets 1 instead of 100 as its limit.
    const bool keep = d.ini.kfrm == 2;
    if (!keep) bands::GET_BAND_LIMITS(b.table, ef, d.ini.fill);
    // Each trial writes into the caller's weights, so they end up as those of the last energy
    // tried.
    auto count = [&](double e) {
        const tetrahedra::LevelCount c = tetrahedra::BND_TTRINT(e, 0, m.meshes, m.settings, m.bands, weights, memory);
        return tetrahedra::TrialCount{c.tos, c.dos};
    };
    return tetrahedra::TTR_EFERMI(ef, d.ini.fill, keep ? 1 : 100, 1e-9, 0.8, count).ef;
}

optics::TaskSections task_sections(const BandModeRun& d, const taskfiles::TaskWeightFiles& files) {
    const BandTaskSettings& task = d.task;
    optics::TaskSections e;
    e.enrfile = files.enrname;
    e.qupfile = files.qupname;
    e.polfile = files.polname;
    e.cube = task.cubevec;
    for (const auto& l : task.dirs) e.dirs.push_back({l.start, l.end, l.start_label, l.end_label});
    e.klst = task.klst;
    const bands::WriterStructure ws = writer_structure(d);
    // The structure is captured by value, so the sections can outlive this call.
    e.to_task = [ws](const optics::Vec3& v) { return bands::to_task_representation(v, ws); };
    return e;
}

// The function returned keeps a reference to m and a pointer into d, so both must outlive it; the
// group indices are its own copy, cut to the first NGRP entries.
std::function<std::array<double, 9>(double)> velocity_tensor(const BandModeRun& d, const TaskMesh& m) {
    const double volume = d.str.volume;
    // The tensor of the irreducible wedge, averaged over the point group.
    const harmonics::RotationData* rotations = &d.group.rot;
    const numkernels::SpaceGroup& g = d.group.group;
    std::vector<int> irgrp(g.IRGRP.begin(), g.IRGRP.begin() + g.NGRP);
    return [&m, volume, rotations, irgrp = std::move(irgrp)](double energy) {
        bands::TtrvelInputs in;
        in.meshes = &m.meshes;
        in.settings = &m.settings;
        in.bands = m.bands;
        in.volume = volume;
        in.rotations = rotations;
        in.irgrp = irgrp;
        // These weights are local and dropped, so evaluating the tensor leaves the Fermi level's
        // weights untouched.
        tetrahedra::BandWeights w;
        const bands::TtrvelResult v = bands::BND_TTRVEL(energy, 1, in, w);
        std::array<double, 9> M{};
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) M[at(a + 3 * c)] = v.vvt[at(a)][at(c)];
        return M;
    };
}

double run_optics_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const OpticsBands& b,
                       const std::function<void(optics::OpticsTask&, int k)>& velocities) {
    const BandTaskSettings& task = d.task;
    const TaskMesh tm = task_mesh(d, routine, "optics", b);
    const tetrahedra::BandPassMeshes& meshes = tm.meshes;
    const std::size_t ld = at(b.table.ld);
    FermiWeights fw;
    fw.ef = task_fermi_level(d, b, tm, fw.weights, &run.files.memory);

    optics::OpticsTask t;
    t.requested = true;
    t.scheme = task.optics.scheme;
    t.nomg = task.optics.mesh.n;
    // The mesh runs from 0 to nomg, so nomg = 100 copies 101 energies; a count of zero or less
    // still copies one.
    t.omg.assign(task.optics.mesh.omega.begin(), task.optics.mesh.omega.begin() + std::max(t.nomg + 1, 1));
    t.method = b.method;
    t.nspin = d.ini.nspin;
    t.norbs = d.ini.norbs;
    t.nbnd = b.table.nband;
    t.nkpt = b.table.nk;
    t.chempot = fw.ef;
    t.cellvol = d.str.volume;
    // A pair has weight only in tetrahedra where its first state lies below
    // the Fermi level at a corner and its second above: the pairs are those
    // of the bands below the highest band with an occupied state and above
    // the lowest with an empty one, on the points of the weights mesh.
    const OccupiedBands sides = occupied_bands(b, meshes.fine.points, fw.ef);
    // The crossed assignment is intended: upper states of a pair start at the lowest band with an
    // empty state, lower ones stop at the highest with an occupied state.
    t.itbot = sides.lowest_empty;
    t.ittop = sides.highest_occupied;
    const std::span<const double> ew = b.weights_mesh;
    const optics::PairWeightMesh mesh(meshes, [ew, ld](int state, int point) { return ew[at(state - 1) + ld * at(point - 1)]; });

    optics::OpticsRun r;
    r.task = &t;
    r.mesh = &mesh;
    r.memory = &run.files.memory;
    r.group = optics::point_group(d.kmesh_ops.rotl1);
    optics::OptfileInputs& f = r.file;
    f.path = d.files.path("opt");
    f.meshkind = task.optics.kind;
    f.wbnd = task.optics.wbnd;
    f.kgrid = task.kgrid;
    f.ndiv = task.ndiv;
    f.ndiw = task.ndiw;
    f.window = task.optics.window;
    f.echo = task_sections(d, task.optics.files);
    f.alat = d.ini.par;
    // This callback refers to the local tm, which stays alive through optics_loop.
    f.velocity_tensor = velocity_tensor(d, tm);
    for (std::size_t i = 0; i < 3; ++i) f.kstep[i] = d.kmesh.DKV[i];
    const kmesh::GridIndex& ikv = d.kmesh.IKV;
    const kmesh::GridIndex& iop = d.kmesh.IOPV;
    f.kirr = [&ikv](int i1, int i2, int i3) { return ikv(i1, i2, i3); };
    f.kop = [&iop](int i1, int i2, int i3) { return iop(i1, i2, i3); };
    // Uses the inverse of operation op; the two conversions only change between the vector types
    // of the mesh and the optics code.
    f.carry = [&d](int op, const optics::Vec3& v) {
        const kmesh::Vec3 w = d.kmesh_ops.inverse_image(op, kmesh::Vec3{v[0], v[1], v[2]});
        return optics::Vec3{w[0], w[1], w[2]};
    };
    const bands::BandTable table = b.table;
    f.eband = [table](int state, int k) { return table(state, k); };
    f.band_window = b.band_window;
    // A state is a band and spin together, so 9 bands with two spins give 18, and state j sits in
    // entry j - 1 of the vectors below.
    const int nstate = b.table.nband * b.table.nspin;
    r.energies = [table, nstate](int k) {
        std::vector<double> e(at(nstate));
        for (int j = 1; j <= nstate; ++j) e[at(j - 1)] = table(j, k);
        return e;
    };
    r.dos_weights = [&fw, nstate](int k) {
        std::vector<double> w(at(nstate));
        for (int j = 1; j <= nstate; ++j) w[at(j - 1)] = fw.weights.dos(j, k);
        return w;
    };
    // The caller's function writes into t, the same object r.task points to, so the loop finds the
    // matrix there.
    r.velocities = [&t, &velocities](int k) { velocities(t, k); };
    optics::optics_loop(r);
    return fw.ef;
}

}  // namespace bandmode
