#pragma once
// MIXGUZ: the Gutzwiller quantities of the correlated shells (SIG0, VDBC,
// BMAS, EIMP, OINV) and the chemical potential, carried from one DMFT
// iteration to the next by the modified Broyden kernel on the DMFT mixing
// history file.

#include "hubfile/hub_state.h"
#include "scfsetup/broyden.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace gutzwiller {

// What MIXGUZ keeps over the whole run.
struct GuzMixer {
    std::filesystem::path history;  // the DMFT mixing history file
    int nbroy = 15;                 // INIFILE nbroy (Ntermem)
    int mter = 0;
    bool restart = false;
    double alpha = 0.0;             // lives for the process
    bool started = false;
    scfsetup::BroydenHistory kernel;
    double accuracy = 0.0;          // change measure of the last mixing call
    // The vector handed to the lattice by the last call (the input of the
    // iteration under way): a Broyden step refused for its Gutzwiller
    // factors is replaced by the linear step from it.
    std::vector<std::complex<double>> input;
    // Broyden steps of this loop refused for taking a factor R away from
    // the solver's answer, and the R (input, solver) of the first and the
    // last of them, for the line at the iteration limit.
    int refused = 0;
    double refused_first_R = 0.0, refused_last_R = 0.0, refused_last_out = 0.0;
    // Set by the impurity step when a shell's solver failed in this
    // iteration: the iteration is then never the converged one.
    bool solver_failed = false;
    // The last DMFT loop ended on its iteration limit (or on a failed
    // solver) instead of its tolerance: the run ends not converged.  Each
    // loop's first call clears it.
    bool limit_reached = false;
};

// mode 0 stores the iteration's starting values; mode 1 mixes the solver's
// output into them.  converged becomes 1 when the change is within epsdmf
// and no shell failed; the last iteration (iter = ndit) sets it too and
// writes back the unmixed values, and unless it converged it says so and
// marks limit_reached.  ndit = 1: nothing happens.
void MIXGUZ(zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& in, GuzMixer& mixer, int iter,
            int& converged, int mode, const std::function<void()>& poll = {}, engine::MemoryBook* memory = nullptr);

}  // namespace gutzwiller
