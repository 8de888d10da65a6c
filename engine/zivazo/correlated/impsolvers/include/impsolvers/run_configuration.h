#pragma once
// A solver run's atomic description: its sublevels (groups of equivalent
// spin-orbitals) in one or two spin channels from the states pointer, the
// configuration table over them, and the occupation sets of the input.

#include "impsolvers/configuration_table.h"
#include "impurity/shell_arrays.h"
#include "impurity/solver_runs.h"

#include <memory>
#include <span>
#include <vector>

namespace impsolvers {

// Which sizes the two spin halves must share to count as two channels.
enum class SpinRule {
    same_groups_and_sizes,  // Hubbard-I and rational drivers
    same_group_count,       // slave-boson driver
    // As same_groups_and_sizes with two spins; with one spin of the
    // calculation the sublevels are the label classes over the whole shell,
    // so that a class of the first half joins the one of the second half
    // that carries its label (not the one at its place in the order).
    labels_with_one_spin,   // the older engine's Hubbard-I step
};

struct RunSublevels {
    int nspin = 1, nrep = 0;
    std::vector<int> deg;    // per sublevel, in one channel
    std::vector<int> irep;   // per run orbital (from 1)
    std::vector<int> sigma;  // spin channel per run orbital
};

// Classes of the run's pointers; "Wrong KSTATES pointer for this solver"
// when a pointer lies outside 1..n.
RunSublevels derive_sublevels(std::span<const int> kstates, const impurity::RunOrbitals& run, int nspin_calc,
                              SpinRule rule);

CrfShell run_shell(const RunSublevels& sub, int ndeg_run);

// The per-channel occupations of the run from the occupation matrix (run
// numbering): o1(s), o2 (spin average), occ(r, s) (the last orbital of each
// sublevel and spin decides).
struct InputOccupations {
    std::vector<double> o1, o2;  // index s (1..nspin), [0] unused
    RepTable<double> occ;
};
InputOccupations input_occupations(const RunSublevels& sub, const impurity::ShellMatrix& occupation);

// The spin average of a per-channel set: o(1) and o(nspin) both their mean.
std::vector<double> spin_average(std::vector<double> o, int nspin);

}  // namespace impsolvers
