#pragma once
// The sphere parts of the Hamiltonian and overlap of a k-point: one-centre
// records and overlap parameters combined with the structure constants,
// plus the envelope term through SKDOT where the two tail energies agree.

#include "potpar/basis_positions.h"
#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"
#include "potpar/structure_constants.h"

#include <vector>

namespace potpar {

// Matrices of order nspin·nlmto, column-major, Hermitian after the call.
struct KMatrices {
    int n = 0;
    std::vector<cplx> HAMK, OVLK;
    void clear(int order) {
        n = order;
        HAMK.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), cplx{});
        OVLK.assign(HAMK.size(), cplx{});
    }
    cplx& h(int r, int c) { return HAMK[static_cast<std::size_t>(r) + static_cast<std::size_t>(n) * static_cast<std::size_t>(c)]; }
    cplx& o(int r, int c) { return OVLK[static_cast<std::size_t>(r) + static_cast<std::size_t>(n) * static_cast<std::size_t>(c)]; }
};

// Adds to the matrices (which hold the interstitial part of the k-point).
void BND_KMATS(const StageContext& ctx, OneCentreRecords& records, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan);

}  // namespace potpar
