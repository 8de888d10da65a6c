#pragma once
// Coherent-potential averaging of a correlated shell whose site holds
// several substitutes at random: at every mesh point the self-energy that
// gives the cavity the concentration average of the substitutes' Green
// functions, one update per DMFT pass.

#include "impurity/shell_problem.h"

#include <string>
#include <vector>

namespace impurity {

struct CpaSettings {
    int ncpa = 0;                          // substitutes
    int sigmai = 0;                        // Sigma(oo) choice
    std::vector<std::vector<int>> kstates; // the runs' pointers
    std::vector<std::string> impinfo;      // the shell's information lines
    int ninfo = 0;
    int iw0 = 0;                           // the mesh point nearest zero
};

// IMPVCPA: reads the concentrations of each run with orbitals from the next
// information line; checks that they are not negative and sum to 1 within
// 1e-3; updates the run's block of p.sigma at the points 0..last, sets
// p.sigma_inf by sigmai and p.sigma_zero to the Hermitian part of the new
// self-energy at iw0.  Uses p.local_green and p.cpa_potentials.  Every
// failure stops the run.
void IMPVCPA(ShellProblem& p, const CpaSettings& s);

}  // namespace impurity
