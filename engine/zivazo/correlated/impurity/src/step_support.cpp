/*
 * Helpers shared by the local step: shell and atom lists, clearing of blocks, symmetrisation and
 * record transfer. The callbacks in the context are optional and tested before use, so a step
 * without them still runs. Record reads and writes pass through the one set of arrays in
 * c.hub.mats.
 */
#include "step_support.h"

namespace impurity::detail {

std::vector<CorrelatedShell> correlated_shells(const StepContext& c) { return zivazo::hub::correlated_shells(c.run, c.hub.corr); }

std::vector<int> correlated_atoms(const StepContext& c) { return zivazo::hub::correlated_atoms(c.run, c.hub.corr); }

void zero_blocks(const StepContext& c, LocalSet& set) {
    for (int a = 1; a <= c.run.natom; ++a) {
        // A negative lmax means no basis; the element loop tests it and then does nothing for that
        // atom.
        const int lmax = c.run.lmaxb_of_atom(a);
        for (int p = 1; p <= c.run.norbs; ++p)
            for (int s = 1; s <= c.run.nspin; ++s)
                for (int e = 0; e < harmonics::lblock_length(lmax) && lmax >= 0; ++e) set(e, a, s, p) = 0.0;
    }
}

void poll(const StepContext& c) {
    if (c.check_abort) c.check_abort();
}

namespace {

// Without a group the average is the matrix itself: only the factor, on the
// correlated shells.
void scale(const StepContext& c, LocalSet& set, double factor) {
    // Elements from lblock_offset(l) up to the next offset are block l, so uncorrelated shells are
    // not scaled.
    for (const auto& sh : correlated_shells(c))
        for (int p = 1; p <= c.run.norbs; ++p)
            for (int s = 1; s <= c.run.nspin; ++s)
                for (int e = harmonics::lblock_offset(sh.l); e < harmonics::lblock_offset(sh.l + 1); ++e)
                    set(e, sh.atom, s, p) *= factor;
}

}  // namespace

void symmetrise(const StepContext& c, LocalSet& set, double factor) {
    // The callback receives the factor itself, so it must not be applied again here.
    if (c.symmetrise) c.symmetrise(set, factor);
    else scale(c, set, factor);
}

void symmetrise_occupation(const StepContext& c, LocalSet& set, double factor) {
    if (c.symmetrise_occupation) c.symmetrise_occupation(set, factor);
    else scale(c, set, factor);
}

void read_record(StepContext& c, int k, int rank) { c.hub.scratch.read(k, rank, c.hub.mats); }
void write_record(StepContext& c, int k, int rank) { c.hub.scratch.write(k, rank, c.hub.mats); }

}  // namespace impurity::detail
