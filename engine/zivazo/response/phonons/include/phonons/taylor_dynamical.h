#pragma once
// The Taylor-sphere part of the interstitial terms of the dynamical matrix
// for one perturbation (m_p, a_p): the band sums of the k-mesh (the Taylor
// band-sum file and the second Taylor file) contracted over orbitals and
// plane waves with the potential terms (the interstitial parameters, the
// gradient file and the perturbations' Bloch-sum records), added into
// component 3 of DBAND for every selected partner perturbation.

#include "lrt_setup/bloch_sums.h"
#include "responsesums/phonon_sums.h"
#include "responsesums/polarizability_sums.h"
#include "responsesums/scratch_records.h"

#include <functional>
#include <span>

namespace phonons {

using responsesums::cplx;

// Reads `values.size()` values from the start of a record (from 1).
using RecordReader = std::function<void(std::int64_t record, std::span<cplx> values)>;

// A reader of the records of a scratch set.
RecordReader record_reader(responsesums::ScratchRecords& file);

// The Taylor band-sum file of a panel is the pass's Fourier-sum set
// (PHN_SUMFILE, summed over the k-points by PHN_SUMKQ): records 2P - 1 and
// 2P hold the occupied states' head-head matrix and head-plane-wave
// vectors at k' and k' + q.  Its reader for PHN_TEIDYN with nb basis rows
// and plane waves 0..ngm; a set of other rows or fewer plane waves stops
// the step, since its values would land in the wrong places.
RecordReader band_sum_reader(responsesums::ScratchRecords& sums, const responsesums::FourierSumShape& f, int nb,
                             int ngm);

struct TaylorDynamicalInput {
    int mode = 4;
    bool taylor = true;
    int nspin = 1, norbs = 1;
    int ngm = -1;  // min(NG, NGT)
    const responsesums::Displacements* selection = nullptr;          // MASK, by component and atom
    const std::vector<lrt_setup::BasisOrbital>* orbitals = nullptr;  // the atom of each basis row
    RecordReader band_sums;  // the Taylor band-sum file
    RecordReader iupin;      // RINTPAR's records
    RecordReader gradients;  // PHN_TEIGRAD's file
    RecordReader second;     // the second Taylor file
    // The Bloch-sum records of perturbation (m, atom).
    std::function<void(int m, int atom, std::int64_t record, std::span<cplx> values)> bloch;
};

// PHN_TEIDYN: only in the dynamical-matrix mode with the Taylor key on.
void PHN_TEIDYN(int mp, int ap, const TaylorDynamicalInput& in, responsesums::DynamicalSums& dband);

}  // namespace phonons
