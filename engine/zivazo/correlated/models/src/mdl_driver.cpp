/*
 * Runs the models mode from the control strings to the final heading. The settings are read first,
 * since the output files, meshes, work arrays and mixer are all set up from them; then one loop
 * runs, chosen by the method. The qmcf and ratf branches hand their loop a solver as a lambda,
 * while hub1, sbmf and irat share MDL_SCFHUB1 at the end. Every path closes by printing a heading,
 * whose stop kind tells a converged loop from one that is not.
 */
#include "models/mdl_driver.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "models/mdl_input.h"
#include "models/mdl_loops.h"
#include "models/mdl_qmcf.h"
#include "models/mdl_ratf.h"
#include "models/mdl_state.h"
#include "keyinput/read_char.h"
#include "qmc_fits/solver_run.h"
#include "qmc_fits/grid_output.h"
#include "taskfiles/task_readers.h"
#include "runcontrol/file_table.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"
#include "engine/output_file.h"

#include <sstream>
#include <string>

namespace models {

namespace {

struct Storage {
    std::string scratch;  // stem of the numbered scratch names
    bool grf = false;
    std::string grffile;
    taskfiles::GreenTaskSettings green;
    taskfiles::GreenOutputSettings grid_out;
};

// MDL_STORAGE: the outputs RUNMODE asks for and the numbered scratch files.
Storage MDL_STORAGE(zivazo::RunState& run, const MdlSettings& s) {
    Storage st;
    const std::string project = zivazo::trimmed(run.project);
    // A copy, because CUT_CHAR takes the word it finds out of the string it is given.
    std::string runmode = run.RUNMODE;
    if (kernels::CUT_CHAR(runmode, "grf")) {
        // The GRFFILE's own control part; a combination it cannot write is
        // refused before anything runs.
        st.grf = true;
        st.grffile = zivazo::file_name(project, "grf");
        taskfiles::RealAxisMesh unused;
        // Needs the shell's first Slater value and harmonics code, so the MDLFILE must have been
        // read before. The real-axis mesh returned here is dropped: MDL_SETGRF takes its points
        // from the run's own mesh.
        taskfiles::MDL_READGRF(st.grffile, taskfiles::GreenOutputInputs{s.shel.Slater[0], s.shel.kcrd}, st.green,
                               st.grid_out, unused);
        qmc_fits::check_grid_output(st.grid_out, st.grffile);
    }
    if (kernels::CUT_CHAR(runmode, "out")) {
        const std::string outfile = zivazo::file_name(project, "out");
        engine::delete_earlier_file(outfile, "MDL_STORAGE", 1);
        engine::open_output_file(run.outfile, outfile, "MDL_STORAGE");
        // Path, keep flag and print unit go together: from here on printed lines are directed to
        // the output file's unit.
        run.outfile_path = outfile;
        run.keep_outfile = true;
        run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    }
    // Scratch files 01 to 99 left by an earlier run of the project; each is
    // registered so that the orderly stop removes what this run leaves.
    const std::string base = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    for (int k = 1; k <= 99; ++k) {
        // Always two digits, so k = 7 ends in 07 and k = 56 in 56. The names the driver builds
        // later from the stem (56, 57 and 97) fall in this range and are therefore registered for
        // removal.
        const std::string name = base + std::string{static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10)};
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "MDL_STORAGE", 1);
    }
    st.scratch = base;
    return st;
}

