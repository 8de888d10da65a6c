#include "qmc_fits/impurity_qmc.h"

#include "engine/run_stop.h"
#include "harmonics/transform.h"
#include "hubfile/hub_state.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/section.h"
#include "qmc_fits/run_loops.h"
#include "qmc_fits/sigrat.h"
#include "qmc_fits/solver_run.h"
#include "qmc_fits/work_arrays.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qmc_fits {

namespace {

namespace fs = std::filesystem;
using impurity::ShellMatrix;
using zivazo::Record;

std::size_t z(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void IMP_IMPQMC(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const QmcfileCycle& s,
                const zivazo::hub::CorrTables& corr) {
    if (s.check_abort) s.check_abort();
    const int N = 4 * l + 2;
    const double MU = s.chem;
    const int implev = corr.implev(l, atom);
    const bool save = corr.impinf(l, atom) == 2;

    // The name, the file and, for the copy, the place it will be written to.
    fs::path path;
    const std::string name = settings_file_value({"<IMP_IMPQMC>", "qmcfile", "! Path to QMCFile", "<QMCFILE>", s.qmc_id},
                                                  s.folder, corr.impinfo(l, atom), corr.ninfo(l, atom), path);
    const fs::path qms = in_folder(s.folder, name + "." + s.qms_id);
    if (save && !inside(s.folder, qms))
        engine::TERMINATE("<IMP_IMPQMC>:: the QMSFILE " + qms.string() + " lies outside the working folder " +
                          fs::absolute(s.folder).lexically_normal().string());
    // Without levels the solver would get whatever the file happened to hold.
    if (implev != 11 && implev != 12 && implev != 21 && implev != 22 && implev != 30)
        engine::TERMINATE("<IMP_IMPQMC>:: implev " + std::string(implev == 0 ? "none" : std::to_string(implev)) +
                          " gives the solver no levels: use matlda, sunlda, matvdc, sunvdc or fixlev");
    if (s.mesh.grid != 2) engine::TERMINATE("<IMP_IMPQMC>:: the QMC solver runs on the Matsubara grid only");

    QmcFile f;
    f.shel.chem = MU;
    f.shel.Lorb = l;
    std::vector<Record> records;
    {
        zivazo::InputFileScope scope(path.string());
        records = zivazo::read_records(path.string());
        scope.set_image(records);
        if (records.empty() || !zivazo::header_flag(records[0], "input=modern"))
            engine::TERMINATE("<QMCFILE> format not recognized!");
        QMC_READQMC_CTRL(records, f);
        read_mesh_section(records, SettingsFile::qmcfile, f.mesh, f.shel);
        read_shel_section(records, SettingsFile::qmcfile, f.shel);
        QMC_READQMC_SETS(records, f);
    }
    ShellSettings& sh = f.shel;

    check_shell_settings("<QMCFILE>", sh, l, atom, corr);
    // The kernels sample on the file's beta, the bath comes on the cycle's
    // Matsubara mesh: two temperatures would give a plainly wrong solution.
    if (s.mesh.temp > 0.0 && std::fabs(f.qmc.beta * s.mesh.temp - 1.0) > 1e-10)
        engine::TERMINATE("<QMCFILE>: temp mismatch: the file's temperature differs from the cycle's");

    // The cycle's mesh stays in force; the run's own settings.
    f.mesh = s.mesh;
    sh.kfrm = 1;
    sh.verboc = 0;
    sh.chem = MU;
    sh.damp = s.damsig;

    std::vector<cplx>& E = sh.ImpLev;  // ELOCMAT, now in the shell's system
    harmonics::LIB_TRANSCUB(N, sh.kcrd, N, sh.kcrd, E);
    auto el = [&](int i, int j) -> cplx& { return E[z(i - 1 + N * (j - 1))]; };

    // First run loop: double counting and levels of every run.
    const RunLoopShell rl{l, atom, s.nspin, MU, &corr};
    const ShellMatrix vdcrun = first_run_loop(rl, p, E);
    for (int k = 1; k <= N; ++k) el(k, k) += MU;

    // The solver's inputs, from the shell's system to the solver's.
    f.mesh.Nmsm = s.mesh.Nmsm;
    ImpurityWorkArrays w;
    QMC_ALLOCATE('A', f, w);
    const int NW = w.nmsm, NPOL = sh.npol;
    for (int n = 0; n <= NW; ++n)
        for (int j = 1; j <= N; ++j)
            for (int i = 1; i <= N; ++i) {
                w.ImpMsb4[w.at(i - 1, j - 1, n)] = p.delta(n, i, j);
                w.ImpMsb3[w.at(i - 1, j - 1, n)] = p.bath_green(n, i, j);
            }
    const int c = sh.kcrd;
    shell_matrices_to_system(N, c, E, 1, false);
    shell_matrices_to_system(N, c, w.ImpMsb4, NW + 1, false);
    shell_matrices_to_system(N, c, w.ImpMsb3, NW + 1, false);

    const SolverRunContext ctx{f, *s.meshes, false, in_folder(s.folder, "qmc_solver.97")};
    if (f.qmc.method / 10 == 1) QMC_QMCZUN(ctx, w);
    if (f.qmc.method / 10 == 2) QMC_QMCMOQ(ctx, w);
    SIGRAT(f, *s.meshes, w);

    results_to_system(N, c, E, w, NPOL);

    second_run_loop(rl, {s.scheme, s.mesh.temp, s.meshes, NPOL, "<IMP_IMPQMC>"}, E, vdcrun, w, p, e);

    // The impurity problem with the levels it was solved with, to be run
    // again on its own; the QMCFILE itself stays as it is.
    if (save) {
        zivazo::InputFileScope scope(path.string());
        scope.set_image(records);
        zivazo::Section ms = zivazo::open_section(records, "mesh");
        if (!ms.present()) ms = zivazo::open_section(records, "dmft");
        double zero = 0.0;
        if (ms.present())
            zivazo::READ_CHAR(ms, "chem", zero, zivazo::label40("! Chemical Potential"), zivazo::ItemMode::write);
        zivazo::Section ss = zivazo::open_section(records, "shel");
        std::vector<double> eloc(z(4 * sh.Lorb + 2));
        for (int k = 1; k <= 4 * sh.Lorb + 2; ++k) eloc[z(k - 1)] = el(k, k).real() - MU;
        if (ss.present())
            zivazo::READ_CHAR(ss, "eloc(:)", std::span<double>(eloc),
                              sh.Lorb <= 1 ? zivazo::label40("! Local level energies") : std::string(40, ' '),
                              zivazo::ItemMode::write);
        zivazo::ALIGN_COMMENTS(qms.string(), records);
    }
    QMC_ALLOCATE('D', f, w);
}

}  // namespace qmc_fits
