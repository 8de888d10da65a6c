#pragma once
// FLX_SIGMAQ: one term of the momentum and frequency sums of the FLEX step,
// for one k-point k' of the full mesh (irreducible point i turned by a
// star element) and one chi frequency nu_l.  With Im W(q - k', nu_l) in
// chi0q (as FLX_FLXINT leaves it: the retarded W of the interaction files,
// summed in its time-ordered form sgn(nu) Im W), the band states of the
// window at k' (vecb1/vect1) and at the partner point (vecb2/vect2), it adds
//   sigflx(c, c', s, o, w) += X_r(c, c', s1, s2) (c1 + i c2),
//     c1 = -(A1 + A2)/pi from the joined-mesh moments (sigmaq only),
//     c2 = ttrwflx(w, n, i) lambda_l(e_r - efermi - w),
//   X_r(c1, c2, s1, s4) = sum over the inner spins of
//     sum_{m1', m2'} chi0q((c1, m1'; s1 s2), (m2', c2; s3 s4)) conj(Pi1_r(m1', m2', s2, s3)),
// and the pairing sums paiflx, paimat, paivec at nu_l from the vertex
// V_r = D(., ., s1, s4, mu) J with D the moment-weighted sum of the partner's
// projections Pi2 over the window.  Pi_r(c, c', sg, sg') is the projection
// product of band state r onto the correlated orbitals c, c' (with the
// radial overlaps of the correlated shells for the LMTO bases).

#include "chiq/chi_ovrpar.h"
#include "flex/flx_arrays.h"
#include "flex/flx_symq.h"
#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_sums.h"

#include <span>

namespace flex {

struct SigmaqInput {
    const susceptibility::ChiChannels* channels = nullptr;
    const CorrelatedOrbitals* orbitals = nullptr;  // pos(a, l, m) of the self-energy matrices
    int band_low = 1, band_high = 1;              // the window
    int kpntq = 0;                                // record of the partner set; 0: none was found
    // ENEKPT(r, k), r = (b - 1) nspin + s fastest over nspin * nbas rows.
    std::span<const double> enekpt;
    // The 13 moment factors M_mu(r, KPNTQ) of the partner point, r fastest.
    std::span<const double> moments;
    double efermi = 0.0;
    std::span<const double> wchi, wflx, wfsh;
    int ksumlist = 0;  // 0: one joined mesh; 1: a block of nomgchi + 1 points per FLEX frequency
    // LMTO bases: the overlaps between correlated shells (PHH, PJH, PHJ, PJJ)
    // and the basis flags.  Without them (tight-binding bands) a projection
    // is the plain product of the coefficients of tail energy 1.
    const chiq::OverlapParameters* overlaps = nullptr;
    const susceptibility::ChiBasis* basis = nullptr;
};

// FLX_SIGMAQ(i, l): i the irreducible k-point (column of the energies and
// weights), l the chi frequency.  KPNTQ = 0 stops with "<FLX_SIGMAQ>::
// KPNTQ=0"; inputs that do not fit the arrays stop naming the mismatch.
void FLX_SIGMAQ(int i, int l, const SigmaqInput& in, const susceptibility::ChiArrays& chi, FlexArrays& flex);

}  // namespace flex
