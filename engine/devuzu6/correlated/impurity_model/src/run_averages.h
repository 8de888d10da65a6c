#pragma once
// The class averages of the older impurity steps: within a solver run the
// diagonal elements of the spin-orbitals that carry one label are replaced
// by their mean, in every matrix and at every mesh point and pole; and what
// the older Hubbard-I steps share besides: the double counting of a run's
// level, the one-pole form chosen by a run record's occupation choices and
// the hand-back of a run's results.

#include "impsolvers/hubbard1.h"
#include "impsolvers/impurity_records.h"
#include "impurity/shell_arrays.h"
#include "impurity/shell_problem.h"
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

// The double counting a run's level is formed with ("none" and unknown
// codes: 0).
inline double level_double_counting(int dcount, double u, double j, double alpha, double n, int ndeg, double received) {
    switch (dcount) {
    case 11:
    case 12: return (u + (u - j)) * n / 2.0 - alpha * (u - j);
    case 21:
    case 22: return (u + (u - j)) * n / 2.0 - (u - j) * n / ndeg;
    case 30:
    case 40:
    case 50:
    case 60: return received;
    default: return 0.0;
    }
}

// The one-pole form of an SU(N) run with the record's occupation choices:
// the pole's occupation is the solution's zhub (kAtm 0) or the run's count
// nel (kAtm 1); its static part sees that occupation (kOcc 0), nel (kOcc 1)
// or nothing (other values).
inline impsolvers::SunOnePole sun_one_pole_of_record(const impsolvers::SunBlock& block, int ndeg, double u, double level,
                                                     double nel, double zhub) {
    const double v0 = block.katm == 1 ? nel : zhub;
    const double nref = block.kocc == 0 ? v0 : (block.kocc == 1 ? nel : 0.0);
    return impsolvers::sun_one_pole(ndeg, u, level, v0, nref);
}

// What a run hands back to the shell's tables: double counting, levels,
// the static and mesh self-energies and the quasiparticle amplitudes, each
// through the run's orbital numbers.
inline void return_results(const impurity::RunOrbitals& sel, impurity::ShellProblem& p, const impurity::ShellMatrix& vdc,
                           const impurity::ShellMatrix& eloc, const impurity::ShellMatrix& sinf,
                           const impurity::ShellMatrix& sig0, const impurity::ShellMatrix& chi,
                           const impurity::MeshMatrix& sigw) {
    sel.scatter(vdc, p.double_counting);
    sel.scatter(eloc, p.impurity_levels);
    sel.scatter(sinf, p.sigma_inf);
    sel.scatter(sig0, p.sigma_zero);
    sel.scatter(chi, p.zroot);
    sel.scatter(sigw, p.sigma);
}

// A solved run's results averaged over its classes, then handed back with
// its poles.
inline void average_and_return(const impurity::RunOrbitals& sel, impurity::ShellProblem& p, const std::vector<int>& classes,
                               int nw, int npol, impurity::ShellMatrix& vdc, impurity::ShellMatrix& eloc,
                               impurity::ShellMatrix& sinf, impurity::ShellMatrix& sig0, impurity::ShellMatrix& chi,
                               impurity::MeshMatrix& sigw, impurity::PoleSet& poles) {
    for (impurity::ShellMatrix* x : {&vdc, &eloc, &sinf, &sig0, &chi}) average(*x, classes);
    average(sigw, classes, nw + 1);
    for (impurity::PoleMatrices* x : {&poles.right, &poles.left, &poles.position, &poles.factor}) average(*x, classes, npol);
    return_results(sel, p, vdc, eloc, sinf, sig0, chi, sigw);
    scatter_poles(sel, poles, p.sigma_poles, npol);
}

}  // namespace devuzu6::detail
