#pragma once
// VUR_IMPGUZ: the Gutzwiller impurity step of one DMFT iteration.  Every
// correlated shell is brought into its local frame and solver harmonics,
// solved by its Gutzwiller entry (solver code 101 or 102), given its double
// counting, and its new SIGC, SIG0, BMAS, VHUB and VDBC are stored back.

#include "gutzwiller/double_counting.h"

#include "hubfile/hub_state.h"

#include <functional>

namespace harmonics {
struct GauntTable;
}
namespace impurity {
class KeptValues;
}

namespace gutzwiller {

struct GuzStep {
    zivazo::hub::HubState& hub;
    const zivazo::hub::HubRunInputs& in;
    double band_energy = 0.0;            // the lattice side's sum of weights times band energies
    impurity::KeptValues* kept = nullptr;  // receives the total energy (VUR_KEEPVAL)
    std::function<void()> poll;          // the abort-file poll
    const harmonics::GauntTable* gaunt = nullptr;  // made for the run's lmax when absent
};

struct GuzStepResult {
    GuzEnergies energies;
    bool solver_failed = false;  // a shell kept its previous R and D
};

// Does nothing outside the Gutzwiller scheme.
GuzStepResult VUR_IMPGUZ(GuzStep& step);

}  // namespace gutzwiller
