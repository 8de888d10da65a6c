#pragma once
// The band terms of the dynamical matrix in the phonon pass of a dynmat
// run: the pieces the DelBnd step calls per k-point pair and perturbation,
// bound to the accumulators they share.
//
// Per pair the second-order expectation values of the occupied states are
// cleared and take the site terms; every selected perturbation adds its
// sphere terms (from its first-order coefficients) and, through the
// atom-resolved plane-wave images of the pair, its interstitial terms;
// after the perturbation loop the band sums go into the panel's DBAND.
// With the Taylor key the second pass of the panel adds, per perturbation,
// the gradient file, the second Taylor file summed over the k-points and
// the Taylor-sphere terms to component 3 of the panel.  After the pass the
// panels' DBAND are the band terms that BNDMAT joins to the six real-space
// pieces of the DynMat step.
//
// What the response loop owns (band coefficients and energies, weights,
// first-order band matrices, the first-order coefficients and potential
// matrix elements that carry the screening by the induced density, the
// potentials, RINTPAR's records, the Fourier-sum set and the Bloch sums)
// is handed in per call through BandTermSource.

#include "engine/memory_book.h"
#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/phonon_band_pass.h"

#include "phonons/interstitial_parameters.h"
#include "phonons/interstitial_second_order.h"
#include "phonons/plane_wave_states.h"
#include "phonons/taylor_band_sums.h"
#include "phonons/taylor_dynamical.h"
#include "responsesums/phonon_sums.h"
#include "responsesums/sphere_second_order.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace phonon_ptb {

// The band sums of one k-point pair.
struct PairBandSums {
    responsesums::DynBandInput bands;  // mode and ipan are the step's
    // DELH, DELO of every perturbation (first), DELH2, DELO2 (second) and
    // DELV2: the matrix elements of the first-order potential of the
    // induced density (zero without screening).
    const responsesums::FirstOrderMatrices* first = nullptr;
    const responsesums::FirstOrderMatrices* second = nullptr;
    std::span<const cplx> delv2;
};

// The pieces of one perturbation at one pair.
struct PerturbationBandTerms {
    // dc1, dc2: the perturbation's first-order coefficients of the states.
    responsesums::SphereSecondOrderInput spheres;
    const lrt_kernel::CoefficientTables* tables = nullptr;
    const lrt_kernel::PlaneWaveImageInputs* images = nullptr;
    const lrt_kernel::CoefficientPair* coefficients = nullptr;
    int iq = 1;
    phonons::InterstitialSecondOrderInput interstitial;  // its images are the step's
};

// The Taylor second pass of a panel.
struct TaylorPanelFiles {
    phonons::InterstitialParameterInput parameters;  // the gradient file's shape
    std::filesystem::path gradient_path, second_path;
    int nb = 0, ngm = -1;
    engine::MemoryBook* book = nullptr;
    // RINTPAR's records, the Taylor band-sum file (band_sum_reader) and the
    // Bloch sums; the gradient and second readers are the step's.
    phonons::TaylorDynamicalInput terms;
};

struct TaylorKpoint {
    const lrt_kernel::CoefficientTables* tables = nullptr;
    const lrt_kernel::PlaneWaveImageInputs* images = nullptr;
    const lrt_kernel::CoefficientPair* coefficients = nullptr;
    int iq = 1;
    phonons::TaylorBandInput bands;  // its images are the step's
};

struct BandTermSource {
    int nstates = 0;  // band-spin states of the second-order terms of a pair
    // Adds the pair's site terms (component 1) after they are cleared.
    std::function<void(int j, int s, int p, responsesums::SecondOrderTerms& d2)> site_terms;
    std::function<PerturbationBandTerms(int mu, int a, int j, int s, int p)> perturbation;
    std::function<PairBandSums(int j, int s, int p)> pair;
    std::function<TaylorPanelFiles(int p)> taylor_panel;
    // The gradient file's input with the perturbation's DVINT.
    std::function<phonons::TaylorGradientInput(int mu, int a, int p)> taylor_gradient;
    std::function<TaylorKpoint(int mu, int a, int j, int s, int p)> taylor_kpoint;
};

class DynamicalBandTerms {
public:
    // `npan` panels; `taylor` the Taylor key; the second-order terms and
    // plane-wave images kept from pair to pair are held on `book` (null:
    // not counted).
    DynamicalBandTerms(const responsesums::Displacements& selection, int npan, bool taylor,
                       engine::MemoryBook* book = nullptr);
    DynamicalBandTerms(const DynamicalBandTerms&) = delete;
    DynamicalBandTerms& operator=(const DynamicalBandTerms&) = delete;

    // Sets the dynmat hooks of `steps` (dynamical_terms, band_sums and the
    // Taylor steps) to this object and `src`, which must outlive the pass.
    // The pair's second-order terms start after the coefficients step that
    // `steps` already has.
    void bind(PhononPassSteps& steps, const BandTermSource& src);

    std::vector<responsesums::DynamicalSums>& dband() { return dband_; }
    const responsesums::SecondOrderTerms& second_order() const { return d2_; }
    int weight_warnings() const { return warnings_; }

    // BNDMAT with these band terms (the panels' DBAND, symmetrised by then).
    void dynamical_matrix(DynMatRun run, const DynMatPieces& pieces, std::vector<cplx>& DYNQ) const;

private:
    responsesums::Displacements sel_;
    bool taylor_ = false;
    std::vector<responsesums::DynamicalSums> dband_;
    responsesums::SecondOrderTerms d2_;
    phonons::PairPlaneWaves pair_images_;
    // The pair's states on the plane waves depend on the pair alone: made
    // for its first perturbation, taken by the others.  The (j, s, panel)
    // they belong to, cleared when the pass sets up a pair's coefficients.
    std::array<int, 3> pair_images_for_{};
    int ground_map_panel_ = 0;  // the panel whose ground-state map ground_products_ holds
    // The ground-state potential's products with those states (PHN_D2INT),
    // kept with them.
    phonons::InterstitialGroundProducts ground_products_;
    responsesums::SphereSecondOrderWork sphere_work_;  // PHN_D2SPH's arrays, kept for every call
    phonons::DisplacedPlaneWaves displaced_;
    // What the pair's second-order terms and images hold, set again after
    // `routine` made them.
    void hold_arrays(std::string_view routine);
    engine::MemoryHold held_;
    int warnings_ = 0;
    int taylor_open_ = 0;  // the panel whose Taylor files are open
    TaylorPanelFiles panel_;
    // The gradient and second Taylor files of each component (mu + 1): the
    // components of an atom run their k-points side by side.
    std::array<std::unique_ptr<responsesums::ScratchRecords>, 3> gradients_, second_;
    // The (atom, j, s, panel) whose displaced images `displaced_` holds.
    std::array<int, 4> displaced_for_{};
};

}  // namespace phonon_ptb
