#pragma once
// The output density matrix of the tight-binding band task: FTB_DMATK adds
// each irreducible k-point's occupied states to every pair of the model
// (the reverse of the model's Bloch sum) and averages the sum over the
// group at the last point; FTB_PREPARE completes it (the pairs generated
// by symmetry, the local occupation matrices) and lists the charges.  Any pass that has eigenvectors and
// occupation weights on the band mesh fills DMAT through these two: the
// band task here, and the DMFT drivers after their last pass.

#include "scf/density_matrix_mixer.h"
#include "tbbands/tb_band_pass.h"

#include <functional>
#include <iosfwd>
#include <memory>

namespace zivazo::hub {
class LocalSet;
}
namespace harmonics {
struct RotationData;
}
namespace lattice {
struct ClusterTables;
}
namespace numkernels {
struct SpaceGroup;
}

namespace devuzu6 {

// What the run's density matrix is made of: the model whose bonds it
// follows, its pairs and group for the sums, the mixer and the completion,
// and DMAT with DHUB.  DMAT(lm1, lm2, a, p) is the zone sum of
// w e^{i k.T} c(b, lm2) conj c(a, lm1) over the occupied states, T the
// bond vector of pair p: the band energy is the sum of TMAT times DMAT
// over the bonds, and the on-site block holds n(m2, m1).
struct FtbDensity {
    const TbModel* model = nullptr;
    DensityMatrixPairs pairs;
    DensityMatrix dm;
};

// The density matrix of `model` on the run's clusters, group and rotations
// (all of which must outlive it, the model too); `labels` per atom, the 10-character sort
// label ("for " and the sort name's first six characters).
std::unique_ptr<FtbDensity> ftb_density(const TbModel& model, const lattice::ClusterTables& env,
                                        const numkernels::SpaceGroup& group, const harmonics::RotationData& rot,
                                        std::vector<std::string> labels);

// The occupation weight of state j (from 1) at main-mesh point k; the
// weights count both spins of a state when the run has one spin channel.
using StateWeight = std::function<double(int j, int k)>;

// FTB_DMATK(k, mode): mode 0 in the band k-loop starts the pass's sum at
// the first point; mode 1 adds point k's states with their weights at the
// Fermi level and, at the last point, leaves the sum in DMAT.
void FTB_DMATK(FtbDensity& d, const TbBandPass& pass, const StateWeight& weight, int k, int mode);

// FTB_PREPARE: the generated pairs and DHUB from DMAT, then the charge
// found against the model's filling and each atom's charge and moment on
// `out`.
void FTB_PREPARE(FtbDensity& d, std::ostream& out, const std::function<void()>& poll = {});

// DHUB into a local-matrix set of the correlated-electron tables (the
// elements of the l-blocks up to the set's size).
void put_local_occupations(const DensityMatrix& dm, zivazo::hub::LocalSet& dhub);

}  // namespace devuzu6
