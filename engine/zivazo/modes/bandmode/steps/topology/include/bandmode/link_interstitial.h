#pragma once
// The interstitial part of the overlaps of a topology link in the
// plane-wave method.  Between the LMTO states at k and at k + q the link
// takes the matrix of the plane wave exp(i q r); outside the spheres the
// states are their envelopes, expanded in plane waves at k and at k + q,
// and the plane wave meets them multiplied by the interstitial step
// function (its table at the perturbation's own wave G = 0).  With the
// Taylor key the envelope tails beyond the Taylor sphere come from their
// Bloch sums against that table, as in the response pass.  Added to the
// sphere part, it gives the full overlap: at q = 0 the unit matrix for the
// states the band pass normalised.

#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/plane_wave_images.h"
#include "lrt_setup/bloch_sums.h"
#include "numkernels/plane_wave_convolution.h"
#include "potpar/basis_positions.h"
#include "responsesums/band_pair_matrix.h"
#include "responsesums/scratch_records.h"
#include "topology/topology_task.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace bandmode {

class BandPassWork;
struct BandModeRun;
struct PlaneWaveSetup;

// The envelopes' plane-wave coefficients as the pair-matrix pieces and the
// band sums read them: (term 0..ng, spin component, band-spin).
responsesums::PlaneWaveTable wave_table(const lrt_kernel::PlaneWaveCoefficients& c, int ng);

class LinkInterstitial {
public:
    // `bloch_file`: where the Bloch-sum records of the Taylor tails live
    // when they outgrow memory.  A pass without plane waves stops the run.
    LinkInterstitial(const BandModeRun& d, const BandPassWork& pass, engine::MemoryBook* memory,
                     std::filesystem::path bloch_file);
    // The tables' readers point into the object.
    LinkInterstitial(const LinkInterstitial&) = delete;
    LinkInterstitial& operator=(const LinkInterstitial&) = delete;

    // The perturbation of link vector q (units 2 pi / a) whose interstitial
    // part is plane wave `wave` of the list (0: G = 0, the topology links;
    // the member's own wave q + G in the polarizability): its product with
    // the step function and, with the Taylor key, the tails' Bloch sums.
    void set_up(const std::array<double, 3>& q, int wave = 0);
    // Adds the interstitial overlaps of the bands b.first()..b.last() to m:
    // at_kq the heads of the states at k + q, at_k those at k (units 2 pi / a).
    void add(const topology::StateCoefficients& at_kq, const topology::StateCoefficients& at_k,
             const std::array<double, 3>& k, const responsesums::PairBands& b, responsesums::PairMatrix& m);
    // The same for the pair (ik, star member istar) of the response tables
    // t as LRT_GETCOEF left it in `pair`: the pair's plane-wave images
    // (LRT_OVRKQ, kept in images()), PLZ_PHASES and PLZ_WFPROD.
    void add(const lrt_kernel::CoefficientTables& t, const lrt_kernel::CoefficientPair& pair, int ik, int istar,
             const responsesums::PairBands& b, responsesums::PairMatrix& m);
    // Frees the Bloch-sum records of the last link vector.
    void close() { bloch_.reset(); }

    // What the band sums of the polarizability read besides the pair matrix:
    // the plane-wave images of the last pair, the last Fourier term of the
    // states (min(NGHAN, NGTEI)), the box with the differences of the terms,
    // the Taylor key, the envelope tails and the rows of the basis heads.
    const lrt_kernel::PlaneWaveImages& images() const { return images_; }
    int last_term() const { return ng_; }
    const numkernels::PlaneWaveBox& box() const { return box_; }
    bool taylor() const { return bloch_ != nullptr; }
    const lrt_setup::TailSumInputs& tails() const { return tail_; }
    const potpar::BasisPositions& positions() const { return positions_; }
    const std::vector<lrt_kernel::Vec3>& tau() const { return images_in_.tau; }

private:
    const PlaneWaveSetup& pw_;
    const BandModeRun& d_;
    engine::MemoryBook* memory_;
    std::filesystem::path bloch_file_;
    std::vector<lrt_kernel::cplx> wint_, dvplw_, dvplwt_;
    std::array<double, 3> q_{};
    lrt_kernel::CoefficientTables tables_;
    lrt_kernel::PlaneWaveImageInputs images_in_;
    lrt_kernel::PlaneWaveImages images_;
    lrt_kernel::CoefficientPair pair_;
    lrt_setup::TailSumInputs tail_;
    potpar::BasisPositions positions_;
    std::vector<int> differences_;
    numkernels::PlaneWaveBox box_;
    responsesums::SphereShape shape_;
    std::unique_ptr<responsesums::ScratchRecords> bloch_;
    int ng_ = -1;
};

}  // namespace bandmode
