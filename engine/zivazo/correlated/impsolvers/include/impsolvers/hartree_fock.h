#pragma once
// The Hartree-Fock self-energy of a solver run's block: with the shell's
// interaction <ab|V|cd> (spin-orbitals from 1, first index fastest) and an
// occupation matrix n of the run's orbitals,
//   Sigma(i, j) = sum_kl (<ik|V|jl> - <ik|V|lj>) n(k, l)
// over the run's orbitals i, j, k, l (an s shell gives U times the other
// spin's occupation).

#include "impurity/shell_problem.h"
#include "impurity/solver_runs.h"

#include <cstddef>
#include <vector>

namespace impsolvers {

// <ab|V|cd> of the shell, positions from 1.
struct Interaction {
    const std::vector<double>& v;
    int n;
    double operator()(int a, int b, int c, int d) const {
        return v[static_cast<std::size_t>((a - 1) + n * ((b - 1) + n * ((c - 1) + n * (d - 1))))];
    }
};

// `n` and the result are matrices of the run's orbitals (run numbering).
impurity::ShellMatrix hartree_fock(const Interaction& V, const impurity::RunOrbitals& run,
                                   const impurity::ShellMatrix& n);

}  // namespace impsolvers
