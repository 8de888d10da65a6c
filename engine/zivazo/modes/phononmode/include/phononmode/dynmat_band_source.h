#pragma once
// The band-term source of a dynmat run's phonon band pass on the pair work
// of the pass: per k-point pair the second-order site terms (component 1 of
// the second-order expectation values, PHN_D2SITE), per perturbation the
// sphere terms (component 2, PHN_D2SPH) from the pair's first-order
// coefficient tables of every displacement (PHN_D1ALL) and the radial
// records of the perturbation's first-order potential, and with plane
// waves the interstitial terms (component 3, PHN_PLWKQ and PHN_D2INT) from
// the ground-state interstitial potential and the perturbation's own
// first-order one; after the perturbation loop the band sums' inputs.  With
// the Taylor key DynmatBandTerms adds the entries of the panels' Taylor
// second passes.

#include "phononmode/phonon_pass_binding.h"

#include "phonon_ptb/dynamical_band_terms.h"
#include "phonons/phonon_symmetry.h"
#include "phonons/second_order_sites.h"
#include "lrt_setup/bloch_sums.h"
#include "responsesums/scratch_records.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace bandmode {
struct PlaneWaveSetup;
}
namespace engine {
class MemoryBook;
}
namespace kmesh {
struct QTables;
}

namespace phononmode {

// The source reads `w` (bound with mode 4) as the pass leaves it at each
// step; `w` must outlive the pass.  `task` the selected perturbations
// ((mu + 1) + 3 (atom - 1), > 0), `poles` the broadening of the WGTFILE's
// principal-value weights (Ry).  The band sums take their weights from the
// WGTFILE of the perturbations' sums and the kernel's first-order matrices
// for both perturbations of a pair.  `vint` the ground state's interstitial
// potential VINT (0..nplw, spin, spinor channel; read with plane waves
// only, and must outlive the pass): the step function's product VTH_PW of
// the band Hamiltonian, which the interstitial terms take with the
// perturbations' first-order step products DVSTP.
// The second-order site terms' input of the pair work as it stands at a
// k-point (mode 4): set 1 the states at k + q, set 2 those at k, and the
// sorts' one-centre overlaps (the head blocks up to the basis l only).
// `table` must outlive the input.
phonons::SecondOrderInput second_order_site_input(const PhononPairWork& p, const phonons::SecondGradientTable& table);

phonon_ptb::BandTermSource dynmat_band_source(const std::shared_ptr<PhononPairWork>& w, std::vector<int> task,
                                              double poles, std::span<const cplx> vint = {});

// What the Taylor second pass of a dynmat pass (the Taylor key on, plane
// waves) reads besides the pair work: per panel the interstitial
// parameters at q (RINTPAR's records, made in mode 4) and the pass's
// Fourier sums (PHN_SUMFILE, summed over the pairs by PHN_SUMKQ), both
// complete before the panel's closing block; and where the panel's
// gradient file and second Taylor file go.  The Taylor terms read record
// 2P - 1 of the Fourier sums as the states at k' and 2P as those at
// k' + q; PHN_SUMKQ makes record 2P - 1 from its second set, so the sums
// are made with the states at k' + q as the first set (head1, fou1) and
// those at k' as the second.
struct DynmatTaylorFiles {
    std::function<responsesums::ScratchRecords*(int ipan)> parameters, fourier_sums;
    std::filesystem::path gradient_file, second_file;
    engine::MemoryBook* book = nullptr;
};

// What the band terms of one dynmat pass are bound with: the pair work of
// the pass (mode 4), the selected perturbations, the weights' broadening
// and VINT as for dynmat_band_source; the group of q and the run's task
// table that PHN_SYMDYN reads; the panels and the Taylor key.
struct DynmatPassTermsInput {
    std::shared_ptr<PhononPairWork> work;
    std::vector<int> task;
    double poles = 0.0;
    std::span<const cplx> vint;
    const scfsetup::GroupSetup* group = nullptr;
    const kmesh::QTables* q = nullptr;
    const phonons::PerturbationTable* ptbtask = nullptr;
    int npan = 1;
    // The Taylor key: then the panels' second passes add the Taylor-sphere
    // terms, from `taylor_files` and the perturbations' sums of the panel,
    // which the pass keeps until its Taylor files are closed.
    bool taylor = false;
    DynmatTaylorFiles taylor_files;
};

// The band terms of the dynmat passes of a run as the DynMat step reads
// them.  DBAND is cleared at the set-up of every pass, so each pass binds
// terms of its own; the step reads those of the last pass that ran to its
// end, where PHN_SYMDYN averaged them over the group of q after the
// density's symmetrisation.
class DynmatBandTerms {
public:
    // Binds a new pass's terms (the source on in.work, the second-order
    // terms, DYNBND and PHN_SYMDYN) into `steps`, which bind_phonon_pass
    // set on in.work; the terms of an earlier pass are dropped.
    void bind(const DynmatPassTermsInput& in, phonon_ptb::PhononPassSteps& steps);
    // DBAND of every panel after the last complete pass; before one, the
    // run stops.
    std::span<const responsesums::DynamicalSums> sums() const;
    // The second-order terms of the last pair of the pass being bound.
    const phonon_ptb::DynamicalBandTerms* terms() const { return pass_ ? pass_->terms.get() : nullptr; }

private:
    struct Pass {
        phonon_ptb::BandTermSource source;
        std::unique_ptr<phonon_ptb::DynamicalBandTerms> terms;
        bool done = false;
    };
    std::unique_ptr<Pass> pass_;
};

}  // namespace phononmode
