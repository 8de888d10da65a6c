/*
 * Prepares a model run, picks its solver loop and mixes the functions between iterations.
 * MDL_STREAM calls MDL_STORAGE, which reads the settings, builds the meshes and arrays in the
 * ModelStream constructor, and clears away earlier output and scratch files. The stream is then
 * handed by reference to the chosen loop. OlderMixers works directly on the arrays of that stream,
 * on either the hybridisation or the self-energy as mixfun says.
 */
#include "model_stream/stream.h"

#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "runcontrol/abort_file.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "runcontrol/step_gate.h"
#include "engine/output_file.h"


namespace devuzu6 {

namespace {

models::MixSettings mix_settings(const OlderMdlSettings& m) {
    // The values are matched by position, so their order must follow the member order of
    // MixSettings.
    return models::MixSettings{m.mixfun, m.mixing, m.broy, m.nbroy, m.epsmdl};
}

}  // namespace

// The settings are moved into m, so the body must read m and not the emptied parameter.
ModelStream::ModelStream(OlderMdlSettings settings) : m(std::move(settings)) {
    dmftmesh::MeshSettings ms;
    ms.nmsb = m.nmsb;
    ms.nmsl = m.nmsl;
    ms.temp = m.temp;
    ms.obnd = m.obnd;
    ms.nomg = 0;  // the real axis of this stream is linear and built below
    ms.dist = dmftmesh::DIST_LOG;
    ms.grid = dmftmesh::GRID_IMAG;
    dmftmesh::FrequencyMeshes meshes;
    dmftmesh::HUB_MSBMESH(ms, meshes);
    wmsb = meshes.wmsb;
    smsb = meshes.smsb;
    // The same frequencies as points on the imaginary axis, with zero real part.
    for (double w : wmsb) zmsb.emplace_back(0.0, w);
    // A real axis without intervals has the single point wmin, and the test avoids dividing by
    // zero. The presets -10, 10 and 100 give a step of 0.2 and 101 points.
    const double step = m.nmse == 0 ? 0.0 : (m.wmax - m.wmin) / m.nmse;
    womg.resize(static_cast<std::size_t>(m.nmse + 1));
    for (int k = 0; k <= m.nmse; ++k) womg[static_cast<std::size_t>(k)] = m.wmin + k * step;
    // RepMesh is given the last point index, not the number of points: the frequency index runs
    // from 0 to nmsb, as the loops in MIXDMF show.
    gff = gcc = del = sig = RepMesh(m.nmsb, m.nrep, m.nspin);
    gffR = gccR = delR = sigR = RepMesh(m.nmse, m.nrep, m.nspin);
}

// run is set by MDL_STORAGE. A stream built without it still prints, through the engine's own
// output, and its check_abort does nothing.
void ModelStream::print(std::string_view line) const {
    if (run)
        zivazo::print_line(*run, line);
    else
        engine::write_line(line);
}

void ModelStream::check_abort() const {
    if (run) zivazo::CHECK_ABORT(*run);
}

// The callbacks hold st by reference, so the stream must outlive the mixers and stay where it is.
// Both mixers use the scratch name ending in 56, one of the hundred that MDL_STORAGE registers.
// Only the imaginary-axis mixer reports its weight and accuracy; the other is given an empty
// callback.
OlderMixers::OlderMixers(ModelStream& st)
    : st_(st),
      imw_(mix_settings(st.m), st.scratch + "56", [&st] { st.check_abort(); },
           models::MixerForm{"<MIXDMF>:: Mter>Ntermem, Broyden restarted", 2,
                             [&st](double weight, double d) {
                                 st.print(" Mixing, Iter-Weight=" + kernels::format_G(weight, 14, 7) + " Accuracy=" +
                                          kernels::format_G(d, 14, 7));
                             }}),
      rew_(mix_settings(st.m), st.scratch + "56", [&st] { st.check_abort(); },
           models::MixerForm{"<MIXDMF>:: Mter>NBROY, Broyden restarted", 2, {}}) {}

void OlderMixers::MIXDMF(int iteration, int& converged, int mode) {
    RepMesh& q = st_.m.mixfun == kMixSigma ? st_.sig : st_.del;
    const int nmsb = st_.m.nmsb, nrep = st_.m.nrep, nspin = st_.m.nspin;
    const std::size_t len = static_cast<std::size_t>((nmsb + 1) * nrep * nspin);
    // Fixes the order of the packed vector: frequency fastest, then level, then spin. For nmsb = 3
    // and two levels, the second level starts at i = 4. Loading and storing both go through this
    // walk, so each mixed value returns to the place it came from.
    auto each = [&](auto&& f) {
        std::size_t i = 0;
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l)
                for (int j = 0; j <= nmsb; ++j) f(i++, j, l, s);
    };
    imw_.step(
        iteration, converged, mode, len, nmsb + 1,
        [&](std::vector<cplx>& v) { each([&](std::size_t i, int j, int l, int s) { v[i] = q(j, l, s); }); },
        [&](const std::vector<cplx>& v) { each([&](std::size_t i, int j, int l, int s) { q(j, l, s) = v[i]; }); });
}

