#pragma once
// OPTPAR_GET: the sphere part of the momentum matrix of one k-point.  A
// basis function χ^κ_RL is its head in its own sphere R and minus
// Σ_q S^κ(qR''; LR) times the tail function of harmonic q in every sphere
// R''; the one-centre gradient blocks of the optical parameter file and the
// structure constants of the k-point give Σ over the spheres of
// ⟨χ_i|∇_μ|χ_j⟩ for every pair of basis functions of equal spin.

#include "floquet/momentum_matrix.h"

#include "potpar/basis_positions.h"
#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"
#include "potpar/structure_constants.h"

namespace floquet {

// Clears the matrix (order nspin·nlmto) and fills it for the valence panel
// ipan; `sk` holds the structure constants of the k-point.
void OPTPAR_GET(const potpar::StageContext& ctx, potpar::OneCentreRecords& file, const potpar::StructureConstants& sk,
                const potpar::BasisPositions& basis, const MomentumMatrix& optmat, int ipan = 0);

}  // namespace floquet
