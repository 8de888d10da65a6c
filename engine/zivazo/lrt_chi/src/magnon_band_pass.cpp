/*
 * Runs the magnon band pass by translating its shape and step callbacks into those of the general
 * response pass, LRT_LRTBND, which decides the order in which the steps are called. Each wrapper
 * unpacks the perturbation into my and iptb and passes the panel and k-point indices on.
 */
#include "lrt_chi/magnon_band_pass.h"

#include "lrt_kernel/response_pass.h"

namespace lrt_chi {

namespace {

template <class F, class... A>
void call(const F& f, A... a) {
    // A step left empty is skipped, so a caller sets only the steps it needs; calling an empty
    // std::function would throw.
    if (f) f(a...);
}

constexpr int kEeimat = 5;

}  // namespace

void MAG_DELBND(const MagnonPassShape& shape, const MagnonPassSteps& steps) {
    using lrt_kernel::PassPerturbation;
    lrt_kernel::PassShape pass;
    pass.nptb = shape.nptb;
    pass.mymin = -1;
    pass.mymax = 2;
    // Without an activity function every perturbation counts as active, and without a reduction
    // every (k, j) below maps to 0.
    pass.ptbact = [&](int my, int iptb) { return shape.activity ? shape.activity(my, iptb) : 1; };
    pass.nkpan = shape.nkpan;
    pass.nqcls = shape.nreduced;
    pass.qkmap = [&](int k, int j) { return shape.reduction ? shape.reduction(k, j) : 0; };
    // Mode 5 runs as task 5, and every other mode as task 2.
    pass.lrttask = shape.mode == kEeimat ? 5 : 2;
    pass.constate = shape.constants_flag;

    lrt_kernel::PassSteps s;
    // The wrappers hold references to shape and steps. That is enough because the pass runs before
    // this function returns; they must not be kept beyond it.
    s.zero_density = [&](PassPerturbation p) { call(steps.clear_densities, p.my, p.iptb); };
    s.allocate = [&] { call(steps.allocate); };
    s.panel_parameters = [&](int ipan) { call(steps.panel_parameters, ipan); };
    s.read_potential = [&](PassPerturbation p) { call(steps.read_potentials, p.my, p.iptb); };
    s.setup = [&](PassPerturbation p, int ipan) { call(steps.setup, p.my, p.iptb, ipan); };
    s.coefficients = [&](int j, int k, int ipan) { call(steps.coefficients, j, k, ipan); };
    s.read_interstitial_potential = [&](PassPerturbation p) { call(steps.read_interstitial_potential, p.my, p.iptb); };
    s.kernel = [&](PassPerturbation p, int j, int k, int ipan) { call(steps.kernel, p.my, p.iptb, j, k, ipan); };
    s.band_pair_weights = [&](PassPerturbation p, int j, int k, int ipan) { call(steps.dos_change, p.my, p.iptb, j, k, ipan); };
    s.kpoint_extra = [&](int j, int k, int ipan) { call(steps.kpoint_sums, j, k, ipan); };
    s.accumulate_density = [&](PassPerturbation p, int ipan) { call(steps.accumulate_density, p.my, p.iptb, ipan); };
    s.delete_records = [&](PassPerturbation p, int ipan) { call(steps.delete_records, p.my, p.iptb, ipan); };
    s.delete_bloch_records = [&](PassPerturbation p, int ipan) { call(steps.delete_bloch_records, p.my, p.iptb, ipan); };
    s.close_parameters = [&](int ipan) { call(steps.close_panel_files, ipan); };
    s.symmetrise = [&] { call(steps.symmetrise); };
    s.free = [&] { call(steps.free); };
    // The keep flag comes from the pass and is handed on unchanged.
    s.close_constants = [&](bool keep) { call(steps.close_constants, keep); };
    lrt_kernel::LRT_LRTBND(pass, s);
}

}  // namespace lrt_chi
