/*
 * Sums electron-phonon terms over the k-points of an epimat pass and keeps them for later reading.
 * Binding hooks two steps of the band pass: one adds a k-point's contribution from its band
 * energies, weight record and first-order matrices, the other symmetrises the totals over the
 * group of q once the k loop is over. Both hooks share one state object with the reader, which
 * stops the run until the closing step has finished.
 */
#include "phononmode/coupling_sums_binding.h"
#include "phononmode/group_of_q.h"

#include "bandmode/band_pass_work.h"
#include "bands/band_table.h"
#include "engine/run_stop.h"
#include "harmonics/fs_harmonics.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_chi/wgtfile.h"
#include "phonons/phonon_symmetry.h"
#include "scfsetup/space_group_setup.h"

#include <optional>
#include <string>

namespace phononmode {

// Held by shared pointer from both hooks and the owner, so it outlives bind; the vectors and
// matrices are buffers reused from one k-point to the next.
struct CouplingSums::Pass {
    CouplingPassInput in;
    responsesums::Displacements selection;
    responsesums::ElectronPhononSums sums;
    std::optional<lrt_chi::WgtFileReader> weights;
    std::optional<lrt_chi::WeightRecordLayout> layout;
    std::vector<double> record, e_k;
    responsesums::FirstOrderMatrices matrices;
    bool done = false;
};

void CouplingSums::bind(const CouplingPassInput& in, phonon_ptb::PhononPassSteps& steps) {
    if (!in.work || in.work->in.mode != 5 || !in.group || !in.q)
        engine::TERMINATE("<LRT_EPIBND>:: the electron-phonon sums were bound without an epimat pass or the group of q.");
    const lrt_kernel::CoefficientTables& t = *in.work->in.tables;
    const int natom = in.work->in.pass->orbitals().natom();
    // Three displacements per atom: two atoms need a task table of 6 entries.
    if (in.task.size() != static_cast<std::size_t>(3 * natom))
        engine::TERMINATE("<LRT_EPIBND>:: the epimat pass selects " + std::to_string(in.task.size()) +
                          " perturbations of " + std::to_string(3 * natom) + ".");
    auto pass = std::make_shared<Pass>();
    pass->in = in;
    pass->selection.natom = natom;
    pass->selection.nspin = t.limits.nspin;
    pass->selection.mask = in.task;
    // EPISUM and EPITRN start from zero at the pass's set-up.
    pass->sums.resize(natom, in.lwave);

    steps.coupling_sums = [pass](int ik, int icls, int ipan) {
        if (ipan != 1) return;
        Pass& s = *pass;
        PhononPairWork& w = *s.in.work;
        const lrt_kernel::CoefficientTables& t = *w.in.tables;
        const int nspin = t.limits.nspin;
        const int nbemp = t.nb_empty.at(0), nbfil = t.nb_filled.at(0);
        // With no partly filled band (say nbemp 5, nbfil 4) the k-point adds nothing, and the
        // weight file is not opened.
        if (nbfil < nbemp) return;
        if (!s.weights) {
            s.weights.emplace(s.in.wgtfile);
            // Made once, as panel 1's band counts do not depend on ik: nspin 2 with bands 4 to 6
            // gives 6 states.
            s.layout.emplace(nspin * (nbfil - nbemp + 1), s.in.lwave);
        }
        s.record.assign(static_cast<std::size_t>(s.layout->reals), 0.0);
        // For 10 k-points, ik 3 with icls 2 reads record 14.
        s.weights->read(static_cast<std::int64_t>(icls - 1) * t.nkpt.at(0) + ik + 1, s.record);
        const int nst = nspin * (t.nb_total.at(0) + t.nb_h.at(0));
        const bands::BandTable e = w.in.pass->panel1_bands();
        s.e_k.resize(static_cast<std::size_t>(nst));
        for (int n = 1; n <= nst; ++n) s.e_k[static_cast<std::size_t>(n - 1)] = e(n, ik);
        w.first_order_matrices(s.in.task, s.matrices);
        responsesums::EpiBandInput b;
        b.mode = 5;
        b.ipan = ipan;
        b.nbemp = nbemp;
        b.nbfil = nbfil;
        b.e_k = s.e_k;
        b.weights = s.record;
        b.layout = &*s.layout;
        b.omega = s.in.omega;
        responsesums::LRT_EPIBND(s.selection, b, s.matrices, s.sums);
    };
    // The capture takes the density step already installed before this assignment replaces it, so
    // that step still runs, and runs first.
    steps.symmetrise = [pass, density = steps.symmetrise] {
        if (density) density();
        Pass& s = *pass;
        // Checked before the symmetrisation, which could spread one bad element over others.
        responsesums::stop_if_not_finite(s.sums.episum, "EPISUM", "LRT_EPIBND", 1);
        responsesums::stop_if_not_finite(s.sums.epitrn, "EPITRN", "LRT_EPIBND", 1);
        const GroupOfQ g = group_of_q(*s.in.group, *s.in.q, 5, 1, "PHN_SYMEPI", "electron-phonon matrix");
        const std::size_t col = static_cast<std::size_t>(harmonics::lblock_length(s.in.lwave) + 1);
        std::vector<cplx> uharm(col * harmonics::MAX_GROUP_ELEMENTS);
        harmonics::LIB_TBTRANSCUB(uharm, s.in.lwave, s.in.tbharm, s.in.group->rot, s.in.group->group.IRGRP);
        phonons::PHN_SYMEPI(s.sums.natom, s.in.lwave, uharm, g.symmetry, s.sums);
        s.done = true;
    };
    // From here sums() refers to the new pass and stops until its closing step has run.
    pass_ = std::move(pass);
}

const responsesums::ElectronPhononSums& CouplingSums::sums() const {
    if (!pass_ || !pass_->done)
        engine::TERMINATE("<WRIEPI>:: the electron-phonon sums were asked for before a DelBnd pass of the epimat run "
                          "formed them.");
    return pass_->sums;
}

}  // namespace phononmode
