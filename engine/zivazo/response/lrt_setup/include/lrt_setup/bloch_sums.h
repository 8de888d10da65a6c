#pragma once
// The plane-wave tails of the envelope orbitals against the interstitial
// first-order potential: for every basis orbital the tail (plane waves above
// the Taylor sphere, up to the channel's own cut-off) at G and at q + G is
// convolved with the potential.  The convolutions at the low plane waves
// and the tail-tail matrix are written once per panel and perturbation, so
// the k-point loop reads them instead of forming them at every k.

#include "lrt_setup/response_arrays.h"

#include "numkernels/plane_wave_convolution.h"
#include "numkernels/plane_wave_envelopes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace lrt_setup {

// One basis orbital of the panel: atom, moment, tail energy and row, all
// from 1 except m (-l..l).
struct BasisOrbital {
    int atom = 1;
    int l = 0;
    int m = 0;
    int kappa = 1;
    int row = 1;
};

struct TailSumInputs {
    const numkernels::EnvelopeSetup* envelopes = nullptr;  // count_hankel is the largest cut-off
    const numkernels::PlaneWaveBox* box = nullptr;
    int ipan = 1;                               // energy panel, from 1
    int nfour = 0;                              // last plane wave inside the Taylor sphere
    std::vector<std::array<double, 3>> tau;     // atomic positions (units of a), by atom
    std::vector<int> atom_sort;                 // sort of each atom, from 1
    std::vector<BasisOrbital> orbitals;         // every basis orbital once; rows 1..NB
};

// The tail convolutions of one potential column.  right(o, g) and left(o, g)
// for g = 0..nl (o fastest), matrix(o, o') with o fastest.
struct TailSums {
    int nb = 0;
    int nl = 0;  // min(largest cut-off, nfour)
    std::vector<cplx> matrix, right, left;
};

// The plane-wave factors of the envelopes at G and at q + G, made once and
// used for every potential column.  q in units of 2 pi / a.
class TailFactors {
public:
    TailFactors(const TailSumInputs& in, const std::array<double, 3>& q);
    // The sums for potential column v (indexed by plane-wave number, at
    // least 0..largest cut-off), every value multiplied by f.
    TailSums sums(std::span<const cplx> v, double f) const;
    // Coefficient of orbital o at G (q = false) or at q + G, with its phase.
    cplx coefficient(const BasisOrbital& o, int g, bool at_q) const;
    int cut(const BasisOrbital& o) const;

private:
    const TailSumInputs& in_;
    std::array<double, 3> q_;
    int ng_ = 0;  // largest cut-off
    int ldyl_ = 1;
    std::vector<cplx> y0_, h0_, yq_, hq_;
};

// The tail records of the potential columns dvplw (spin, iorbs), handed to
// `put` as (record number, values) in the layout below.  Every pass that
// convolves the envelope tails with a plane-wave potential (the phonon and
// magnon perturbations, the polarizability's plane waves) makes them here.
void bloch_sum_records(const TailSumInputs& in, const std::array<double, 3>& q, std::span<const cplx> dvplw, int nplw,
                       int nspin, int norbs, const std::function<void(std::int64_t, std::span<const cplx>)>& put);

// LRT_BLOCHSUM: the tail file of one perturbation and panel.  For spinor
// block iorbs and spin s, n = (iorbs - 1) nspin + s: record 2n - 1 holds the
// tail-tail matrix and the right convolutions, record 2n the same matrix and
// the left ones.  The second spinor block pairs spin s with the other spin's
// potential column, with -sqrt 2 for spin 1 and +sqrt 2 for spin 2.  dvplw
// holds the columns (spin, iorbs), spin fastest, nplw + 1 values each.  With
// the Taylor key off the file is only made to exist; no record is written.
void LRT_BLOCHSUM(const TailSumInputs& in, const std::array<double, 3>& q, std::span<const cplx> dvplw, int nplw,
                  int nspin, int norbs, bool taylor, const std::filesystem::path& name);

}  // namespace lrt_setup
