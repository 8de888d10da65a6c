#pragma once
// The two loops over the solver runs of a correlated shell that the file-set
// solvers of the LDA+DMFT impurity step (qmcfile, ratfile) share.  The first
// sets, run by run, the double counting and the levels the solver is given;
// the second, after the solver and the pole fit, hands back the self-energy
// with its static part, the poles, the levels, the double counting and the
// shell's energy terms.

#include "dmftmesh/frequency_mesh.h"
#include "impurity/shell_problem.h"
#include "qmc_fits/work_arrays.h"

#include "qmc_fits/qmc_settings.h"

#include <complex>
#include <filesystem>
#include <string>
#include <vector>

namespace zivazo::hub {
struct CorrTables;
}

namespace qmc_fits {

// The shell and the cycle data both loops read.
struct RunLoopShell {
    int l = 0, atom = 0, nspin = 1;
    double MU = 0.0;  // the cycle's chemical potential
    const zivazo::hub::CorrTables* corr = nullptr;
};

// The rest the second loop reads: the scheme (3 ima, 4 rat, 5 rea), the
// temperature, the mesh in use with its weights, the pole count and the
// routine that names itself in its messages ("<IMP_IMPQMC>").
struct RunLoopCycle {
    int scheme = 3;
    double temp = 0.0;
    const dmftmesh::FrequencyMeshes* meshes = nullptr;
    int npol = 0;
    std::string routine;
};

// The settings file a shell's information text names: the item `key` of
// its first line, tried as written and then folded to lower case without
// blanks, with "." and the file identifier appended, in the working folder.
struct SettingsFileName {
    std::string routine;  // "<IMP_IMPQMC>": "IMPINFO is empty"
    std::string key;      // "qmcfile"
    std::string label;    // "! Path to QMCFile"
    std::string tag;      // "<QMCFILE>": "not found!"
    std::string id;       // "qmc"
};
std::string settings_file_value(const SettingsFileName& n, const std::filesystem::path& folder,
                                const std::vector<std::string>& info, int ninfo, std::filesystem::path& path);

// A name in the working folder (absolute names as given), and whether a
// path lies inside that folder, lexically.
std::filesystem::path in_folder(const std::filesystem::path& folder, const std::string& name);
bool inside(const std::filesystem::path& folder, const std::filesystem::path& file);

// The settings file's shell against the cycle's: crdsys, Lorb, the Slater
// integrals, npol, the run count and every run's labels, in this order;
// each mismatch stops naming itself after `tag` ("<QMCFILE>").
void check_shell_settings(const std::string& tag, const ShellSettings& sh, int l, int atom,
                          const zivazo::hub::CorrTables& corr);

// The solver's results in the work arrays and its level matrix E from the
// working representation to the shell's system c: E, ImpLoc5, ImpLoc6,
// the occupation (ImpMom2 at order 0), ImpMsb1-4 at every mesh point and
// ImpRat1-4 at the poles 1..npol.  `to` false converts the other way, one
// N x N matrix at a time.
void shell_matrices_to_system(int N, int c, std::vector<cplx>& a, int count, bool to);
void results_to_system(int N, int c, std::vector<cplx>& E, ImpurityWorkArrays& w, int npol);

// First loop.  E is the solver's level matrix (N x N, by columns) in the
// shell's system; the diagonal of every run's members is set to the run's
// levels (MU not yet added).  Returns the double counting of every run.
impurity::ShellMatrix first_run_loop(const RunLoopShell& sh, const impurity::ShellProblem& p, std::vector<cplx>& E);

// Second loop, on the solver's results in the work arrays (leading dimension
// N = 4l+2, already in the shell's system): ImpMsb2 the self-energy on the
// mesh, ImpLoc5/6 its static and constant parts (rewritten by sigmai),
// ImpMom2 at order 0 the solution's occupation, ImpRat1-4 the poles.  E is
// the level matrix with MU added; vdcrun the first loop's double counting.
// The outputs of p start from zero; the energy terms are added to e.
void second_run_loop(const RunLoopShell& sh, const RunLoopCycle& c, const std::vector<cplx>& E,
                     const impurity::ShellMatrix& vdcrun, ImpurityWorkArrays& w, impurity::ShellProblem& p,
                     impurity::ImpurityEnergies& e);

}  // namespace qmc_fits
