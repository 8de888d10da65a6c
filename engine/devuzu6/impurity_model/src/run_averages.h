#pragma once
// The class averages of the older impurity steps: within a solver run the
// diagonal elements of the spin-orbitals that carry one label are replaced
// by their mean, in every matrix and at every mesh point and pole.

#include "impurity/shell_arrays.h"
#include "impurity/solver_runs.h"
#include "models/class_averages.h"

#include <algorithm>
#include <vector>

namespace devuzu6::detail {

// The run's class labels renumbered 1, 2, ... in order of first appearance,
// so that they index the run's own L x L matrices (equal labels stay equal).
inline std::vector<int> run_classes(const std::vector<int>& kstates) {
    std::vector<int> seen, classes;
    for (const int k : kstates) {
        if (k == 0) continue;
        auto it = std::find(seen.begin(), seen.end(), k);
        if (it == seen.end()) {
            seen.push_back(k);
            it = seen.end() - 1;
        }
        classes.push_back(static_cast<int>(it - seen.begin()) + 1);
    }
    return classes;
}

inline void average(impurity::ShellMatrix& m, const std::vector<int>& classes) {
    models::VUR_DEGAVR2(m.data(), classes, m.n(), 1, 1);
}

// Slots 0..count-1 of a mesh matrix.
inline void average(impurity::MeshMatrix& m, const std::vector<int>& classes, int count) {
    const int n = m.n();
    for (int w = 0; w < count; ++w) {
        impurity::ShellMatrix s = m.slot(w);
        average(s, classes);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) m(w, i, j) = s(i, j);
    }
}

inline void average(impurity::PoleMatrices& m, const std::vector<int>& classes, int count) {
    if (count > 0) models::VUR_DEGAVR2(m.data(), classes, m.n(), count, 1);
}

// A shell's pole set on a run's spin-orbitals (npol poles), and back; with
// no poles nothing moves.
inline impurity::PoleSet gather_poles(const impurity::RunOrbitals& sel, const impurity::PoleSet& shell, int npol) {
    impurity::PoleSet run;
    if (npol < 1) return run;
    for (int k = 0; k < 4; ++k) run[k] = sel.gather(shell[k], npol, npol);
    return run;
}

inline void scatter_poles(const impurity::RunOrbitals& sel, const impurity::PoleSet& run, impurity::PoleSet& shell, int npol) {
    if (npol < 1) return;
    for (int k = 0; k < 4; ++k) sel.scatter(run[k], shell[k], npol);
}

}  // namespace devuzu6::detail
