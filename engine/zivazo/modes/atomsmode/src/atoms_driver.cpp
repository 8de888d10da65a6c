#include "atomsmode/atoms_driver.h"

#include "atomsmode/grid_output.h"
#include "atomsmode/ratscf_loop.h"
#include "atomsmode/shells_output.h"
#include "atomsmode/solvers.h"
#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "qmc_fits/grid_output.h"
#include "qmc_fits/qmc_mode.h"
#include "runcontrol/step_gate.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/sigrat.h"
#include "qmc_fits/work_arrays.h"
#include "runcontrol/file_table.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"
#include "taskfiles/task_readers.h"
#include "engine/output_file.h"

#include <sstream>

namespace atoms_mode {

AtomsControl RAT_CTRLINF(zivazo::RunState& run) {
    AtomsControl c;
    const std::vector<bool> in = qmc_fits::check_control_line(run.INPINFO, "INPINFO", {"rat", "shl", "cls"}, "CTRLINF");
    const std::vector<bool> out =
        qmc_fits::check_control_line(run.RUNMODE, "RUNMODE", {"out", "rsc", "shl", "grf", "ads", "cls"}, "READINI");
    c.rat = in[0];
    c.shlIn = in[1];
    c.clsIn = in[2];
    c.out = out[0];
    c.rsc = out[1];
    c.shl = out[2];
    c.grf = out[3];
    c.ads = out[4];
    c.cls = out[5];
    return c;
}

namespace {

// Method ratscf with RSCFILE as an output: the atom's loop, RSCFILE after
// every iteration; the run ends here, with the convergence heading or, when
// niter1 iterations did not settle the density, the exhaustion heading and
// status 3.
[[noreturn]] void RAT_RATSCF(zivazo::RunState& run, clustersolver::RatFile& f, const std::string& project) {
    const std::string exhausted = "Number of iterations exceeded in the SCF loop";
    const std::string ratfile = zivazo::file_name(project, "rat"), rsc = zivazo::file_name(project, "rsc");
    std::ostringstream tables;
    AtomScf a;
    a.f = &f;
    a.log = &tables;
    a.abort_check = [&run] { zivazo::CHECK_ABORT(run); };
    // The step tables go to the run log as they are made.
    auto flush = [&tables] {
        std::istringstream lines(tables.str());
        for (std::string line; std::getline(lines, line);) engine::write_line(line);
        tables.str("");
    };
    RATMESH(a);
    // The loop's radial arrays on the run's memory book: the mesh (r, dr/di
    // and the volume weight), density and potential, one radial function per
    // conf orbital, and the mixer's input, output and two work vectors.
    engine::MemoryHold held(&run.files.memory);
    const double points = a.nr() + 1.0;
    held.hold(engine::MemoryBook::megabytes(8.0 * points * (5.0 + static_cast<double>(f.conf.size())) +
                                            16.0 * points * 4.0),
              "RAT_RATSCF");
    RAT_STARTDEN(a, run.files.DEN_PREFIX);
    flush();
    const std::string history = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr") + "56";
    run.scratch.add(1, history);
    a.history = scfsetup::BroydenHistory(history, a.nbroy);
    int conv = 0;
    RAT_MIXDMF(a, 0, conv, 1);
    if (f.rscf.niter1 < 1)
        zivazo::print_line(run, " RATFILE " + f.path + ", <SECTION=RSCF>, niter1 = " + std::to_string(f.rscf.niter1) +
                                    ": no iteration runs");
    for (int k = 1; k <= f.rscf.niter1; ++k) {
        zivazo::print_line(run, "");
        zivazo::print_line(run, "                ITERATION " + kernels::format_I(k, 3));
        zivazo::print_line(run, "");
        zivazo::timed_step(run, "Pot", [&] {
            RAT_RATVHAR(a, 1);
            RAT_RATVXC(a, 1);
        });
        zivazo::timed_step(run, "Density", [&] { RATRHO(a); flush(); });
        zivazo::timed_step(run, "Slaters", [&] { RAT_RATCOR(a); flush(); });
        zivazo::timed_step(run, "Energy", [&] { RAT_RATETOT(a, conv); flush(); });
        RAT_MIXDMF(a, k, conv, 2);
        flush();
        RAT_WRITERAT(ratfile, rsc, f, a.mesh.r, a.rho);
        if (conv == 1) zivazo::PRINT_HEADING(run, "Charge density convergence reached");
        zivazo::print_line(run, "");
        zivazo::print_line(run, " Maximum memory allocated (Mbyte) ==" + kernels::format_G(run.files.memory.peak(), 14, 7));
        zivazo::print_line(run, " Peak memory reached in " + run.files.memory.peak_routine());
    }
    zivazo::PRINT_HEADING(run, exhausted, engine::StopKind::not_converged);
}

}  // namespace

void ATOMS_DRIVER(zivazo::RunState& run) {
    const AtomsControl c = RAT_CTRLINF(run);
    if (c.shlIn && c.shl) engine::TERMINATE("Wrong mode for ShlFile");
    if (c.clsIn && c.cls) engine::TERMINATE("Wrong mode for ClsFile");
    const std::string project = zivazo::trimmed(run.project);
    // Shell-state files carry the count after the name: with shl as an input
    // each admitted count's file is looked for when it is read; with shl as
    // an output a file at the bare name is cleared away.
    StateFiles files;
    files.shellMode = c.shlIn ? 2 : c.shl ? 1 : 0;
    files.shellBase = zivazo::file_name(project, "shl");
    if (files.shellMode == 1) engine::delete_earlier_file(files.shellBase, "RAT_SETUP", 1);
    // Cluster-state files likewise, with the filling and the sub-block after the name.
    files.clusterMode = c.clsIn ? 2 : c.cls ? 1 : 0;
    files.clusterBase = zivazo::file_name(project, "cls");
    if (files.clusterMode == 1) engine::delete_earlier_file(files.clusterBase, "RAT_SETUP", 1);
    // The shell moment files of the cluster-state table are scratch files of the run.
    files.shellMomentBase = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr") + "62";
    // An RSCFILE of an earlier run never stands beside this run's result.
    if (c.rsc) engine::delete_earlier_file(zivazo::file_name(project, "rsc"), "RAT_SETUP", 1);
    clustersolver::RatFile f;
    if (c.rat) f = clustersolver::RAT_READRAT(zivazo::file_name(project, "rat"));

    // GRFFILE's control part, and whether the bath can be laid out in it,
    // before anything is solved.
    const int family = f.ctrl.method / 10;
    const bool grid_output = c.grf && (family == 2 || family == 3);
    const std::string grffile = zivazo::file_name(project, "grf");
    taskfiles::GreenTaskSettings green;
    taskfiles::GreenOutputSettings grid_out;
    if (grid_output) {
        taskfiles::RealAxisMesh unused;
        taskfiles::RAT_READGRF(grffile, taskfiles::GreenOutputInputs{f.shel.Slater[0], f.shel.kcrd}, green, grid_out,
                               unused);
        qmc_fits::check_grid_output(grid_out, grffile);
        if (family == 3) check_bath_for_grid_output(f);
    }

    // ADSFILE's mesh is read before anything is solved.
    const std::string adsfile = zivazo::file_name(project, "ads");
    taskfiles::AdsSettings ads;
    if (c.ads && f.ctrl.method / 10 == 2) taskfiles::INI_GETADS(adsfile, ads);

    const std::string outfile = zivazo::file_name(project, "out");
    if (c.out) {
        engine::delete_earlier_file(outfile, "RAT_SETUP", 1);
        engine::open_output_file(run.outfile, outfile, "RAT_SETUP");
        run.outfile_path = outfile;
        run.keep_outfile = true;
        run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    }

    if (family == 2 || family == 3) {
        dmftmesh::FrequencyMeshes meshes;
        dmftmesh::HUB_MSBMESH(qmc_fits::mesh_settings(f.mesh), meshes);
        std::ostringstream log;
        // The steps of the cluster pass, framed by the run's step lines as
        // they happen (the report itself is printed once the solver is done).
        const StepLines steps = [&run](std::string_view step, bool finished) {
            double cpu = 0.0;
            zivazo::LIB_CPUTIME(cpu);
            return zivazo::step_line(step, finished ? "finished" : "started ", cpu, run.files.memory.current(),
                                     run.files.memory.peak());
        };
        const SolverResult r =
            family == 2 ? RAT_SHELLS(f, meshes.zfrq, log, files) : RAT_CLUSTER(f, meshes.zfrq, log, files, steps, &run.files.memory);
        std::istringstream lines(log.str());
        for (std::string line; std::getline(lines, line);) zivazo::print_line(run, line);
        double total = 0.0;
        for (int i = 0; i < r.g.nx; ++i) {
            const double ni = r.g.momB[static_cast<std::size_t>(i + r.g.nx * i) +
                                       static_cast<std::size_t>(r.g.nx * r.g.nx) * static_cast<std::size_t>(r.g.mrat)]
                                  .real();
            if (i < f.shel.Ndim()) total += ni;
            zivazo::print_line(run, " n(" + std::to_string(i + 1) + ") = " + kernels::format_F(ni, 12, 8));
        }
        zivazo::print_line(run, " n(shell) = " + kernels::format_F(total, 12, 8));
        if (family == 2) {
            std::ostringstream energies;
            RAT_SHELLS_ETOT(f, r, energies);
            std::istringstream el(energies.str());
            for (std::string line; std::getline(el, line);) zivazo::print_line(run, line);
            if (c.ads) {
                RAT_SHELLS_GRID(adsfile, ads, f, r);
                zivazo::print_line(run, " " + adsfile + " written");
            }
        }
        // The static (Hartree-Fock) part of the self-energy on the shell's diagonal.
        for (int i = 0; i < f.shel.Ndim(); ++i)
            zivazo::print_line(run, " Sigma_inf(" + std::to_string(i + 1) + ") = " +
                                        kernels::format_F(r.sigma.sigInf[static_cast<std::size_t>(i + r.g.nx * i)].real(), 12, 8));
        if (c.shl)
            zivazo::print_line(run, " Shell-state files " + files.shellBase + "_N written for the admitted fillings");
        if (grid_output) {
            // The shell's part of the result and its self-energy by poles.
            qmc_fits::QmcFile qf;
            qf.mesh = f.mesh;
            qf.mesh.Nmsm = meshes.nfrq;
            qf.shel = f.shel;
            qf.shel.chem = r.mu;
            qmc_fits::ImpurityWorkArrays w;
            qmc_fits::QMC_ALLOCATE('A', qf, w);
            copy_leading_blocks(r, f.shel.Ndim(), meshes.nfrq, w);
            const qmc_fits::BathLevels bath = cluster_bath(f, r);
            qmc_fits::SIGRAT(qf, meshes, w, &bath);
            RAT_SETGRF(grffile, grid_out, green.mesh.n, f, meshes, r, qf, w);
            zivazo::print_line(run, " " + grffile + " written");
        }
        if (c.cls && family == 3)
            zivazo::print_line(run, " Cluster-state files " + files.clusterBase + "_N_j written for the solved fillings");
        if ((c.ads && family != 2) || (c.cls && family == 2) || c.rsc)
            zivazo::print_line(run, " The shells and cluster methods of this build write no RSCFILE (ADSFILE: shells "
                                    "only, CLSFILE: cluster methods only): output step skipped");
    } else if (family == 1) {
        if (c.grf || c.ads || c.shl || c.cls)
            zivazo::print_line(run, " The method ratscf writes no GRFFILE, ADSFILE, SHLFILE or CLSFILE: skipped");
        // The atom's result is RSCFILE: without it nothing is solved.
        if (!c.rsc) {
            zivazo::print_line(run, " The method ratscf writes its result to RSCFILE only: without rsc in RUNMODE "
                                    "nothing is solved");
        } else {
            RAT_RATSCF(run, f, project);
        }
    } else if (family == 0) {
        zivazo::print_line(run, " No RATFILE (rat in INPINFO): no method to run, output step skipped");
    } else if (family == 4) {
        RAT_CLSDAR(f.ctrl.method);
    } else {
        RAT_CLSBEV([&run](std::string_view step) { zivazo::print_step_line(run, step, false); });
    }
    zivazo::PRINT_HEADING(run, "<Atoms> stopped");
}

}  // namespace atoms_mode
