#pragma once
// The frame the atomic drivers share: the loop over the shell's solver runs,
// each run's orbitals gathered into work copies, the form chosen by the
// solver code's last digit, the run's results written back, and at the end,
// with impinf save, the shell's impurity information replaced by the blocks
// the runs wrote.

#include "impsolvers/drivers.h"
#include "impsolvers/impurity_records.h"

#include "impurity/solver_runs.h"

#include <functional>
#include <string>
#include <vector>

namespace impsolvers::detail {

using impurity::MeshMatrix;
using impurity::PoleSet;
using impurity::ShellMatrix;

struct RunData {
    int irun = 0;
    impurity::RunOrbitals orbitals;
    int ndeg = 0;                      // the run's spin-orbitals
    std::span<const int> kstates;      // the run's pointers over the shell
    ShellMatrix occupation, double_counting, local_levels, impurity_levels, aux, sigma_inf, sigma_zero, delta_inf,
        zroot;
    MeshMatrix bath, sigma, delta, local_green;
    PoleSet poles;                     // npolmax poles, not read from the shell
    std::vector<double> binom;         // of order ndeg
    double w4 = 0.0;                   // a quarter of the effective bandwidth
    double impurity_electrons = -1.0;  // the solution's electrons in the run, < 0: not given
    std::vector<std::string>* buffer = nullptr;  // the blocks this call writes
    impurity::ImpurityEnergies* energies = nullptr;  // the sums a run's energy terms go to; null: none
    RecordReader* records = nullptr;
};

// The shell's choices the drivers read.
struct ShellChoices {
    int l = 0, atom = 0;
    int solver = 0, npol = 0, sigmai = 0, implev = 0, dcount = 0, impinf = 0;
    double aconst = 0.0;
};
ShellChoices shell_choices(int l, int atom, const CorrTables& corr);

// Runs `form` (which returns false when it solved nothing) on every run of
// the shell with at least one orbital, writing back what a form solved; with
// `energies` the runs add their energy terms to it.
void atomic_frame(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, CorrTables& corr,
                  const std::function<bool(RunData&)>& form, impurity::ImpurityEnergies* energies = nullptr);

// The spin-orbital pair loop of the results: for every ordered pair of run
// orbitals, I outer and J inner.
template <class F>
void for_pairs(int ndeg, F&& f) {
    for (int i = 1; i <= ndeg; ++i)
        for (int j = 1; j <= ndeg; ++j) f(i, j);
}

// A slave-boson step that did not converge stops the run (the drivers of
// the rational and the slave-boson solvers), naming the shell and the
// Matsubara mesh its frequency sums run over: at a low temperature a mesh
// too short or too coarse for it is the likely cause (nmsb, nmsl).
void require_slave_boson_converged(std::string_view routine, int status, int converged, int l, int atom,
                                   const DriverSettings& s);

// "Terminated in <routine>:" naming the shell, then the stop.
[[noreturn]] void stop_for_shell(std::string_view routine, int l, int atom, const std::string& what,
                                 std::string_view message);

}  // namespace impsolvers::detail
