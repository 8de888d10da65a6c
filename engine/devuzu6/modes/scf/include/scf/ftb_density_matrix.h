#pragma once
// The output density matrix of the tight-binding band task: FTB_DMATK adds
// each irreducible k-point's occupied states to every pair of the model
// (the reverse of the model's Bloch sum) and averages the sum over the
// group at the last point; FTB_PREPARE completes it (the pairs generated
// by symmetry, the local occupation matrices) and lists the charges.  Any pass that has eigenvectors and
// occupation weights on the band mesh fills DMAT through these two: the
// band task here, and the DMFT drivers after their last pass.

#include "scf/density_matrix_mixer.h"
#include "tbmodel/model_density.h"
#include "tbbands/tb_band_pass.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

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

// The run's density matrix of the model: the shared layout of the mixer
// (the model's bonds, pairs and group, DMAT with DHUB).
using FtbDensity = tbmodel::ModelDensity;
using tbmodel::add_point_density;
using tbmodel::FTB_PREPARE;
using tbmodel::put_local_occupations;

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

// The density matrix of the DMFT drivers' final pass: every main-mesh
// point's matrix rho[k - 1] in the band basis (the frequency sums of its
// poles, the model's order) added to the bonds from zero, the group's
// average, then FTB_PREPARE on `out`.
void put_dmft_density(FtbDensity& d, const TbBandPass& pass, const std::vector<std::vector<cplx>>& rho, std::ostream& out,
                      const std::function<void()>& poll = {});

}  // namespace devuzu6
