#pragma once
// The interstitial (plane-wave) part of the valence band sums: per k-point
// the smooth density of the occupied bands from their plane-wave expansion
// up to the explicit plane waves, and the k-summed orbital matrices that
// carry the higher plane waves of each envelope; per panel the closing of
// the density with those higher plane waves.

#include "bands/band_scratch.h"
#include "bands/lmto_bands.h"
#include "bands/plane_wave_density.h"
#include "engine/memory_book.h"

#include <array>
#include <functional>

namespace numkernels {
struct EnvelopeSetup;
struct PlaneWaveBox;
struct SpaceGroup;
}
namespace harmonics {
struct RotationData;
}
namespace potpar {
struct EnvelopeCoefficients;
}

namespace bands {

struct PlaneWaveSumInputs {
    engine::MemoryBook* memory = nullptr;  // the work arrays of BND_TOSEND and BND_TOSINT are charged on it
    int run_level = 3;
    int hub_scheme = 0;
    int keyt = 1;
    int norbs = 1;
    int nplw = -1;
    int nghan = 0;  // highest plane wave of the envelope expansions
    int ngtei = 0;  // highest plane wave treated per k-point
    const numkernels::EnvelopeSetup* envelopes = nullptr;  // GPLW, NGCUT (channel counts)
    const numkernels::PlaneWaveBox* box = nullptr;         // differences of plane waves
    std::vector<std::array<double, 3>> ratom;              // units of ALAT
    std::vector<std::vector<std::array<double, 3>>> kpt;   // per panel, units of 2 pi / ALAT
    std::vector<std::array<double, 3>> kshift;             // per panel
    std::vector<std::vector<double>> wkpt;                 // per panel
    std::vector<int> ibot, itop;                           // per panel
    std::vector<const PanelBasis*> panels;                 // IORB, LBASIS per panel
    BandScratchFiles* scratch = nullptr;                   // unit 19
    potpar::RecordFile* window_records = nullptr;          // unit 15 (mode 1)
    potpar::RecordFile* all_records = nullptr;             // unit 11 (mode 2)

    // box->difference(g2, g1) of the explicit plane waves 0..ngexp at
    // [g1 + (ngexp + 1) g2], made by prepare_differences; empty (or made for
    // another count) it is not used.  Make it again when the box changes.
    std::vector<int> differences;

    // The class of each plane wave 0..nghan under the pure translations of
    // the group that symmetrises the pass's density (translation_classes).
    // A pair of waves of two classes adds only to plane waves at which the
    // translations' phases sum to zero, which the symmetrisation removes:
    // BND_TOSEND skips such pairs.  Empty (or too short): one class.
    std::vector<int> wave_class;

