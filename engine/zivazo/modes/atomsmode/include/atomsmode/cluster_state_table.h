#pragma once
// The cluster-state table of one solved filling: every eigenstate's shell
// moments (<Lz>, <Sz>, <Jz>, and L, S, J from <L^2>, <S^2>, <J^2>), the bath
// spin <Sz> and the occupation of every shell spin-orbital and bath orbital,
// printed level by level (RATFILE ctrl orbmom find).  The shell operators
// come from the shell moment files, written for the step and removed by it.

#include "atomsmode/cluster_ed.h"

#include <array>
#include <vector>

namespace atoms_mode {

struct ClusterStateMoments {
    // Per eigenstate in storage order: ML, MS, MJ, L, S, J (shell), MS (bath).
    std::vector<std::array<double, 7>> moment;
    std::vector<std::vector<double>> shellOcc;  // per eigenstate, per shell spin-orbital
    std::vector<std::vector<double>> bathOcc;   // per eigenstate, per bath orbital
    int elements = 0;                           // shell operator elements read
};

// The expectation values of filling n's eigenstates.  The bath orbitals
// take their spins level by level (blev ndeg), the first half of a level's
// orbitals spin up, the second half spin down.
ClusterStateMoments cluster_state_moments(const ClusterProblem& p, const ClusterSolution& s, int n);

// The table of filling n on p.log.
void RAT_CLSDIAG_ORBM(const ClusterProblem& p, const ClusterSolution& s, int n);

}  // namespace atoms_mode
