/*
 * Drives one response pass by calling the supplied steps in a fixed order, nested by panel, class,
 * k-point and active perturbation. It computes nothing itself: `shape` gives loop bounds and
 * switches, `steps` the callables, and an empty callable is skipped.
 */
#include "lrt_kernel/response_pass.h"

namespace lrt_kernel {

namespace {

template <class F, class... A>
void call(const F& f, A... a) {
    if (f) f(a...);
}

}  // namespace

void LRT_LRTBND(const PassShape& shape, const PassSteps& steps) {
    // Task 5 skips zeroing, band-pair weights, accumulation and delete_records, while the kernel
    // step still runs.
    const bool densities = shape.lrttask != 5;
    auto each_active = [&](auto&& work) {
        for (int iptb = 1; iptb <= shape.nptb; ++iptb)
            for (int my = shape.mymin; my <= shape.mymax; ++my)
                if (shape.ptbact(my, iptb) >= 1) work(PassPerturbation{my, iptb});
    };
    if (densities) each_active([&](PassPerturbation p) { call(steps.zero_density, p); });
    call(steps.allocate);
    // Only the k-point steps depend on this flag; allocation, panel parameters and the closing
    // steps run even with no active perturbation.
    bool any = false;
    each_active([&](PassPerturbation) { any = true; });
    const int npan = static_cast<int>(shape.nkpan.size());
    for (int ipan = 1; ipan <= npan; ++ipan) {
        call(steps.panel_parameters, ipan);
        each_active([&](PassPerturbation p) {
            call(steps.read_potential, p);
            call(steps.setup, p, ipan);
        });
        for (int icls = 1; icls <= shape.nqcls; ++icls)
            for (int ik = 1; ik <= shape.nkpan[static_cast<std::size_t>(ipan - 1)]; ++ik) {
                // Without an active perturbation no k-point step has work.
                if (!any || shape.qkmap(icls, ik) < 0) continue;
                call(steps.coefficients, ik, icls, ipan);
                each_active([&](PassPerturbation p) {
                    call(steps.read_interstitial_potential, p);
                    call(steps.kernel, p, ik, icls, ipan);
                    if (densities) call(steps.band_pair_weights, p, ik, icls, ipan);
                });
                call(steps.kpoint_extra, ik, icls, ipan);
            }
        // Accumulation waits until the panel's k-points are done, and each perturbation's records
        // are deleted only after it.
        if (densities)
            each_active([&](PassPerturbation p) {
                call(steps.accumulate_density, p, ipan);
                call(steps.delete_records, p, ipan);
            });
        each_active([&](PassPerturbation p) { call(steps.delete_bloch_records, p, ipan); });
        call(steps.close_parameters, ipan);
    }
    call(steps.symmetrise);
    call(steps.free);
    // Negative skips the step, 0 passes false, and 1 or more passes true.
    if (shape.constate >= 0) call(steps.close_constants, shape.constate >= 1);
}

}  // namespace lrt_kernel