// Mixes one real frequency at a time: the vector holds only the nrep * nspin values at point, and
// the other points are untouched.
void OlderMixers::MIXDMF_REW(int iteration, int& converged, int mode, int point) {
    RepMesh& q = st_.m.mixfun == kMixSigma ? st_.sigR : st_.delR;
    const int nrep = st_.m.nrep, nspin = st_.m.nspin;
    const std::size_t len = static_cast<std::size_t>(nrep * nspin);
    auto each = [&](auto&& f) {
        std::size_t i = 0;
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l) f(i++, l, s);
    };
    // The one-point mixer divides by the Matsubara count too, as it always has.
    rew_.step(
        iteration, converged, mode, len, st_.m.nmsb + 1,
        [&](std::vector<cplx>& v) { each([&](std::size_t i, int l, int s) { v[i] = q(point, l, s); }); },
        [&](const std::vector<cplx>& v) { each([&](std::size_t i, int l, int s) { q(point, l, s) = v[i]; }); });
}

ModelStream MDL_STORAGE(zivazo::RunState& run) {
    ModelStream st(MDL_READMDL(run.INPINFO, run.project));
    // The stream keeps a bare pointer, so run must outlive it.
    st.run = &run;
    const std::string project = zivazo::trimmed(run.project);
    // A copy, because CUT_CHAR may change the text while the output words are looked up one after
    // another.
    std::string runmode = run.RUNMODE;
    st.imwfile = zivazo::file_name(project, "imw");
    st.imw = kernels::CUT_CHAR(runmode, "imw");
    // Earlier results are deleted at the start, so a run that stops early does not leave old
    // numbers that look like its own.
    if (st.imw) engine::delete_earlier_file(st.imwfile, "MDL_STORAGE", 0);
    st.rewfile = zivazo::file_name(project, "rew");
    st.rew = kernels::CUT_CHAR(runmode, "rew");
    if (st.rew) engine::delete_earlier_file(st.rewfile, "MDL_STORAGE", 0);
    st.outfile = zivazo::without_blanks(zivazo::file_name(project, "out"));
    st.out = kernels::CUT_CHAR(runmode, "out");
    if (st.out) {
        engine::delete_earlier_file(st.outfile, "MDL_STORAGE", 0);
        engine::open_output_file(run.outfile, st.outfile, "MDL_STORAGE");
        run.outfile_path = st.outfile;
        run.keep_outfile = true;
        run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    }
    // Scratch files 01..99 and 00 left by an earlier run; each is registered
    // so that the stop removes what this run leaves.
    st.scratch = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    for (int k = 1; k <= 100; ++k) {
        // The remainder turns k = 100 into 00, and the two digits are built separately to keep the
        // leading zero: k = 7 gives "07".
        const int d = k % 100;
        const std::string name = st.scratch + std::string{static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "MDL_STORAGE", 0);
    }
    return st;
}

void end_loop(const std::string& status, bool converged) {
    // TERMINATE does not return, so this call also ends the loop that made it; the flag only
    // selects the kind of stop.
    engine::TERMINATE(status, converged ? engine::StopKind::normal : engine::StopKind::not_converged);
}

void MDL_STREAM(zivazo::RunState& run) {
    ModelStream st = MDL_STORAGE(run);
    // The cases have no break, because each solver loop is expected to end the run itself, as
    // end_loop does. A loop that returned would carry on into the next case and start another
    // solver.
    switch (st.m.solver) {
    case kSolverHub1:
        MDL_HUB1LOOP(st);
    case kSolverSbmf:
        MDL_SBMFLOOP(st);
    case kSolverIrat:
        MDL_IRATLOOP(st);
    case kSolverNone:
        engine::TERMINATE("Solver none: the model is set up, no DMFT loop runs.", engine::StopKind::normal);
    case kSolverFock:
        engine::TERMINATE("Solver fock: the model is set up, no DMFT loop runs.", engine::StopKind::normal);
    default:
        // The model stream knows five solvers; any other word (the
        // workbench also offers qmcm) would run no loop and write nothing.
        engine::TERMINATE("Impurity solver " + st.m.solver_word +
                          " of MDLFILE (section ctrl, key solver) is none of the model stream's solvers "
                          "none, fock, hub1, sbmf and irat.");
    }
}

}  // namespace devuzu6
