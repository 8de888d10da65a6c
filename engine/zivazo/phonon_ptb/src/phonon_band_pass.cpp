/*
 * Runs the phonon response by mapping its shape and steps onto the general band pass LRT_LRTBND,
 * which owns the loops over panels, k-points and displacements. Each general step forwards to the
 * phonon step of the same role, and one that is not set is skipped. The dynamical-matrix and
 * coupling steps are forwarded only in their own mode.
 */
#include "phonon_ptb/phonon_band_pass.h"

#include "lrt_kernel/response_pass.h"

#include <cstddef>

namespace phonon_ptb {

namespace {

// Calls a step only if it is set, so a caller may leave out those its run does not need.
template <class F, class... A>
void call(const F& f, A... a) {
    if (f) f(a...);
}

constexpr int kDynmat = 4, kEpimat = 5;

}  // namespace

void PHN_DELBND(const PhononPassShape& shape, const PhononPassSteps& steps) {
    using lrt_kernel::PassPerturbation;
    lrt_kernel::PassShape pass;
    pass.nptb = shape.natom;
    pass.mymin = -1;
    pass.mymax = 1;
    // Three entries per atom, mu running fastest: mu = -1 of atom 1 is entry 0, and mu = 1 of atom
    // 2 is 2 + 3 = 5.
    pass.ptbact = [&](int mu, int iptb) { return shape.TASK[static_cast<std::size_t>((mu + 1) + 3 * (iptb - 1))]; };
    pass.nkpan = shape.nkpan;
    pass.nqcls = shape.NSTARQ;
    pass.qkmap = [&](int s, int j) { return shape.KQSEL(s, j); };
    pass.lrttask = shape.LRTMODE == kEpimat ? 5 : 2;
    pass.constate = shape.constants_flag;

    const bool dynmat = shape.LRTMODE == kDynmat, epimat = shape.LRTMODE == kEpimat;
    lrt_kernel::PassSteps s;
    s.zero_density = [&](PassPerturbation p) { call(steps.clear_densities, p.my, p.iptb); };
    s.allocate = [&] { call(steps.allocate); };
    s.panel_parameters = [&](int ipan) { call(steps.panel_parameters, ipan); };
    s.read_potential = [&](PassPerturbation p) { call(steps.read_potentials, p.my, p.iptb); };
    s.setup = [&](PassPerturbation p, int ipan) { call(steps.setup, p.my, p.iptb, ipan); };
    s.coefficients = [&](int ik, int icls, int ipan) { call(steps.coefficients, ik, icls, ipan); };
    s.read_interstitial_potential = [&](PassPerturbation p) { call(steps.read_interstitial_potential, p.my, p.iptb); };
    s.kernel = [&](PassPerturbation p, int ik, int icls, int ipan) { call(steps.kernel, p.my, p.iptb, ik, icls, ipan); };
    s.band_pair_weights = [&](PassPerturbation p, int ik, int icls, int ipan) {
        // The order matters to steps that build on each other: the change of the weights comes
        // first, then the second-order terms of the same displacement.
        call(steps.dos_change, p.my, p.iptb, ik, icls, ipan);
        if (dynmat) call(steps.dynamical_terms, p.my, p.iptb, ik, icls, ipan);
    };
    s.kpoint_extra = [&](int ik, int icls, int ipan) {
        if (dynmat) call(steps.band_sums, ik, icls, ipan);
        if (epimat) call(steps.coupling_sums, ik, icls, ipan);
    };
    s.accumulate_density = [&](PassPerturbation p, int ipan) { call(steps.accumulate_density, p.my, p.iptb, ipan); };
    s.delete_records = [&](PassPerturbation p, int ipan) { call(steps.delete_records, p.my, p.iptb, ipan); };
    s.delete_bloch_records = [&](PassPerturbation p, int ipan) { call(steps.delete_bloch_records, p.my, p.iptb, ipan); };
    s.close_parameters = [&](int ipan) { call(steps.close_panel_files, ipan); };
    s.symmetrise = [&] { call(steps.symmetrise); };
    s.free = [&] { call(steps.free); };
    s.close_constants = [&](bool keep) { call(steps.close_constants, keep); };
    // The lambdas hold references to locals and arguments of this function, so s must not be kept
    // beyond this call.
    lrt_kernel::LRT_LRTBND(pass, s);
}

}  // namespace phonon_ptb
