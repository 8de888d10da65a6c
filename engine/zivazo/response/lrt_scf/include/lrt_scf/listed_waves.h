#pragma once
// LRT_GVECPOT: the screened Coulomb potential of the plane waves the direct
// Coulomb sums leave out ("plzshl"), put back into the first-order potential
// for the tasks that compute matrix elements, and the clearing of the whole
// first-order potential in the phonon tasks that start the potential anew.

#include "lrt_scf/first_order.h"

#include <span>

namespace lrt_scf {

// The run's start mode: "fstart" 1, "rstart" 2, "update" 3, "dynmat" 4,
// "epimat", "rmtmat" and "eeimat" 5 ("rmtmat" also sets its own flag); the
// band-mode response starts with 1 and iterates with 2.
struct StartMode {
    int mode = 1;
    bool rmtmat = false;
};

// screened: P(g) of the pair for every excluded wave, in the list's order.
void LRT_GVECPOT(const ResponseGeometry& geo, const ExcludedWaves& excluded, std::span<const cplx> screened,
                 const StartMode& start, FirstOrderFields& f);

}  // namespace lrt_scf