    int ngexp() const { return std::min(nghan, ngtei); }
};

// The translations (TAUGRP, units of ALAT) of the elements of `group` whose
// rotation leaves every vector as it is and whose spin matrix is diagonal
// (the elements that shift the crystal onto itself, the identity among them).
std::vector<std::array<double, 3>> pure_translations(const numkernels::SpaceGroup& group, const harmonics::RotationData& rot);
// The classes of plane waves 0..count-1 (gplw: Cartesian, units of 2 pi /
// ALAT) by their phases G.t modulo 1 under the translations t: two waves
// share a class when their difference has G.t whole for every t.  Empty
// when all share one.
std::vector<int> translation_classes(const std::vector<std::array<double, 3>>& translations, std::span<const double> gplw,
                                     int count);

// Fills `differences` from `box` and the plane-wave counts.
void prepare_differences(PlaneWaveSumInputs& in);

// What one k-point adds to the interstitial sums, made before it is added:
// per block of spins (s2, s1, p), s2 fastest, the summed states' weights,
// their plane-wave expansions and orbital terms.  None of it is a sum over
// k-points, so the terms of several points can be made side by side and
// then added in k-point order, as the points summed one by one add them.
struct PlaneWaveTerms {
    struct Block {
        std::vector<cplx> coef1, coef2, psis1, psis2, q, cq;
        std::vector<cplx> orbital;     // q cq^T of the orbital terms (orbitals x orbitals)
        std::vector<cplx> plane_wave;  // q partner^T (orbitals x plane waves), where the rows are apart
        std::vector<double> weights;
    };
    bool made = false;
    std::size_t nph = 0;
    std::vector<int> work;      // the blocks that sum states
    std::vector<Block> blocks;  // by block; only those of `work` are made
    std::vector<int> rows;      // 0-based rows of the basis orbitals
    std::size_t bytes() const;
};

// The terms of point ik of panel ipan from its coefficients `clmbd` (shaped
// as the band arrays' CLMBD; the weights are read from `a`).  Nothing is
// written outside `t` and the calling thread's own buffers, so points may
// be made on several threads at once.
void plane_wave_terms(int ik, int ipan, int mode, const BandPassArrays& a, const BandArray<cplx>& clmbd,
                      const PlaneWaveSumInputs& in, const potpar::EnvelopeCoefficients* envelope, PlaneWaveTerms& t);
// Adds terms made by plane_wave_terms to `sums`.
void add_plane_wave_terms(int ipan, const BandPassArrays& a, const PlaneWaveSumInputs& in, PlaneWaveBandSums& sums,
                          const PlaneWaveTerms& t);

// BND_TOSINT(IK, IPAN, MODE).  With `kept` the density and the unit-19
// records of the k-point are added to it, and reach RHOPLW and unit 19 at
// its flush (before BND_TOSEND); without, at once.  `unpacked` as for
// LMTBND.  `envelope`: the envelopes' plane-wave coefficients kept for the
// interstitial matrix of this k-point (same envelope tables and atoms);
// they serve as the plane-wave factors when made at the same shortest k.
void BND_TOSINT(int ik, int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in,
                PlaneWaveBandSums* kept = nullptr, bool unpacked = false,
                const potpar::EnvelopeCoefficients* envelope = nullptr);
// The states of one point of the valence panel that are not the band pass's
// own eigenstates (the states of a lattice Green function): each has a right
// and a left expansion in the heads of the bare basis, the left one given as
// its partner (the conjugate left coefficients, as the band pass's
// conjugated coefficients), and a complex occupation weight t.
struct WeightedStates {
    std::vector<int> spin;     // band spin of each state
    std::vector<cplx> weight;  // t of each state
    // The heads lm = 1.. of state q at atom, tail energy and orbital spin:
    // the right coefficients, or with `left` the left partners.
    std::function<const cplx*(std::size_t q, int atom, int ikap, int sigma, bool left)> heads;
};

// The interstitial band sums of point ik of panel 1 from such states: with
// R = F r and L = F conj(l) the right and left plane-wave expansions (F the
// heads' plane-wave factors, r the right coefficients, l the left partners),
// every state adds t conj(L(g1)) R(g2) + conj(t) conj(R(g1)) L(g2) to the
// plane wave G(g2) - G(g1) of the smooth density, and, with keyt on, the
// matching orbital terms to the unit-19 records; both kept in `kept` until
// its flush.  Without plane waves (nplw -1) nothing is summed.  At a
// Hermitian point (l = conj(r)) a state of weight t is a band-pass state of
// weight 2 Re t.
void BND_TOSINT_STATES(int ik, BandPassArrays& a, const PlaneWaveSumInputs& in, PlaneWaveBandSums& kept,
                       const WeightedStates& states);
// BND_TOSEND(IPAN, MODE).
void BND_TOSEND(int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in);

struct PulayInputs {
    int dynmat = 0;
    double alat = 1.0;
    potpar::RecordFile* band_forces = nullptr;  // unit 16: the window bands' force terms
    std::span<const cplx> vplw;                 // VPLW(0:NPLW, spin, 1) of the interstitial potential
};

// FRC_PULINT(IK, IPAN, MODE): the force terms of the occupied bands into
// FRCPUL, and the k-weighted plane-wave integrals into the unit-20 records.
// Both parts weigh a window band with its occupation (WBND): the force is
// the derivative of the band energy sum, whose weights are the occupations.
void FRC_PULINT(int ik, int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in, const PulayInputs& pulay);

// INTVAR(IK, IPAN, MODE): the interstitial force term of every band up to
// ITOP into kind 2 of FRCPULK; the window bands' terms (both kinds) go to
// the unit-16 records.  `intpar` is unit 18.
void INTVAR(int ik, int ipan, int mode, BandPassArrays& a, const PlaneWaveSumInputs& in, const PulayInputs& pulay,
            potpar::RecordFile* intpar);

// PULEND(IPAN): the force of the higher plane waves of each envelope, from
// the k-summed records of the panel and the interstitial potential, added to
// kind 2 of FRCPUL.
void PULEND(int ipan, BandPassArrays& a, const PlaneWaveSumInputs& in, const PulayInputs& pulay);

}  // namespace bands
