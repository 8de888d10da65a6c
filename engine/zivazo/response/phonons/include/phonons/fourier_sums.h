#pragma once
// The per-panel Fourier-sum records of the phonon pass: for every spin slot
// two band-weighted matrices over pairs of basis heads and two tables of
// basis head against Fourier term, summed over the k-point pairs of the
// panel with the Bloch phases of the atoms (the occupied states' density
// matrix in the basis and its overlap with the plane waves).

#include "responsesums/band_states.h"
#include "responsesums/polarizability_sums.h"
#include "responsesums/scratch_records.h"

#include <filesystem>
#include <memory>
#include <span>

namespace engine {
class MemoryBook;
}

namespace phonons {

// PHN_SUMFILE: the zero records of one panel (two per spin slot, each the
// (nb, nb) matrix then the columns 0..L).  A file an earlier run left is
// removed; with the Taylor key off, or in modes 2 and 5, the records are
// never added to.
std::unique_ptr<responsesums::ScratchRecords> PHN_SUMFILE(const responsesums::SphereShape& s,
                                                          const responsesums::FourierSumShape& f,
                                                          const std::filesystem::path& path, engine::MemoryBook* book);

struct SumPairInput {
    int mode = 1, ipan = 1;
    int nbfirst = 1, nblast = 0;
    std::span<const double> weights;  // the pair's WGTFILE record (WFULL alone after panel 1)
    const lrt_chi::WeightRecordLayout* layout = nullptr;
    // Head coefficients of the pair's states (set 1 and 2) and their
    // unperturbed Fourier coefficients (terms 0..L at least).
    const responsesums::CoefficientTable *head1 = nullptr, *head2 = nullptr;
    const responsesums::PlaneWaveTable *fou1 = nullptr, *fou2 = nullptr;
};

// PHN_SUMKQ: adds one k-point pair (f.kpvec its k) to the records.
void PHN_SUMKQ(const responsesums::SphereShape& s, const responsesums::FourierSumShape& f, const SumPairInput& in,
               responsesums::ScratchRecords& sums);

}  // namespace phonons
