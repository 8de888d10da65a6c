#pragma once
// Small pieces the routines of the local step share.

#include "impurity/impurity_step.h"

#include "harmonics/lblock.h"

#include <vector>

namespace impurity::detail {

using zivazo::hub::LocalSet;

// A correlated shell with the number of correlated orbitals before it.
using CorrelatedShell = zivazo::hub::Shell;
std::vector<CorrelatedShell> correlated_shells(const StepContext& c);

// The correlated atoms in order; their rank (from 1) numbers the scratch records.
std::vector<int> correlated_atoms(const StepContext& c);

// Element (m1, m2), m = -l..l, of block l.
inline int element(int l, int m1, int m2) { return harmonics::lblock_index(l, m1, m2); }

// Zero on every block l <= lmaxb of every atom with a basis.
void zero_blocks(const StepContext& c, LocalSet& set);

void poll(const StepContext& c);
void symmetrise(const StepContext& c, LocalSet& set, double factor);
void symmetrise_occupation(const StepContext& c, LocalSet& set, double factor);

// Loads atom `atom`'s record of frequency k from the local-frequency
// scratch into the current-frequency arrays, and writes it back.
void read_record(StepContext& c, int k, int rank);
void write_record(StepContext& c, int k, int rank);

// Sums over the band elements of the window with their projections: for
// every band spin s, band n (element e, column col), part p, spin j and
// partner spin jp, and every correlated shell, calls f.
template <class F>
void for_band_projections(const StepContext& c, const LatticeSums& b, const std::vector<CorrelatedShell>& shells, F&& f) {
    const int nspin = c.run.nspin, norbs = c.run.norbs;
    for (int s = 1; s <= nspin; ++s)
        for (int n = b.nbnd_low; n <= b.nbnd_top + b.nbnd_extra; ++n) {
            const int e = nspin * (n - 1) + s, col = nspin * (n - b.nbnd_low) + s;
            for (int p = 1; p <= norbs; ++p)
                for (int j = (norbs == 1 ? s : 1); j <= (norbs == 1 ? s : nspin); ++j) {
                    const int jp = p == 1 ? j : nspin + 1 - j;
                    for (const auto& sh : shells) f(e, col, p, j, jp, sh);
                }
        }
}

}  // namespace impurity::detail
