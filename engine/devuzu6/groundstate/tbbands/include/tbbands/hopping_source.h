#pragma once
// The tight-binding model as the older band pass takes it: the basis of
// every (atom, l, m), the bond list of the lattice sums, and the hopping
// tables TMAT and SMAT (their spin-off-diagonal block indexed by the column
// spin) with PMAT (indexed by the row spin).  Whatever reads HOPFILE hands
// the model over through this one structure.

#include "hopping/hopping_arrays.h"
#include "tbmodel/model_basis.h"
#include "tbmodel/tight_binding_model.h"

#include <functional>
#include <vector>

namespace zivazo {
struct HopModel;
struct IniSettings;
}
namespace lattice {
struct ClusterTables;
}

namespace devuzu6 {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

struct TbModel {
    tbmodel::ModelBasis basis;        // n = basis.ntbs orbitals per spin
    tbmodel::TightBindingModel bonds;  // every atom's bonds and orbital pairs
    // hoppings = TMAT, overlaps = SMAT; block 2 entries are indexed by the
    // spin of the column orbital.
    hopping::HoppingArrays tables;
    // PMAT in the layout of the tables, indexed by the row spin; all zero
    // until a step fills it.
    std::vector<cplx> pmat;
    double fill = 0.0;  // electrons per cell the Fermi level is searched for

    int n() const { return basis.ntbs; }
};

// Whatever builds the model for a run.
using HoppingSource = std::function<TbModel()>;

// Block 2 of a table re-indexed between the row spin and the column spin
// (the same permutation both ways: spin s and nspin + 1 - s trade places).
std::vector<cplx> swap_block2_spins(const hopping::HoppingArrays& layout, const std::vector<cplx>& values);

}  // namespace devuzu6
