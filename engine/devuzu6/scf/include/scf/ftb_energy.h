#pragma once
// The Energy step of the tight-binding loop: the band energy of the
// occupation weights (FTB_BANDENER), the total with the LDA+U and DMFT
// corrections in its framed block, and the test against the previous
// iteration's total (FTB_ENERGY).

#include "runcontrol/run_state.h"
#include "scf/ftb_density_matrix.h"
#include "tbbands/tb_band_pass.h"

namespace devuzu6 {

// The sum of weight times band energy over the states of the main mesh:
// each spin's sum, the two replaced by their mean with spin-orbit
// coupling, then nspin/2 times the sum of the first and the last spin's.
double FTB_BANDENER(const TbBandPass& pass, const StateWeight& weight);

class TightBindingEnergy {
public:
    explicit TightBindingEnergy(double epstot) : epstot_(epstot) {}
    // FTB_ENERGY: prints the block on the run's output unit (its total line
    // also on the listing when that is the OUTFILE) and returns whether the
    // total differs from the previous call's (0 before the first) by at
    // most epstot.  A total that is not a finite number stops the run.
    bool FTB_ENERGY(zivazo::RunState& run, double band, double hubbard, double dmft);
    double previous() const { return previous_; }

private:
    double epstot_;
    double previous_ = 0.0;
};

}  // namespace devuzu6
