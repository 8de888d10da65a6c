/*
 * Runs the band part of the phonon response by translating the phonon shape and steps into those
 * of the general pass driver in lrt_kernel. The driver owns the main loops; hooks set here add the
 * dynamical-matrix or coupling steps according to LRTMODE. When Taylor terms are requested for the
 * dynamical matrix, a second pass over atoms and k-points is slipped in ahead of the deletion of
 * Bloch-sum records.
 */
#include "phonon_ptb/phonon_band_pass.h"

#include "lrt_kernel/response_pass.h"

#include <cstddef>
#include <vector>

namespace phonon_ptb {

namespace {

constexpr int kDynmat = 4, kEpimat = 5;

// For each atom, setup runs for every active component before any k-point, and the terms follow
// after the last one. The closing step runs once for the panel, even if no component is active.
void taylor_pass(const PhononPassShape& shape, const PhononPassSteps& steps, int p) {
    using lrt_kernel::call_step;
    // An atom's components side by side: each k-point's bands and the
    // displaced atom's images are made once for all of them.
    for (int a = 1; a <= shape.natom; ++a) {
        std::vector<int> components;
        for (int mu = -1; mu <= 1; ++mu)
            if (shape.TASK[static_cast<std::size_t>((mu + 1) + 3 * (a - 1))] >= 1) components.push_back(mu);
        for (int mu : components) call_step(steps.taylor_setup, mu, a, p);
        // A negative KQSEL entry skips that star member and k-point; zero is still processed.
        for (int s = 1; s <= shape.NSTARQ; ++s)
            for (int j = 1; j <= shape.nkpan[static_cast<std::size_t>(p - 1)]; ++j)
                if (shape.KQSEL(s, j) >= 0)
                    for (int mu : components) call_step(steps.taylor_kpoint, mu, a, j, s, p);
        for (int mu : components) call_step(steps.taylor_terms, mu, a, p);
    }
    call_step(steps.taylor_close, p);
}

}  // namespace

void PHN_DELBND(const PhononPassShape& shape, const PhononPassSteps& steps) {
    using lrt_kernel::PassPerturbation;
    lrt_kernel::PassShape pass;
    pass.nptb = shape.natom;
    pass.mymin = -1;
    pass.mymax = 1;
    // TASK holds three entries per atom, with mu = -1 first: mu = 0 of atom 2 is entry 4.
    pass.ptbact = [&](int mu, int iptb) { return shape.TASK[static_cast<std::size_t>((mu + 1) + 3 * (iptb - 1))]; };
    pass.nkpan = shape.nkpan;
    pass.nqcls = shape.NSTARQ;
    pass.qkmap = [&](int s, int j) { return shape.KQSEL(s, j); };
    pass.lrttask = shape.LRTMODE == kEpimat ? 5 : 2;
    pass.constate = shape.constants_flag;

    const bool dynmat = shape.LRTMODE == kDynmat, epimat = shape.LRTMODE == kEpimat;
    using lrt_kernel::call_step;
    lrt_kernel::PassSteps s = lrt_kernel::wire_pass_steps(steps);
    // The hooks are replaced after the general wiring, so this one must call dos_change itself
    // before adding the dynamical terms.
    s.band_pair_weights = [&](PassPerturbation p, int ik, int icls, int ipan) {
        call_step(steps.dos_change, p.my, p.iptb, ik, icls, ipan);
        if (dynmat) call_step(steps.dynamical_terms, p.my, p.iptb, ik, icls, ipan);
    };
    s.kpoint_extra = [&](int ik, int icls, int ipan) {
        if (dynmat) call_step(steps.band_sums, ik, icls, ipan);
        if (epimat) call_step(steps.coupling_sums, ik, icls, ipan);
    };
    if (dynmat && shape.taylor) {
        // The Taylor second pass runs once per panel, before the first
        // perturbation's Bloch-sum records of the panel are deleted.
        int done = 0;
        // The counter is captured by value because the local variable ends with this block while
        // the hook lives on. It remembers only the latest panel, so a panel's deletions must come
        // together: a return to an earlier panel would repeat its Taylor pass.
        s.delete_bloch_records = [&, done](PassPerturbation p, int ipan) mutable {
            if (done != ipan) {
                done = ipan;
                taylor_pass(shape, steps, ipan);
            }
            call_step(steps.delete_bloch_records, p.my, p.iptb, ipan);
        };
    }
    lrt_kernel::LRT_LRTBND(pass, s);
}

}  // namespace phonon_ptb
