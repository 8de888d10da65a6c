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

#include <complex>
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
