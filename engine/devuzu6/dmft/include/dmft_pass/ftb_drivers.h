#pragma once
// The tight-binding task drivers of the older DMFT pass, run on the band
// matrices the band step left in slot 57: the k-point steps they share
// (band records, the k-matrix with the self-energy of the current energy,
// its poles and the pole tables), the self-energy of a real energy
// interpolated between the points of its mesh, and the Green-function task
// FTB_GRFRUN, which writes the GRFFILE.

#include "dmft_pass/green_ksum.h"
#include "dmft_pass/grf_pass.h"
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/pass_layout.h"
#include "dmft_pass/pass_records.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace devuzu6 {

// The correlated channels of the pass: every correlated shell of a
// correlated atom, once for each tail that has it in the basis (every tail
// takes the same block of the self-energy).
std::vector<CorrelatedChannel> correlated_channels(const PassSettings& s, const PassLayout& layout);

// The self-energy of the correlated atoms on an ascending real mesh x(0..nr)
// (energies from the chemical potential): point(i, atom) is the atom's
// l-blocked slice at x(i).
struct RealAxisSigma {
    std::vector<double> x;
    std::function<impurity::AtomSlice(int i, int atom)> point;
};

// VUR_SIGINTP: the self-energy of every atom at the real energy e, linear
// between the two mesh points that bracket it (the end point beyond the
// mesh); uncorrelated atoms get zero slices of their length.
std::vector<impurity::AtomSlice> VUR_SIGINTP(const PassSettings& s, const RealAxisSigma& sigma, double e);

// What one pass over the k-points of both lists needs.
struct FtbPassInput {
    const PassSettings* settings = nullptr;
    const PassLayout* layout = nullptr;
    const BandRecords* bands = nullptr;   // slot 57 of the band step
    double brd = 0.0;                     // the broadening of the k-matrix (Ry)
    int nmsb = 0;
    const std::vector<CorrelatedChannel>* channels = nullptr;
    AtomTable vdc;                        // the double-counting potential per atom
    std::function<void()> check_abort;
};

// The k-point steps of energy index ie with the self-energy `sigma` (per
// atom): every weight-mesh point of a list of its own, then every G-mesh
// point (band records, GRNMAT, the pencil, VUR_GRFEIG); `each` sees the
// poles of every G-mesh point after VUR_GRFEIG.
void ftb_kpoint_steps(const FtbPassInput& in, const std::vector<impurity::AtomSlice>& sigma, int ie, PoleTables& tables,
                      ProjectionRecords& slot53, const std::function<void(int k, const PencilPoles&)>& each);

struct FtbGrfInput {
    FtbPassInput pass;
    GrfSettings grf;                     // energies, meshes, sort names, chemical potential
    RealAxisSigma sigma;
    GreenKSumInput ksum;
    const harmonics::RotationData* rot = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
    std::filesystem::path grffile;
    std::string slot53;                  // scratch name of the projection records
    engine::MemoryBook* memory = nullptr;
};

// FTB_GRFRUN: the GRFFILE header, then per energy point of the mesh the
// self-energy there, the k-point steps with the orbital projections of
// every band, the k-sum at the extra index for z = E + 1e-9 - efermi and
// the point's densities of states and local spectral matrices; the file
// takes its name once the last point is written.
void FTB_GRFRUN(const FtbGrfInput& in);

}  // namespace devuzu6
