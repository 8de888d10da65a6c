/*
 * Prepares the window problem of the transport task and runs the task to its output file.
 * broadened_bands and real_axis_bands each fill in the band range and a callback giving the
 * Hamiltonian and overlap at a k-point and frequency, for plain bands or for bands with a
 * self-energy. run_transport_task takes such a description, settles the chemical potential,
 * selects the transport bands around it, and hands everything to the transport loop. The loop
 * calls back into locals of that function, which stay alive until it returns.
 */
#include "bandmode/transport_run.h"

#include "bandmode/dmft_step.h"

#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void broadened_bands(TransportBands& b, double damping) {
    // Copied into the callback, which can then be called after b has been copied or changed.
    const bands::BandTable table = b.bands.table;
    b.ibbot = 1;
    b.ibtop = table.nband;
    b.matrices = [table, damping](int k, int, std::span<transport::cplx> h, std::span<transport::cplx> o) {
        std::fill(h.begin(), h.end(), transport::cplx{});
        std::fill(o.begin(), o.end(), transport::cplx{});
        const int nspin = table.nspin, nband = table.nband;
        const std::size_t order = at(nspin * nband);
        for (int s = 1; s <= nspin; ++s)
            for (int n = 1; n <= nband; ++n) {
                // The window order runs over bands within a spin, while the table has spin
                // fastest. With nband = 5 and nspin = 2, spin 2 of band 3 is row 5 + 3 - 1 = 7
                // here but state 2 + 2 * 2 = 6 in the table.
                const std::size_t r = at((s - 1) * nband + n - 1);
                h[r + order * r] = transport::cplx(table(s + nspin * (n - 1), k), -damping);
                o[r + order * r] = 1.0;
            }
    };
}

void real_axis_bands(TransportBands& b, RealAxisWindow& window, const BandModeRun& d, const char* routine) {
    const std::vector<double>& mesh = window.mesh();
    const std::vector<double>& omg = d.task.transport.mesh.omega;
    // HUBFILE's reader lays the real-axis mesh on the transport mesh.
    for (int i = 0; i <= d.task.transport.mesh.n; ++i)
        if (at(i) >= mesh.size() || std::abs(mesh[at(i)] - omg[at(i)]) > 1e-10)
            engine::stop_in(routine, {"The real-axis mesh of HUBFILE is not the transport mesh of TRAFILE."});
    b.chempot = d.hub.mesh.chem;
    b.ibbot = window.first_band();
    b.ibtop = window.last_band();
    const double damping = d.task.transport.damtra;
    // The -i damtra on the window makes its problem non-Hermitian whatever
    // HUBFILE's hermit says: the Hermitian solver would take it for a
    // Hermitian matrix and give wrong states.
    b.hermit = damping != 0.0 ? 0 : d.hub.gloc.hermit;
    b.keysum = d.hub.gloc.keysum;
    RealAxisWindow* w = &window;
    // Spins times bands of the window: bands 3 to 8 with two spins give a matrix of order 12.
    const int order = d.ini.nspin * (b.ibtop - b.ibbot + 1);
    b.matrices = [w, damping, order](int k, int iw, std::span<transport::cplx> h, std::span<transport::cplx> o) {
        // The window writes its matrices first; the damping is then subtracted on the diagonal of
        // h, and the overlap stays as it is.
        w->matrices(k, iw, h, o);
        for (int r = 0; r < order; ++r) h[at(r) + at(order) * at(r)] -= transport::cplx(0.0, damping);
    };
}

