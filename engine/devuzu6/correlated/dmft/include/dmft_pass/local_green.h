#pragma once
// The local Green function of the correlated shells at one energy index and
// the occupation matrix that the Matsubara sum builds up over the indices:
//   G(e)  = sum over k and band states of WGRF(n, k, e) WSHL X L^T,
//   dhub  = sum over e of T c_e (terms of G) + the static term
//           WSHL (WOCC0 / 2 - T WGRF0)(X L^T + its conjugate transpose),
// the second being the electron count of the k-sum resolved into the
// shells' orbitals.  Sets as in local_levels.h.

#include "dmft_pass/green_ksum.h"
#include "dmft_pass/local_levels.h"

namespace devuzu6 {

struct LocalGreenInput {
    const ProjectionSums* sums = nullptr;  // records, weights per shell, symmetriser
    const GreenWeights* weights = nullptr;  // the k-sum's weights
    const dmftmesh::FrequencyMeshes* mesh = nullptr;  // smsb: c_e
    double temp = 0.0;
    int nmsb = 0;
    // HUB_PUTSIG of the occupation section to the listing; may be empty.
    std::function<void(std::span<const cplx> dhub)> print_dhub;
};

// VUR_SIGUPD: the local Green function of energy index e (0..nmsb + 1) into
// `green` (zero at nmsb + 1), symmetrised with 0.5 nspin; dhub is cleared at
// e = 0, accumulates, and at e = nmsb + 1 gets its static term, is
// symmetrised and printed.  The records read are those of index e, or 0
// under lda+rat.  Storing G into the self-energy record is the caller's.
void VUR_SIGUPD(const LocalGreenInput& in, const numkernels::LocalMatrixShape& shape, int e, std::span<cplx> green,
                std::span<cplx> dhub);

}  // namespace devuzu6
