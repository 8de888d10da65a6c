#pragma once
// The DynMat step of a phonon run: the band terms of the Brillouin-zone sums
// turned to Cartesian components, the dynamical matrix by four alternative
// formulas from the band terms and six real-space pieces, its printout and
// the breakdown of every formula into its contributions.
//
// Pair arrays are (3, natom, 3, natom, slots) in the layout of
// spherical_blocks.h, slot s (from 1) starting at 9 natom^2 (s - 1).  The
// band sums are the band pass's DynamicalSums of every energy panel, ten
// kinds in spherical components.

#include "responsesums/phonon_sums.h"

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace phonon_ptb {

using cplx = std::complex<double>;

// Run-word codes of the response run that the step looks at.
inline constexpr int kModeDynmat = 4;
inline constexpr int kModeEpimat = 5;  // epimat and rmtmat
// FRCPUL: the step-function (Pulay) terms.
inline constexpr int kPulayNone = 0, kPulayFull = 1, kPulayFast = 2;

inline constexpr int kBandSumKinds = 10;
inline constexpr int kBandTermSlots = 8;
inline constexpr int kPieceSlots = 4;

// Element (i, a, j, b) of slot s, all counted from 1.
inline std::size_t pair_index(int i, int a, int j, int b, int s, int natom) {
    const auto n = static_cast<std::size_t>(natom);
    return static_cast<std::size_t>(i - 1) + 3 * static_cast<std::size_t>(a - 1) +
           3 * n * (static_cast<std::size_t>(j - 1) + 3 * static_cast<std::size_t>(b - 1)) +
           9 * n * n * static_cast<std::size_t>(s - 1);
}

// The pieces collect their terms per displacement polarisation first:
// element (mu, a, beta, b, s) of a term array, mu = -1, 0, +1, in the
// place of alpha = mu + 2.
inline std::size_t term_index(int mu, int a, int beta, int b, int s, int natom) {
    return pair_index(mu + 2, a, beta, b, s, natom);
}

// DM(alpha, a, beta, b, s) = sum over mu of T(mu, alpha) W(mu, a, beta, b, s)
// for every pair, component and the four slots (DM resized).
void polarisations_to_cartesian(std::span<const cplx> W, std::vector<cplx>& DM, int natom);

// What the step reads of the run.
struct DynMatRun {
    int LRTMODE = kModeDynmat;
    int FRCPUL = kPulayNone;
    int natom = 0;
    std::array<double, 3> q{};             // the printed q-point, 2 pi / ALAT
    std::span<const int> ISORT;            // each atom's sort, from 1
    std::span<const std::string> SORTNAME;  // each sort's name
    std::span<const int> TASK;              // (mu, atom) at (mu + 1) + 3 (atom - 1); > 0 computed
    std::span<const responsesums::DynamicalSums> DYNBSUM;  // per energy panel (NPAN = its size)
};

// The Cartesian band terms: slots 1 kinds 1-5, 2 kind 6, 3 kinds 5+6,
// 4 kind 7, 5 kind 8, 6 kind 10 (the band pass's total), 7 and 8 zero,
// summed over the panels.  Only pairs whose two perturbations are both
// computed get values; outside a dynmat run every slot is zero.  A pair
// whose kinds 1-6 miss the total by 1e-5 or more gets the warning record
// "<BNDMAT>:: LOST OF ACCURACY" (|deviation|, mu', mu, b, a, total) and the
// run goes on.
void DYN_BANDTERMS(const DynMatRun& run, std::vector<cplx>& DYNBAND);

// The six real-space pieces, called in this order, each overwriting its
// four-slot pair array (sized by the step): sphere gradients, constant
// potential, step function and sphere surfaces, Hartree, plane-wave
// boundary expansion, exchange-correlation.  A piece left empty gives zeros.
// Later pieces may rely on state the earlier ones leave (the Hartree piece
// leaves the Hartree potential in place of the full one).
using DynMatPiece = std::function<void(std::vector<cplx>& terms)>;
struct DynMatPieces {
    DynMatPiece sphgrad, vzero, intgrad, hartree, plwsph, xcstep;
};

// The results of the six pieces as the step keeps them (flushed).
struct DynMatTerms {
    std::vector<cplx> TSG, TVZ, TIG, THA, TPW, TXC;
};

// BNDMAT: returns at once in an epimat or rmtmat run (DYNQ untouched,
// nothing printed).  Otherwise forms DYNQ (4 slots, resized):
//   1  TVZ1 - (THA1 + THA2)/2 + TPW1 - (TXC1 + TXC2) + BAND
//   2  TVZ1 - THA1 - (TXC1 + TXC2) + BAND
//   3  -TIG1 - THA3 + BAND
//   4  TSG1 + TSG2 - TIG4 + BAND with FRCPUL full, else TSG1 + TSG3 - TIG3
// with BAND the band-term slots 1 + 2; then sets every element of modulus
// <= 1e-10 of the pieces and of DYNQ to zero, prints the matrix by formula
// and, with the step-function terms on, the contributions report.
void BNDMAT(const DynMatRun& run, const DynMatPieces& pieces, std::vector<cplx>& DYNQ);

// The contributions report (FRCPUL full or fast): per atom pair each
// formula's parts, the plane-wave and sphere sides of the four surface
// integrals, the band terms by kind of weight and per panel.
void DYN_REPORT(const DynMatRun& run, const DynMatTerms& terms, std::span<const cplx> DYNBAND,
                std::span<const cplx> DYNQ);

}  // namespace phonon_ptb
