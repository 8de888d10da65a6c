#pragma once
// CHI_WRICHI: the listing of the susceptibility of one (q, omega) as the
// complex 4 x 4 matrix between the spin-density components m, z, p and the
// charge v, and in the Cartesian basis 0, x, y, z: the total over the
// basis orbitals, then the part of every orbital state.  Each orbital index
// is taken into its site's output frame (a pair's first orbital with the
// conjugate rotation, its second with the rotation) and then to the cubic
// harmonics.

#include "chi_tb/chi_sums.h"

#include <string>
#include <vector>

namespace devuzu6 {

struct ChiListingInput {
    const ChiRecords* records = nullptr;
    const ChiPairs* pairs = nullptr;
    const tbmodel::ModelBasis* basis = nullptr;
    int nspin = 1, norbs = 1;
    // Per atom: its sort's name and, per l, the principal quantum number of
    // the labels.
    std::vector<std::string> sort_name;
    std::vector<std::vector<int>> nprinc;
    // Per atom, the l-blocked rotation of the harmonics into its output
    // frame (D(m, m') of block l at harmonics::lblock_index(l, m, m'));
    // none: every site in the global frame.
    std::vector<std::vector<cplx>> frames;
};

// The 4 x 4 matrices (rows and columns m, z, p, v) of the principal-value
// slice and the delta-weight slice.
using ChiComponents = std::array<std::array<std::array<cplx, 4>, 4>, 2>;

// Returns the total the listing prints.
ChiComponents CHI_WRICHI(const ChiListingInput& in, int iq, int iw, const Vec3& q, double omega);

}  // namespace devuzu6
