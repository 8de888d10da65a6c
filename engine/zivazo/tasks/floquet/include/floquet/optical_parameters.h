#pragma once
// OPTPAR: the one-centre matrix elements of the gradient ∇_μ inside every
// sphere between the partial waves of the LMTO basis, the heads H (the
// augmented orbital in its own sphere) and the tails J (the augmented
// one-centre expansion of the other orbitals' envelopes), for every atom,
// spin and pair of tail energies of a panel.  They do not depend on the
// k-point: the optics task makes them once and the momentum matrix of every
// k-point reads them back (OPTPAR_GET).
//
// The optical parameter file holds, per record, the four blocks head-head
// (nB x nB), tail-head (nT x nB), head-tail (nB x nT) and tail-tail (nT x nT)
// of one atom, bra first, harmonic index L = l(l+1) + m from 0, nB and nT the
// atom's (lmaxb+1)² and (lmaxt+1)².  Record numbers, all indices from 0:
//   κ1 + K (κ2 + K (atom + NATOM (spin + NSPIN (o + NORBS (μ + 1))))) + 1
// with κ1 the bra and κ2 the ket tail energy and o the spin pair (o = 0, the
// diagonal pair, the only one: the gradient does not act on spin).  That is
// the one-centre record numbering with NORBS·(μ + 1) + o as its block.

#include "harmonics/gaunt.h"
#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"

namespace floquet {

// The layout of the file for the orbitals of panel ipan.
potpar::OneCentreLayout optical_parameter_layout(const potpar::OrbitalSetup& setup, int ipan);
// The block of component μ (spin-diagonal pair) in that layout.
inline int optical_block(int mu, int norbs) { return norbs * (mu + 1); }

// Fills the file for panel ipan from the linearisation energies, the φ/φ̇
// coefficients of heads and tails and the tail scales of the stage
// (BND_POTPAR must have run for the panel).  The Gaunt table must cover l up
// to the largest lmaxt.
void OPTPAR(const potpar::StageContext& ctx, const harmonics::GauntTable& gnt, potpar::OneCentreRecords& file, int ipan);

}  // namespace floquet
