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

class LinkInterstitial {
public:
    // `bloch_file`: where the Bloch-sum records of the Taylor tails live
    // when they outgrow memory.  A pass without plane waves stops the run.
    LinkInterstitial(const BandModeRun& d, const BandPassWork& pass, engine::MemoryBook* memory,
                     std::filesystem::path bloch_file);
    // The tables' readers point into the object.
    LinkInterstitial(const LinkInterstitial&) = delete;
    LinkInterstitial& operator=(const LinkInterstitial&) = delete;

    // The perturbation of link vector q (units 2 pi / a): the step
    // function's table and, with the Taylor key, the tails' Bloch sums.
    void set_up(const std::array<double, 3>& q);
    // Adds the interstitial overlaps of the bands b.first()..b.last() to m:
    // at_kq the heads of the states at k + q, at_k those at k (units 2 pi / a).
    void add(const topology::StateCoefficients& at_kq, const topology::StateCoefficients& at_k,
             const std::array<double, 3>& k, const responsesums::PairBands& b, responsesums::PairMatrix& m);
    // Frees the Bloch-sum records of the last link vector.
    void close() { bloch_.reset(); }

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