void run_transport_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const TransportBands& b) {
    const taskfiles::TransportTaskSettings& tr = d.task.transport;
    const TaskMesh tm = task_mesh(d, routine, "transport", b.bands);
    // The complex bands of the task live on the integration mesh alone.
    if (tm.meshes.fine.points != tm.meshes.coarse.points)
        engine::stop_in(routine, {"The transport task integrates on its tetrahedron mesh: give ndiw(:) the divisions of "
                                  "ndiv(:) in the transport task file."});
    tetrahedra::BandWeights weights;
    // The test is whether a value is present, so a chemical potential of exactly 0 is still taken;
    // the Fermi level is searched for just when none was given.
    const double ef = b.chempot ? *b.chempot : task_fermi_level(d, b.bands, tm, weights, &run.files.memory);

    transport::TransportTask t;
    t.requested = true;
    t.scheme = tr.scheme;
    t.nomgtra = tr.mesh.n;
    // Index n is included, so n + 1 frequencies are copied and the settings must hold that many.
    t.omgtra.assign(tr.mesh.omega.begin(), tr.mesh.omega.begin() + t.nomgtra + 1);
    t.nomgpair = tr.nomgpair;
    t.wintra = tr.wintra;
    t.method = b.bands.method;
    t.nspin = d.ini.nspin;
    t.norbs = d.ini.norbs;
    t.nbnd = b.bands.table.nband;
    t.nkpt = t.nkptw = b.bands.table.nk;
    t.ibbot = b.ibbot;
    t.ibtop = b.ibtop;
    t.chempot = ef;
    t.hermit = b.hermit;
    t.keysum = b.keysum;
    t.memory = &run.files.memory;
    // The transport selection: the bands within winbot below and wintop
    // above the chemical potential at some point; none with both windows
    // closed and plain corner sums.
    const bands::BandWindow sel = bands::GET_BAND_WINDOW2(b.bands.table, ef, -tr.winbot, tr.wintop);
    t.itbot = sel.nbot;
    // An empty selection is written as a top one below the bottom, for example 4 and 3, so that a
    // loop over it does nothing.
    t.ittop = sel.nwin < 1 ? sel.nbot - 1 : sel.ntop;
    // This reaches the same empty form by moving the bottom above the top, whatever the search
    // returned.
    if (std::abs(tr.winbot) <= 1e-10 && std::abs(tr.wintop) <= 1e-10 && t.keysum == 1) t.itbot = t.ittop + 1;

    const transport::TransportWeights pair_weights(tm.meshes);
    transport::TransportRun r;
    r.task = &t;
    r.weights = &pair_weights;
    r.problem.matrices = b.matrices;
    const bands::BandTable table = b.bands.table;
    r.problem.eband = [table](int n, int k) { return table(n, k); };
    r.problem.poll = [&run] { zivazo::CHECK_ABORT(run); };
    r.problem.memory = &run.files.memory;
    r.vectors = b.vectors;
    r.velocity = b.velocity;
    const std::vector<double>& wkp = d.kmesh.WKP.at(0);
    // Points count from 1 and the weights from 0; at() throws for a point outside the list.
    r.kweight = [&wkp](int k) { return wkp.at(at(k - 1)); };
    r.group = optics::point_group(d.kmesh_ops.rotl1);
    transport::TrafileInputs& f = r.file;
    f.path = d.files.path("tra");
    f.wbndtra = tr.wbnd;
    f.meshtra = tr.kind;
    f.nomgopt = tr.optics_mesh.n;
    f.omgopt = tr.optics_mesh.omega;
    f.wbndopt = tr.optics_wbnd;
    f.meshopt = tr.optics_kind;
    f.winbot = tr.winbot;
    f.wintop = tr.wintop;
    f.damtra = tr.damtra;
    f.kgrid = d.task.kgrid;
    f.ndiv = d.task.ndiv;
    f.ndiw = d.task.ndiw;
    f.echo = task_sections(d, tr.files);
    f.alat = d.ini.par;
    f.cellvol = d.str.volume;
    f.velocity_tensor = velocity_tensor(d, tm);
    r.wave_file = zivazo::scratch_file_name(run.files.SCRATCH_DIR, run.project, ".trawfn");
    // The wave file is entered in the run's scratch list before the loop that uses it, and removed
    // once the loop is done. Removal with an error code does not throw, so a failure to delete
    // leaves the finished task unaffected.
    run.scratch.add(1, r.wave_file);
    transport::transport_loop(r);
    std::error_code ec;
    std::filesystem::remove(r.wave_file, ec);
}

}  // namespace bandmode
