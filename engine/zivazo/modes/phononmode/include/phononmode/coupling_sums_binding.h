#pragma once
// The electron-phonon sums of an epimat run's phonon band pass on the pair
// work of the pass: at every k-point pair of the first panel, after the
// kernel formed the first-order matrices of every selected displacement,
// LRT_EPIBND adds the products of the window states' matrix elements
// <k+q| dH - E_k dO |k>, weighted with the pair's tetrahedron weights of
// WGTFILE (the double-delta weights at zero frequency), into EPISUM and
// EPITRN; after the panel loop (and the density's symmetrisation) a sum that
// is not finite stops the run, and PHN_SYMEPI averages both over the group
// of q.  WRIEPI reads them from here.

#include "phononmode/phonon_pass_binding.h"

#include "responsesums/phonon_sums.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace kmesh {
struct QTables;
}
namespace scfsetup {
struct GroupSetup;
}

namespace phononmode {

struct CouplingPassInput {
    std::shared_ptr<PhononPairWork> work;  // bound with mode 5
    std::vector<int> task;                 // (mu + 1) + 3 (atom - 1), > 0 selected
    std::filesystem::path wgtfile;         // the weights of q the pass's window was made for
    int lwave = 0;                         // LRTFILE "l-wave": harmonics up to l
    int tbharm = 1;                        // their kind, for the rotation matrices of PHN_SYMEPI
    double omega = 0.0;                    // the frequency of the weights, Ry
    const scfsetup::GroupSetup* group = nullptr;
    const kmesh::QTables* q = nullptr;
};

// The coupling sums of the epimat passes of a run: each pass binds its own
// (cleared at the pass's set-up); the result step reads those of the last
// pass that ran to its end.
class CouplingSums {
public:
    // Sets `coupling_sums` into `steps` (bound by bind_phonon_pass on
    // in.work) and wraps their `symmetrise`.
    void bind(const CouplingPassInput& in, phonon_ptb::PhononPassSteps& steps);
    // The symmetrised sums of the last complete pass; before one, the run
    // stops.
    const responsesums::ElectronPhononSums& sums() const;

private:
    struct Pass;
    std::shared_ptr<Pass> pass_;
};

}  // namespace phononmode