// MDL_SETGRF: the GRFFILE from the loop's results.
void MDL_SETGRF(const Storage& st, const MdlSettings& s, const dmftmesh::FrequencyMeshes& mesh, const ModelArrays& a) {
    const int n = s.n();
    std::vector<cplx> density(static_cast<std::size_t>(n * n), 0.0);  // no model loop fills it
    qmc_fits::GridOutputData d;
    d.routine = "MDL_SETGRF";
    d.l = s.shel.Lorb;
    d.nprin = s.shel.Nprin;
    d.cstate = s.shel.cstate;
    d.real_axis = s.mesh.grid == 1;
    // Points 0 to nfrq inclusive, hence the + 1 on the end.
    d.z.assign(mesh.zfrq.begin(), mesh.zfrq.begin() + mesh.nfrq + 1);
    // Points are the slowest index of a PairArray, so the matrix of point j starts at n n j: with
    // n = 2, point 3 starts at element 12.
    d.green = [&](int j) { return &a.green.v[static_cast<std::size_t>(n * n * j)]; };
    d.sigma = [&](int j) { return &a.sigma.v[static_cast<std::size_t>(n * n * j)]; };
    d.sigma_inf = a.sigma_inf.data();
    d.npol = a.npol;
    const PairArray* poles[] = {&a.pole_v, &a.pole_w, &a.pole_p, &a.pole_o};
    // Here p counts poles from 0, and t picks the array in the order V, W, P, O of the list above.
    d.poles = [&](int p, int t) { return &poles[t]->v[static_cast<std::size_t>(n * n * p)]; };
    d.density = density.data();
    d.levels = s.shel.ImpLev.data();
    qmc_fits::write_grid_output(st.grffile, st.grid_out, st.green.mesh.n, s.shel.chem, d);
}

// Method and grid combinations no loop can run, refused before any work.
void check_method(const MdlSettings& s) {
    if (s.method == kMethodRatf && s.mesh.grid == 2)
        engine::TERMINATE("<MDLFILE> <SECTION=DMFT>, grid = imag: the cluster solver of method ratf works on the real "
                          "axis; set grid = real");
    if (s.method == kMethodQmcf && s.mesh.grid == 1)
        engine::TERMINATE("<MDLFILE> <SECTION=DMFT>, grid = real: the QMC solver of method qmcf works on the "
                          "Matsubara axis; set grid = imag");
}

}  // namespace

