#pragma once
// The per-k-point band sums of the Taylor split: the occupied states'
// displaced-atom shares on the plane waves inside the Taylor sphere (and
// their derivatives), against the states' basis coefficients with the
// Bloch phases of their atoms (and the phases' derivatives), weighted with
// the k-point's occupation weights and added into the second Taylor file.
//
// Records of the second Taylor file (NT = norbs nspin, P = (j - 1) nspin +
// s, w = -1, 0, +1), each holding, in this order, an NB x NB matrix (blocks
// 4 and 5 only) and the vectors (1..NB, n) for n = 0..NGM:
//   block 1  2P - 1, 2P                          vectors X3, X4
//   block 2  2NT + 6P + 2w - 3, + 1              vectors X3, X4
//   block 3  8NT + 3P + w - 1                    vectors X3
//   block 4  11NT + 2P - 1, + 1                  X1 and X3, X2 and X4
//   block 5  13NT + 6P + 2w - 3, + 1             X1 and X3, X2 and X4

#include "phonons/plane_wave_states.h"

#include "lrt_chi/wgtfile.h"
#include "lrt_setup/bloch_sums.h"
#include "responsesums/scratch_records.h"

#include <filesystem>
#include <memory>
#include <span>

namespace phonons {

std::int64_t taylor_sum_records(int norbs, int nspin);
// The second Taylor file of a panel: NB (NB + NGM + 1) values per record (a
// file an earlier run left at `path` is removed).
std::unique_ptr<responsesums::ScratchRecords> make_taylor_sum_file(const std::filesystem::path& path, int nb, int ngm,
                                                                   int norbs, int nspin, engine::MemoryBook* book);
// PHN_TEIFILE: sets every record to zero before the k-points of a
// perturbation; with the Taylor key off or outside mode 4 nothing changes.
void PHN_TEIFILE(int mode, bool taylor, responsesums::ScratchRecords& file);

struct TaylorBandInput {
    int mode = 4;
    bool taylor = true;
    int ipan = 1;
    int nspin = 1, norbs = 1;
    double alat = 1.0;
    int nbemp = 1, nbfil = 0;  // of the panel
    int ngm = -1;              // min(NG, NGT)
    std::span<const double> gplw;         // 3 per plane wave, units of 2 pi / a
    std::vector<Vec3> tau;                // atomic positions, units of a
    const std::vector<lrt_setup::BasisOrbital>* orbitals = nullptr;  // rows are the basis indices
    const lrt_kernel::CoefficientPair* coefficients = nullptr;      // vk_basis, vkq_basis at k' and k' + q
    const DisplacedPlaneWaves* images = nullptr;                    // PHN_TEIPLW's arrays of the k-point
    // The k-point's WGTFILE record; on the first panel with the layout of
    // its partly occupied states (their occupation weights at k and k + q).
    std::span<const double> weights;
    const lrt_chi::WeightRecordLayout* layout = nullptr;
};

// PHN_TEIBND: adds the k-point's part for displacement component mp.  Bands
// below NBEMP take the full weight; partly occupied bands have weights on
// the first panel only, so such a band on a later panel stops the step.
void PHN_TEIBND(int mp, const TaylorBandInput& in, responsesums::ScratchRecords& file);

}  // namespace phonons
