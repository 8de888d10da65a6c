#pragma once
// RINTPAR: the interstitial parameters of a panel at the phonon wave vector.
// The plane waves of the envelopes above the Taylor sphere (NFOUTEI + 1 up
// to each channel's own cut-off) are convolved once per panel with the
// interstitial potential of every spin slot: for the envelopes at G (chi0)
// and at q + G (chiq) two matrices over pairs of basis orbitals and two
// tables of orbital against the low plane waves 0..NTL.  The same arrays
// with the bra orbital moved with its atom follow per spherical component,
// and in the dynamical-matrix mode the arrays with the ket moved as well.
//
// Records (S = norbs nspin slots, t = (isb - 1) nspin + is, p' = p + 2):
//   2t - 1, 2t                               M1 + R1, M2 + R2 of slot t
//   2S + 6(t - 1) + 2p' - 1, ... + 2p'        the same, bra moved along p
//   8S + 6(t - 1) + 2p' - 1, ... + 2p'        mode 4: D1, D2, each three
//                                             NB x NB matrices (ket -1, 0, +1)
// A matrix is NB x NB, first index fastest, followed (M, R records) by the
// columns 0..NTL of NB values each.  M1(r, r') and R1 hold conj chi0 of the
// bra r; M2(r', r) and R2 hold chiq of the bra r.

#include "lrt_setup/bloch_sums.h"
#include "responsesums/scratch_records.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace engine {
class MemoryBook;
}

namespace phonons {

using cplx = std::complex<double>;

struct InterstitialParameterInput {
    // The envelopes (count_hankel is NFOUHAN), the plane-wave box, the panel,
    // nfour (NFOUTEI), the positions and the basis orbitals of the panel.
    const lrt_setup::TailSumInputs* tails = nullptr;
    std::array<double, 3> q{};  // units of 2 pi / alat
    double alat = 1.0;
    int nspin = 1, norbs = 1;
    int mode = 1;  // 4: dynamical matrix, with the second-order records
    bool taylor = true;
    // Interstitial potential of spin js and spin block isb (both from 1),
    // indexed by plane-wave number; every difference of two envelope plane
    // waves the box holds must lie in it.
    std::function<std::span<const cplx>(int js, int isb)> potential;
};

// NTL = min(NFOUHAN, NFOUTEI); values per record: the larger of
// NB (NB + NTL + 1) and 3 NB^2.
int interstitial_parameter_columns(const InterstitialParameterInput& in);
std::int64_t interstitial_parameter_record_values(const InterstitialParameterInput& in);
// Records the file holds: 8S, or 14S in mode 4.
std::int64_t interstitial_parameter_records(const InterstitialParameterInput& in);

// The records in the order they are made, handed to put as (record, values).
void interstitial_parameter_records(const InterstitialParameterInput& in,
                                    const std::function<void(std::int64_t, std::span<const cplx>)>& put);

// RINTPAR: makes the panel's record set at `path` (a file an earlier run
// left there is removed) and, with the Taylor key on, writes it.  When the
// three-matrix records set the record length, `warn` gets
// "<RINTPAR>:: STORAGE IN CHANNEL IUPIN IS NOT OPTIMAL".
std::unique_ptr<responsesums::ScratchRecords> RINTPAR(const InterstitialParameterInput& in,
                                                      const std::filesystem::path& path, engine::MemoryBook* book,
                                                      const std::function<void(const std::string&)>& warn);

// The gradient file of the Taylor split (PHN_TEIGRAD), once per
// perturbation: the outside-sphere plane waves of every orbital moved with
// its atom, convolved with a potential.  Records (S = norbs nspin, block 1
// the first-order potential with one gradient w, block 2 the ground-state
// potential with the gradients w and m_p):
//   a = 6 ((block - 1) S + (j - 1) nspin + s - 1) + 2 (w + 1) + 1 and a + 1,
// each an NB x NB matrix followed by the columns 0..NTL.  Block 1: record a
// holds sum_n chi0(r', n) L[U](+i [q + G]_w conj chiq_r)(n) at (r, r') and the
// columns R[U](-i [G]_w chi0_r), record b the matrix (r', r) of sum_n
// R[U](-i [G]_w chi0_r)(n) conj chiq(r', n) and the columns L[U](...).  Block 2
// is the layout of the basic records with the bra moved twice.  Factors i
// carry 2 pi / a.
struct TaylorGradientInput {
    InterstitialParameterInput base;  // potential(s, j) is the ground-state VINT
    std::function<std::span<const cplx>(int s, int j)> first_order;  // DVINT of the perturbation
};

std::int64_t taylor_gradient_records(const InterstitialParameterInput& in);
std::int64_t taylor_gradient_record_values(const InterstitialParameterInput& in);
// The panel's gradient file (a file an earlier run left at `path` is removed).
std::unique_ptr<responsesums::ScratchRecords> make_taylor_gradient_file(const InterstitialParameterInput& in,
                                                                        const std::filesystem::path& path,
                                                                        engine::MemoryBook* book);
// PHN_TEIGRAD: rewrites every record of `file` for displacement component
// mp; with the Taylor key off or outside mode 4 nothing is written.
void PHN_TEIGRAD(const TaylorGradientInput& in, int mp, responsesums::ScratchRecords& file);

}  // namespace phonons
