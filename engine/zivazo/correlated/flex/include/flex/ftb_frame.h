#pragma once
// The frame around the q-resolved steps of the tight-binding pass (the chi
// step and the FLEX step): the chemical potential by the correlation scheme
// and the Fermi option, the densities of states and velocities at it, and
// the lattice band window of the step, set from the energy window over the
// joined band set before the step and put back after it.

#include "flex/flx_ftbflx.h"
#include "tetrahedra/fermi_search.h"

#include <functional>

namespace flex {

enum class MuSearch { none, efermi, findmu, newtmu };

// Which search runs, towards which count, and how far.
struct MuPlan {
    MuSearch search = MuSearch::none;
    bool to_fill = false;    // HUBFILE's fill instead of the cell's electron count
    int frequency = 0;       // the frequency argument of the count
    int limit = 0;           // evaluations; 1 evaluates the given chem once
    double tol = 0.0;        // on the count
    bool dmft_velocities = false;  // VUR_TTRVEL (true) or BND_TTRVEL afterwards
};

// The plan for a correlation scheme (0 lda .. 6 guz) and a Fermi option
// kfrm (0 find, 1 band, 2 keep); `frequency` is the argument of the
// quasiparticle count of scheme 4.  A kfrm outside 0..2 searches nothing.
// A limit of 1 ("keep") evaluates the count once at the given chem and
// leaves chem as it is, whichever search the scheme names.
MuPlan chemical_potential_plan(int hub_scheme, int kfrm, int frequency);

struct FtbFrame {
    int hub_scheme = 0;
    int kfrm = 0;
    double electrons = 0.0;   // the cell's valence electrons
    double fill = 0.0;        // HUBFILE's filling target
    int frequency = 1;        // 1 in the FLEX step, the HUBFILE mesh count + 1 in the chi step
    // The count at a chemical potential with a frequency argument.
    std::function<tetrahedra::TrialCount(double mu, int frequency)> count;
    std::function<void(double chem)> lattice_velocities;  // BND_TTRVEL
    std::function<void(double chem)> dmft_velocities;     // VUR_TTRVEL
    std::function<BandWindow(double chem)> joined_window;  // GET_BAND_WINDOW2(chem, BNDLOW, BNDTOP)
};

// Runs `step` inside the frame: chem is searched (and updated), the
// velocities are formed at it, element 1 of the lattice band window is
// replaced by the joined-set energy window for the step and restored after
// it.  A chemical potential that is not finite stops the run naming `routine`.
void run_in_ftb_frame(const FtbFrame& frame, const char* routine, double& chem, BandWindow& lattice_window,
                      const std::function<void()>& step);

}  // namespace flex