void MDL_DRIVER(zivazo::RunState& run) {
    // Must come first: it folds both strings to lower case without blanks, the form in which the
    // later searches for mdl, grf and out expect them.
    MDL_CTRLINF(run.INPINFO, run.RUNMODE);
    const MdlSettings s = MDL_READMDL(run.INPINFO, run.project);
    const Storage st = MDL_STORAGE(run, s);
    const std::string& scratch = st.scratch;
    check_method(s);
    // Methods none and fock have no loop here and end with the heading alone.
    if (s.method != kMethodHub1 && s.method != kMethodSbmf && s.method != kMethodIrat && s.method != kMethodQmcf &&
        s.method != kMethodRatf)
        zivazo::PRINT_HEADING(run, "<MDL> stopped");

    const dmftmesh::FrequencyMeshes mesh = model_meshes(s);
    // The pole count is at least 1, so the pole arrays exist even when the shell asks for no
    // poles.
    ModelArrays a(s.n(), s.mesh.nmsb, s.mesh.nomg, std::max(s.shel.npol, 1));
    // Scratch 56: the DMFT mixing's history; 57: the slave-boson solver's.
    ModelMixer mix(MixSettings{s.mixfun, s.mixing, s.broy, s.nbroy, s.epsdmf}, scratch + "56",
                   [&run] { zivazo::CHECK_ABORT(run); });
    if (s.method == kMethodQmcf) {
        qmc_fits::QmcFile f = model_qmc_settings(s);
        qmc_fits::ImpurityWorkArrays w;
        qmc_fits::QMC_ALLOCATE('A', f, w);
        // The tens of the method code choose the solver: 12 / 10 = 1 calls QMC_QMCZUN, any other
        // quotient QMC_QMCMOQ.
        const int family = f.qmc.method / 10;
        const LoopOutcome r = MDL_SCFQMCF(
            s, mesh, a, mix, f, w,
            [&mesh, family, &scratch](const qmc_fits::QmcFile& file, qmc_fits::ImpurityWorkArrays& arrays) {
                const qmc_fits::SolverRunContext ctx{file, mesh, false, scratch + "97"};
                if (family == 1)
                    qmc_fits::QMC_QMCZUN(ctx, arrays);
                else
                    qmc_fits::QMC_QMCMOQ(ctx, arrays);
            },
            st.grf);
        // QMSFILE: the QMCFILE's records with their comments aligned, written
        // through a temporary and renamed over an old one.
        if (!s.qmsfile.empty()) {
            std::vector<zivazo::Record> records = zivazo::read_records(s.qmcfile);
            zivazo::ALIGN_COMMENTS(s.qmsfile, records);
        }
        // After the loop w holds the final G, Sigma, Weiss field and hybridisation, so the grid
        // file is written from w and f, not from `a`.
        if (st.grf) qmc_fits::QMC_SETGRF(st.grffile, st.grid_out, st.green.mesh.n, s.shel.chem, f, mesh, w);
        zivazo::print_line(run, " " + r.status + " Passes: " + std::to_string(r.passes));
        // No return follows, so control must not come back from this call; otherwise the code
        // below would start a second loop.
        zivazo::PRINT_HEADING(run, "<MDL> stopped", r.converged ? engine::StopKind::normal : engine::StopKind::not_converged);
    }
    if (s.method == kMethodRatf) {
        clustersolver::RatFile f = model_rat_settings(s);
        // Again the tens of the code: 2x solves by RAT_SHELLS and 3x by RAT_CLUSTER. The remaining
        // calls give no result back to the loop, so control must not return from them.
        const int family = f.ctrl.method / 10;
        std::ostringstream solver_log;
        const LoopOutcome r = MDL_SCFRATF(
            s, mesh, a, mix, f,
            [family, &run](const clustersolver::RatFile& file, std::span<const cplx> z, std::ostream& log) {
                if (family == 2) return atoms_mode::RAT_SHELLS(file, z, log);
                if (family == 3) return atoms_mode::RAT_CLUSTER(file, z, log);
                if (family == 4) atoms_mode::RAT_CLSDAR(file.ctrl.method);
                atoms_mode::RAT_CLSBEV([&run](std::string_view step) { zivazo::print_step_line(run, step, false); });
            },
            solver_log, st.grf);
        // Only after the loop, because f then holds the levels, chemical potential and last bath
        // that go into the file. An empty name means none was asked for.
        if (!s.rscfile.empty()) MDL_WRITERSC(s.rscfile, f);
        if (st.grf) MDL_SETGRF(st, s, mesh, a);
        zivazo::print_line(run, " " + r.status + " Passes: " + std::to_string(r.passes));
        zivazo::PRINT_HEADING(run, "<MDL> stopped", r.converged ? engine::StopKind::normal : engine::StopKind::not_converged);
    }
    // Reached by hub1, sbmf and irat. The history name is passed for all three, though it is the
    // slave-boson solver that keeps a history there.
    const LoopOutcome r = MDL_SCFHUB1(s, mesh, a, mix, scratch + "57");
    if (st.grf) MDL_SETGRF(st, s, mesh, a);
    zivazo::print_line(run, " Occupations (state group, spin): impurity, lattice");
    for (int sl = 1; sl <= r.spins; ++sl)
        for (int k = 1; k <= r.groups; ++k) {
            // Group fastest, both counted from 1 in the printout: with 3 groups, group 2 of spin 2
            // is element 1 + 3 = 4.
            const std::size_t q = static_cast<std::size_t>((k - 1) + r.groups * (sl - 1));
            zivazo::print_line(run, " " + kernels::format_I(k, 3) + kernels::format_I(sl, 3) + "  " +
                                        kernels::format_F(r.n_imp[q], 14, 8) + kernels::format_F(r.n_out[q], 14, 8));
        }
    zivazo::print_line(run, " " + r.status + " Passes: " + std::to_string(r.passes));
    zivazo::PRINT_HEADING(run, "<MDL> stopped", r.converged ? engine::StopKind::normal : engine::StopKind::not_converged);
}

}  // namespace models
