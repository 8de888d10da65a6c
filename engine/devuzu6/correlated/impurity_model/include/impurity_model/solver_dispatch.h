#pragma once
// The choice of the impurity solver of one correlated shell by its solver
// code: 0 "none" solves nothing, 10..19 the Hartree-Fock step ("matfock"
// 11), 20..29 the Hubbard-I step ("sunhub1" 21, "crfhub1" 22), 30..39 the
// rational Hubbard-I step ("sunirat" 31, "crfirat" 32).  The code is read
// once; a solver that reports a non-zero status stops the run naming the
// shell, and a solver this build does not have stops it at once.

#include "impurity/shell_problem.h"
#include "impurity_model/shell_settings.h"

#include <functional>
#include <string>

namespace devuzu6 {

// A solver of the 20s or 30s: returns its status.
using ShellSolver = std::function<int(int l, impurity::ShellProblem& p)>;

struct ShellSolvers {
    ShellSolver hubbard1;           // IMP_IMPHUB1
    ShellSolver rational_hubbard1;  // IMP_IMPIRAT
};

// `shell_name` names the shell in messages ("atom 2, l = 2").
void solve_shell(int solver_code, int l, const std::string& shell_name, impurity::ShellProblem& p,
                 const ImpurityShellSettings& shell, const ImpurityRunValues& run, const ShellSolvers& solvers);

}  // namespace devuzu6
