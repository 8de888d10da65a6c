#pragma once
// LRT_FRMCOUL: the Fermi-level correction of the band-mode response at
// q = 0.  The output first-order density of an iteration (part D of the
// working files) may carry a cell charge that only a shift of the Fermi
// level can bring; the step subtracts the multiple CEL_D / CEL_G of the
// Fermi-level density (part G of the files proper, whose cell charge CEL_G
// is the density of states at the Fermi level), so that the density written
// back is neutral, and prints the charges of both before the correction.

#include "lrt_loop/response_file_set.h"

#include "lrt_scf/coulomb.h"

#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace lrt_chi {

// The charges of a first-order density after LRT_PLWSPH and LRT_POISSON:
// the pseudocharge estimate, the interstitial, pseudo, sphere and cell
// charges (spinor block 1).
struct ResponseCharges {
    lrt_scf::cplx est, inter, psu, mts, cel;
};
ResponseCharges response_charges(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& f,
                                 const lrt_scf::CoulombState& coulomb, int my, int iptb);

// The charges of each pair's Fermi-level density (part G), by (my, iptb),
// as LRT_FRMCOUL made them.  Part G stays as it is through the response
// loop of one ground state, so its charges need not be made again at
// every iteration; whoever rewrites part G empties the table.
using FermiCharges = std::map<std::pair<int, int>, ResponseCharges>;

struct FermiCorrectionInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;
    lattice::Vec3 q{};
    int nptb = 1, my_lowest = 2, my_highest = 2;
    std::function<int(int my, int iptb)> activity;
    // Charges of part G kept from an earlier call (null: made at every call).
    FermiCharges* kept = nullptr;
};

// Nothing for schemes other than the band-mode and magnon responses or for
// q ≠ 0.  The
// charges of part G are taken from `in.kept` when it holds the pair's and
// entered there otherwise; the Coulomb state is left with those of part D
// either way.
void LRT_FRMCOUL(const FermiCorrectionInputs& in, ResponseFileSet& files, lrt_scf::CoulombState& coulomb);

// The polarizability columns of the band-mode response: one vector q + G_j
// per column (its length decides the column of the constant shift) and the
// column's PLZFILE (unit 25) and PLSFILE (unit 26).
struct PolarizabilityColumns {
    int plzshl = 0;  // "plzshl": 0, the columns are not touched
    std::vector<lattice::Vec3> vectors;
    std::function<std::filesystem::path(int j, int unit)> name;  // j from 1
};

// LRT_PLZCOUL: the same correction for every polarizability column (pair
// (2, 1)'s Fermi-level density); the column of q + G = 0 becomes zero.
// Prints the Fermi-level charges and each column's charges before the
// correction.
void LRT_PLZCOUL(const FermiCorrectionInputs& in, const PolarizabilityColumns& columns, ResponseFileSet& files,
                 lrt_scf::CoulombState& coulomb);

}  // namespace lrt_chi
