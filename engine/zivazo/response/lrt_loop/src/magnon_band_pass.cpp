/*
 * Translates the magnon run's shape and steps into those of the general band pass and runs it,
 * with my going from -1 to 2.
 */
#include "lrt_loop/magnon_band_pass.h"

#include "lrt_kernel/response_pass.h"

namespace lrt_chi {

namespace {

constexpr int kEeimat = 5;

}  // namespace

void MAG_DELBND(const MagnonPassShape& shape, const MagnonPassSteps& steps) {
    using lrt_kernel::PassPerturbation;
    lrt_kernel::PassShape pass;
    pass.nptb = shape.nptb;
    pass.mymin = -1;
    pass.mymax = 2;
    // Without an activity function every perturbation counts as active, and without a reduction
    // the map below gives 0.
    pass.ptbact = [&](int my, int iptb) { return shape.activity ? shape.activity(my, iptb) : 1; };
    pass.nkpan = shape.nkpan;
    pass.nqcls = shape.nreduced;
    pass.qkmap = [&](int k, int j) { return shape.reduction ? shape.reduction(k, j) : 0; };
    pass.lrttask = shape.mode == kEeimat ? 5 : 2;
    pass.constate = shape.constants_flag;

    using lrt_kernel::call_step;
    lrt_kernel::PassSteps s = lrt_kernel::wire_pass_steps(steps);
    // These two steps are set after wire_pass_steps, whose result fills the whole of s.
    s.band_pair_weights = [&](PassPerturbation p, int j, int k, int ipan) { call_step(steps.dos_change, p.my, p.iptb, j, k, ipan); };
    s.kpoint_extra = [&](int j, int k, int ipan) { call_step(steps.kpoint_sums, j, k, ipan); };
    lrt_kernel::LRT_LRTBND(pass, s);
}

}  // namespace lrt_chi
