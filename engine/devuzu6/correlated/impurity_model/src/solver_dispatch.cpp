/*
 * Routes one shell to the solver family given by the tens digit of its code; the solver works on
 * the shell problem in place, and a nonzero status stops the run.
 */
#include "impurity_model/solver_dispatch.h"

#include "engine/run_stop.h"
#include "impurity_model/hartree_fock_step.h"

namespace devuzu6 {
namespace {

void check_status(int status, const char* solver, const std::string& shell_name) {
    if (status == 0) return;
    engine::stop_in("VUR_IMPMOD", {std::string(" ") + solver + " failed with status " + std::to_string(status) + " for " + shell_name},
                    std::string("<VUR_IMPMOD>:: ") + solver + " failed");
}

void run_solver(const ShellSolver& solver, const char* name, int l, const std::string& shell_name,
                impurity::ShellProblem& p) {
    // Tested before the call below, so a missing binding is reported by solver name.
    if (!solver)
        engine::TERMINATE(std::string("internal error: <VUR_IMPMOD>: the impurity step was bound without the solver ") +
                          name + ".");
    check_status(solver(l, p), name, shell_name);
}

}  // namespace

void solve_shell(int solver_code, int l, const std::string& shell_name, impurity::ShellProblem& p,
                 const ImpurityShellSettings& shell, const ImpurityRunValues& run, const ShellSolvers& solvers) {
    const int family = solver_code / 10;
    // Limits the family to 1..3, so the last else can only mean 3: 21 gives 2, 31 gives 3, 0
    // returns with p untouched.
    if (solver_code < 10 || solver_code > 39) return;  // "none": the shell is only carried through
    // Only this family is handed shell and run; the bound solvers get just l and p.
    if (family == 1) check_status(IMP_IMPFOCK(l, p, shell, run), "IMP_IMPFOCK", shell_name);
    else if (family == 2) run_solver(solvers.hubbard1, "IMP_IMPHUB1", l, shell_name, p);
    else run_solver(solvers.rational_hubbard1, "IMP_IMPIRAT", l, shell_name, p);
}

}  // namespace devuzu6
