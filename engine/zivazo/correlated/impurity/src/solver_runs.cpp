/*
 * Cuts the orbitals of one solver run out of the full shell arrays and puts results back. The
 * constructor lists the shell positions with a nonzero kstates entry, and the gathers and scatters
 * map run index p to position(p) through that one list, so elements return to where they came
 * from. A scatter leaves shell elements outside the run's orbitals untouched.
 */
#include "impurity/solver_runs.h"

#include <algorithm>

namespace impurity {

RunOrbitals::RunOrbitals(std::span<const int> kstates) {
    // Positions count from 1: kstates {0, 1, 0, 1} gives positions 2 and 4, a run of size 2.
    for (std::size_t j = 0; j < kstates.size(); ++j)
        if (kstates[j] != 0) pos_.push_back(static_cast<int>(j) + 1);
}

ShellMatrix RunOrbitals::gather(const ShellMatrix& shell) const {
    const int m = size();
    ShellMatrix run(m);
    for (int q = 1; q <= m; ++q)
        for (int p = 1; p <= m; ++p) run(p, q) = shell(position(p), position(q));
    return run;
}

void RunOrbitals::scatter(const ShellMatrix& run, ShellMatrix& shell) const {
    const int m = size();
    for (int q = 1; q <= m; ++q)
        for (int p = 1; p <= m; ++p) shell(position(p), position(q)) = run(p, q);
}

MeshMatrix RunOrbitals::gather(const MeshMatrix& shell) const {
    const int m = size(), nw = shell.last();
    MeshMatrix run(nw, m);
    for (int q = 1; q <= m; ++q)
        for (int p = 1; p <= m; ++p)
            for (int w = 0; w <= nw; ++w) run(w, p, q) = shell(w, position(p), position(q));
    return run;
}

void RunOrbitals::scatter(const MeshMatrix& run, MeshMatrix& shell) const {
    // The shorter mesh decides, so shell points beyond the run's last keep their values.
    const int m = size(), nw = std::min(run.last(), shell.last());
    for (int q = 1; q <= m; ++q)
        for (int p = 1; p <= m; ++p)
            for (int w = 0; w <= nw; ++w) shell(w, position(p), position(q)) = run(w, p, q);
}

PoleMatrices RunOrbitals::gather(const PoleMatrices& shell, int count, int capacity) const {
    const int m = size();
    const int n = std::min(count, shell.count());
    // capacity may ask for more poles than are copied: count 2 with capacity 4 leaves the last two
    // at their initial values.
    PoleMatrices run(m, std::max(capacity, n));
    for (int k = 1; k <= n; ++k)
        for (int q = 1; q <= m; ++q)
            for (int p = 1; p <= m; ++p) run(p, q, k) = shell(position(p), position(q), k);
    return run;
}

void RunOrbitals::scatter(const PoleMatrices& run, PoleMatrices& shell, int count) const {
    const int m = size();
    const int n = std::min({count, run.count(), shell.count()});
    for (int k = 1; k <= n; ++k)
        for (int q = 1; q <= m; ++q)
            for (int p = 1; p <= m; ++p) shell(position(p), position(q), k) = run(p, q, k);
}

}  // namespace impurity
