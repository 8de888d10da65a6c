#pragma once
// The band pass's tables as the older LMTO records read them: the valence
// panel's sites and basis, the positions of its orbitals in the k-point
// matrices, the structure constants of the current k-point and the sphere
// overlaps of the local projection.  Each view refers to the table it is
// made from, which must outlive it.

#include "lmtopar/sigma_matrices.h"
#include "potpar/basis_positions.h"
#include "potpar/parameter_arrays.h"
#include "potpar/stage_input.h"
#include "potpar/structure_constants.h"

namespace devuzu6 {

// Panel 0 of the newer tables is the valence panel (1 here).
LmtoSites lmto_sites(const potpar::OrbitalSetup& setup, int panel = 0);
OrbitalRow basis_rows(const potpar::BasisPositions& basis);
StructureConstants structure_constants(const potpar::StructureConstants& sk);
// The tables take the bra spin s1 and the ket spin s2: equal spins read the
// spin-diagonal block, the two spins of a spin-flip pair the spin-orbit block
// (which the band pass makes only with norbs 2; without it the run stops).
OverlapTable projection_overlaps(const potpar::ParameterArrays& arrays, int panel = 0);
// The sphere integrals of the augmented functions (the orbital weights).
OverlapTable sphere_integrals(const potpar::ParameterArrays& arrays, int panel = 0);

}  // namespace devuzu6
