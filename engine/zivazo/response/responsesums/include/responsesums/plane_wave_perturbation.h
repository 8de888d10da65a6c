#pragma once
// The interstitial part of a plane-wave perturbation exp(i(q+G)r) of the
// polarizability pass: its coefficients in the interstitial plane-wave set
// (1 at the perturbation's own plane wave) and the same multiplied by the
// interstitial step function.

#include "responsesums/scratch_records.h"

#include "lrt_setup/bloch_sums.h"
#include "scfsetup/plane_waves.h"

#include <array>

#include <complex>
#include <span>

namespace responsesums {

using cplx = std::complex<double>;

// PLZ_PLWSET: dvplw and dvplwt (0..nplw, spin, spin block), spin fastest.
// wint: the step function at the difference vectors (MAKEPLW_WINT over
// G2PLW); p: the perturbation's plane wave (from 0).  The spin-flip block
// stays zero.  Nothing happens when there is no plane-wave set.
void PLZ_PLWSET(const scfsetup::PlaneWaves& pw, std::span<const cplx> wint, int p, int nspin, int norbs,
                std::span<cplx> dvplw, std::span<cplx> dvplwt);

// Record length (complex values) of the Fourier-term records: nb (nb + L + 1).
std::int64_t bloch_sum_record_values(const lrt_setup::TailSumInputs& in);

// PLZ_BLOCHSUM: the envelope tails convolved with the perturbation's
// interstitial table dvplwt (the step-function product), two records per
// spin slot on `records`, as the phonon pass makes them for a displacement
// (q the run's wave vector).  With the Taylor key off, or without plane
// waves, the records are left as they are.
void PLZ_BLOCHSUM(const lrt_setup::TailSumInputs& in, const std::array<double, 3>& q, std::span<const cplx> dvplwt,
                  int nplw, int nspin, int norbs, bool taylor, ScratchRecords& records);

}  // namespace responsesums
