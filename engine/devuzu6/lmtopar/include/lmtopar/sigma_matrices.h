#pragma once
// SGMMAT: the k-matrix and k-overlap of one k-point of an LMTO
// correlated-electron task.  The band pass's Hamiltonian and overlap blocks
// with the broadening i brd S, as the tight-binding pass places them, plus
// the local correlation operator: the one-centre records of every atom
// carried into the Bloch basis with the k-point's structure constants.  An
// LMTO orbital (lm, atom A, tail kappa) is, inside the sphere of atom B, its
// head H_lm when B = A minus the tails sum_j S_kappa(j B; lm A) J_j, so the
// operator between a row orbital of tail k1 and a column orbital of tail k2
// is (head - S_k1 tails)^H V (head - S_k2 tails).

#include "dmft_pass/kpoint_matrices.h"
#include "lmtopar/hubbard_records.h"

#include <functional>
#include <vector>

namespace devuzu6 {

// The structure constants of the k-point: the coefficient of the LMTO
// (lm, atom A, tail kappa) in the tail function j (1..Mt) of atom B.
using StructureConstants = std::function<cplx(int j, int B, int lm, int A, int kappa)>;
// The k-matrix row (from 1) of orbital lm of an atom's basis channel on a
// tail energy with a spin.
using OrbitalRow = std::function<int(int lm, int atom, int tail, int spin)>;

KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const StructureConstants& sscon, const OrbitalRow& row);

}  // namespace devuzu6
