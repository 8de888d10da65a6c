/*
 * Runs one QMC job for a project: it checks the two control lines, reads the settings, clears and
 * registers the files of the run, and calls the solver that the method code selects. QMC_DRIVER is
 * the path through it and calls QMC_CTRLINF first, because its later cuts on RUNMODE look for
 * lower-case names and rely on the form that check_control_line writes back. The solver works on
 * one ImpurityWorkArrays object, and the printed occupations, the Green function lines and the
 * grid output are taken from it before it is released.
 */
#include "qmc_fits/qmc_mode.h"

#include "dmftmesh/frequency_mesh.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "qmc_fits/grid_output.h"
#include "qmc_fits/qmc_settings.h"
#include "qmc_fits/sigrat.h"
#include "qmc_fits/solver_run.h"
#include "qmc_fits/work_arrays.h"
#include "runcontrol/file_table.h"
#include "runcontrol/print_heading.h"
#include "taskfiles/task_readers.h"
#include "engine/output_file.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace qmc_fits {
namespace {

// The text without its trailing blanks (leading blanks show where a kind was cut).
std::string right_trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

}  // namespace

// Each kind is cut out of a working copy, so what is left over must be plus signs and blanks: with
// the kinds out, qms and grf, "Out + QMS" becomes "out+qms" and passes, while "out+xyz" leaves xyz
// and stops. A blank line is replaced by an error text, whose letters make the same test fail. The
// result holds one flag per kind, in the order the kinds were passed, and line is changed only
// once the check has passed.
std::vector<bool> check_control_line(std::string& line, std::string_view what,
                                     std::initializer_list<std::string_view> kinds, std::string_view routine) {
    const std::string normal = zivazo::padded(zivazo::lower_without_blanks(line), 130);
    std::string work = normal;
    if (work[0] == ' ') work = zivazo::padded("Error: Blank " + std::string(what) + " String!", 130);
    std::vector<bool> found;
    for (std::string_view k : kinds) found.push_back(kernels::CUT_CHAR(work, k));
    if (work.find_first_not_of("+ ") != std::string::npos) {
        const std::string w(what);
        engine::stop_in(routine, {w + " string contains errors.", w + " string read      :", right_trimmed(normal),
                                  w + " string translated:", right_trimmed(work)});
    }
    line = normal;
    return found;
}

bool QMC_CTRLINF(zivazo::RunState& run) {
    const bool qmc = check_control_line(run.INPINFO, "INPINFO", {"qmc"}, "CTRLINF")[0];
    check_control_line(run.RUNMODE, "RUNMODE", {"out", "qms", "grf"}, "CTRLINF");
    return qmc;
}

void QMC_DRIVER(zivazo::RunState& run) {
    const bool qmc_file = QMC_CTRLINF(run);
    const std::string project = zivazo::trimmed(run.project);
    QmcFile f;
    if (qmc_file) f = QMC_READQMC(zivazo::file_name(project, "qmc"));

    // The cuts use up the names they find, so they work on a copy and run.RUNMODE stays whole.
    std::string runmode = run.RUNMODE;
    const bool out = kernels::CUT_CHAR(runmode, "out"), qms = kernels::CUT_CHAR(runmode, "qms"), grf = kernels::CUT_CHAR(runmode, "grf");
    if (qms) engine::delete_earlier_file(zivazo::file_name(project, "qms"), "QMC_SETUP", 1);
    // The grid output's settings are the GRFFILE's own control part; a
    // combination it cannot write is refused before the solver runs.
    const std::string grffile = zivazo::file_name(project, "grf");
    taskfiles::GreenTaskSettings green;
    taskfiles::GreenOutputSettings grid_out;
    if (grf) {
        taskfiles::RealAxisMesh unused;
        taskfiles::QMC_READGRF(grffile, green, grid_out, unused);
        check_grid_output(grid_out, grffile);
    }
    const std::string outfile = zivazo::file_name(project, "out");
    if (out) {
        engine::delete_earlier_file(outfile, "QMC_SETUP", 1);
        engine::open_output_file(run.outfile, outfile, "QMC_SETUP");
        run.outfile_path = outfile;
        run.keep_outfile = true;
        run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    }

    // Scratch files left by an earlier run of the same project, 01 to 99;
    // registered so that the orderly stop removes what this run leaves.
    const std::string base = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    // The two digits are built one by one to keep the leading zero: k = 7 gives 07 and k = 42
    // gives 42. The solver's own scratch file, base + 97, falls in this range and is registered
    // with the rest.
    for (int k = 1; k <= 99; ++k) {
        const std::string name = base + std::string{static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10)};
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "QMC_SETUP", 1);
    }

    // The tens digit of the method code picks the solver: 11 and 12 give 1, 21 and 22 give 2.
    const int family = f.qmc.method / 10;
    if (family == 1 || family == 2) {
        if (f.mesh.grid != 2)
            engine::TERMINATE("<QMC_SETUP>:: the qmc mode solves on the Matsubara mesh: set grid = imag in QMCFILE");
        ImpurityWorkArrays w;
        QMC_ALLOCATE('A', f, w);
        const SolverRunContext ctx{f, f.meshes, true, base + "97"};
        if (family == 1)
            QMC_QMCZUN(ctx, w);
        else
            QMC_QMCMOQ(ctx, w);
        // The shell's occupations and the Green function at the first frequencies.
        const dmftmesh::FrequencyMeshes& meshes = f.meshes;
        const int ndim = f.shel.Ndim();
        double total = 0.0;
        for (int i = 0; i < ndim; ++i) {
            std::ostringstream line;
            line << " n(" << i + 1 << ") = " << w.ImpMom2[w.mom(i, i, 0)].real();
            total += w.ImpMom2[w.mom(i, i, 0)].real();
            zivazo::print_line(run, line.str());
        }
        zivazo::print_line(run, " n(shell) = " + std::to_string(total));
        // At most four points are printed, fewer on a short mesh: nmsb = 2 stops after k = 2.
        for (int k = 0; k <= std::min(f.mesh.nmsb, 3); ++k) {
            std::ostringstream line;
            line << " w = " << meshes.wmsb[static_cast<std::size_t>(k)] << "  G(1,1) = " << w.ImpMsb1[w.at(0, 0, k)]
                 << "  Sigma(1,1) = " << w.ImpMsb2[w.at(0, 0, k)];
            zivazo::print_line(run, line.str());
        }
        if (grf) {
            SIGRAT(f, meshes, w);
            QMC_SETGRF(grffile, grid_out, green.mesh.n, 0.0, f, meshes, w);
        }
        QMC_ALLOCATE('D', f, w);
    }
    zivazo::PRINT_HEADING(run, "<QMC> stopped");
}

}  // namespace qmc_fits
