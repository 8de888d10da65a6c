#pragma once
// The final pass of the LMTO DMFT drivers: the poles of every k-point and
// frequency slot carried into the band sums of the valence panel, so that
// the loop goes on with the DMFT density.
//
// VUR_PUTLMT turns the right and left vectors of each pole into its
// one-centre coefficients, as the band pass forms them from an eigenvector:
// heads (the vector on the basis orbitals of the atom), screened heads
// (1 + alpha S) times the heads, and tails (the structure-constant
// expansion of all the basis orbitals about the atom).  The left ones are
// formed from the left vector with the structure constants conjugated,
// which for a Hermitian problem are the band pass's conjugated
// coefficients.  VUR_ENELMT adds the poles' one-centre sums (density-matrix
// records, energy moments, Fermi-level sums, panel totals), VUR_TOSPAR
// their plane-wave expansions, through the band pass's own sums of states;
// each pole with its frequency-sum weights and its energy.  With the
// self-energy equal to the double counting and no broadening the poles are
// the band pass's bands and the weights its occupations.

#include "dmft/state_sums.h"
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/pair_density.h"
#include "dmft_pass/pass_layout.h"
#include "dmft_pass/pass_records.h"
#include "lmtopar/sigma_matrices.h"

#include <functional>
#include <vector>

namespace devuzu6 {

struct FinalPassSums {
    const PassSettings* settings = nullptr;
    const PassLayout* layout = nullptr;
    // The structure constants of G-mesh point k.
    std::function<StructureConstants(int k)> structure_constants;
    // The screening constant of orbital moment l of a sort on a tail
    // energy; empty in the bare representation (screened heads = heads).
    std::function<cplx(int l, int sort, int tail)> alpha;
    // The band pass's sums of the valence panel, open for the pass.
    dmft::SphereSumInputs sums;
    int nlmb = 0, nlmv = 0;  // the lm extents of its head and tail coefficients
    std::function<void()> check_abort;
    // The band pass's k-point matrices: with auxiliary pole states in the
    // k-matrix (lda+rat) a pole's weight in the LMTO basis, L^T S X over the
    // LMTO rows, is below 1, and the panel totals count it with that weight.
    const BandRecords* bands = nullptr;
};

// VUR_PUTLMT: the coefficients of the poles `states` (n = nspin (i - 1) + s)
// of one point; `screened` takes the screened heads in place of the heads,
// `tails` forms the tails too (else they are left zero).  The sums over the
// basis orbitals are BLAS products of the structure constants with the
// poles' vectors on the basis rows.
dmft::StateCoefficients VUR_PUTLMT(const FinalPassSums& in, int k, const PencilPoles& poles, std::vector<int> states,
                                   bool screened, bool tails = true);

// VUR_ENELMT and VUR_TOSPAR of point k at energy index ie: the poles with a
// weight, their coefficients, and their sums.
void lmto_final_point(const FinalPassSums& in, int ie, int k, const PencilPoles& poles, const PairDensityPass& weights);

}  // namespace devuzu6
