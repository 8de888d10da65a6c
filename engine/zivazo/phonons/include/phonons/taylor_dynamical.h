#pragma once
// The Taylor-sphere part of the interstitial terms of the dynamical matrix
// for one perturbation (m_p, a_p): the band sums of the k-mesh (the Taylor
// band-sum file and the second Taylor file) contracted over orbitals and
// plane waves with the potential terms (the interstitial parameters, the
// gradient file and the perturbations' Bloch-sum records), added into
// component 3 of DBAND for every selected partner perturbation.

#include "lrt_setup/bloch_sums.h"
#include "responsesums/phonon_sums.h"

#include <functional>
#include <span>

namespace phonons {

using responsesums::cplx;

// Reads `values.size()` values from the start of a record (from 1).
using RecordReader = std::function<void(std::int64_t record, std::span<cplx> values)>;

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
