#pragma once
// The inputs of the lattice Green function of one k-point and frequency
// slot: the local self-energy of the slot, the k-resolved self-energy when
// HUBFILE asks for it, and the window Hamiltonian and overlap in the basis
// of the band-pass states with the self-energy added through the
// projections of the band states on the correlated orbitals.

#include "dmft/lattice_pass.h"
#include "hubfile/hub_state.h"

#include <vector>

namespace dmft {

// A correlated shell and the number of correlated orbitals before it.
using CorrelatedShell = zivazo::hub::Shell;
std::vector<CorrelatedShell> correlated_shells(const PassContext& c);

// VUR_FRQSET: the self-energy (SIGMA_W) and hybridisation (DELTA_W) of slot
// iw, the static self-energy at the extra slot, and the splitting field of
// the shells that still carry one.
void VUR_FRQSET(PassContext& c, int iw);

// VUR_SIGMAK: the k-resolved self-energy of point k at slot iw (sigk =
// read only).  A stored point other than k stops the run.
void VUR_SIGMAK(PassContext& c, int k, int iw);

// VUR_GETKVEC: HMAT and OMAT of point k at slot iw.
void VUR_GETKVEC(PassContext& c, int k, int iw);

// VUR_GETKRAT: the pole states of the rational self-energy, built with the
// chemical potential mu, added to HMAT and OMAT (rational scheme only).
void VUR_GETKRAT(PassContext& c, int k, double mu);

}  // namespace dmft
