#pragma once
// The Energy step of the tight-binding loops of both engines: the band
// energy of the occupation weights (FTB_BANDENER), the total with the LDA+U
// and DMFT corrections in its framed block, and the test against the
// previous iteration's total (FTB_ENERGY).

#include "runcontrol/run_state.h"

#include <functional>

namespace bandmode {

// The sum of weight(j, k) times energy(j, k) over the states j = 1..nstates
// (spin fastest) and points k = 1..npoints of the band mesh: each spin's
// sum, the two replaced by their mean with spin-orbit coupling, then
// nspin/2 times the sum of the first and the last spin's (the weights of
// one spin channel count both spins).
double FTB_BANDENER(int nspin, int norbs, int npoints, int nstates, const std::function<double(int j, int k)>& weight,
                    const std::function<double(int j, int k)>& energy);

class TightBindingEnergy {
public:
    explicit TightBindingEnergy(double epstot) : epstot_(epstot) {}
    // FTB_ENERGY: prints the block on the run's output unit (its total line
    // also on the listing when that is the OUTFILE) and returns whether the
    // total differs from the previous call's (0 before the first) by at
    // most epstot.  A total that is not a finite number stops the run
    // before anything is printed.
    bool FTB_ENERGY(zivazo::RunState& run, double band, double hubbard, double dmft);
    double previous() const { return previous_; }

private:
    double epstot_;
    double previous_ = 0.0;
};

}  // namespace bandmode
