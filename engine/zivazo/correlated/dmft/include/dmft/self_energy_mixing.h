#pragma once
// Mixing of the self-energy or the hybridisation between DMFT iterations:
// the frequency-resolved matrices of the correlated shells, five static
// local matrices and the chemical potential go into one vector, mixed by the
// modified Broyden kernel, and the change measure decides convergence.

#include "dmft/lattice_pass.h"
#include "scfsetup/broyden.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace dmft {

// What MIXSIG keeps over the whole run.
struct SigmaMixer {
    std::filesystem::path history;  // the Broyden history file
    int nbroy = 15;                 // INIFILE nbroy
    int mter = 0;
    bool restart = true;
    double alpha = 0.0;
    bool started = false;
    // With Delta mixing the history starts at the first mixing call of a
    // DMFT step, not at the step's start (see MIXSIG).
    bool start_at_mixing = false;
    scfsetup::BroydenHistory kernel;
    // The last acting call's change measure, and whether any DMFT loop of
    // the run ended on its iteration limit instead of its tolerance.
    double accuracy = 0.0;
    bool limit_reached = false;
};

// MIXSIG: mode 0 starts a history at the start of an iteration; mode 1
// (mixfun delta) and mode 2 (mixfun sigma) mix.  converged becomes 1 when
// the change is within epsdmf.  The last iteration (iter = ndit) writes back
// the unmixed values and sets converged, and, unless its change is within
// the tolerance, says that the loop did not converge and marks the mixer's
// limit_reached, which the run turns into its not-converged exit.  A failed
// Broyden step is reported and starts the history again.
void MIXSIG(PassContext& c, SigmaMixer& mixer, int iter, int& converged, int mode);

// One step of a DMFT mixing history: the Broyden kernel's step mter on the
// output y, the next input in x.  Step 0 only starts the history (restart
// becomes false) and returns false.  A failed step is reported under the
// routine's name and falls back to linear mixing of this iteration's values
// into the last mixed ones; restart then asks the caller for a new history.
bool broyden_or_linear(std::span<const cplx> y, std::span<cplx> x, std::span<const double> c, int mter, double alpha,
                       scfsetup::BroydenHistory& kernel, bool& restart, std::string_view routine);

}  // namespace dmft
