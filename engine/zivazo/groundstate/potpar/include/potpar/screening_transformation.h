#pragma once
// Screening of the bare structure constants of one k-point with the
// screening constants α: S^α = S (1 − α S)^-1 over the basis block, the tail
// rows continued by the same Dyson equation, and the energy derivative of
// the screened basis block.

#include "potpar/parameter_arrays.h"
#include "potpar/structure_constants.h"

namespace potpar {

// Acts only in the screened representation (lmto = 2); the tail energies of
// panel ipan.  A singular Dyson matrix or a zero screening constant of a
// basis orbital stops the run.
void STRALP(const StageContext& ctx, StructureConstants& s, int ipan);

}  // namespace potpar
