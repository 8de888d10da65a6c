#pragma once
// LMT_OPTICS, the optics task of the LmtOpt step: on the bands and the
// eigenvectors of every band that the band pass kept, the potential
// parameters of the valence panel are made again for the optical matrix
// elements (OPTPAR), and at every point of the band list the structure
// constants with one moment more than the basis give the momentum matrix of
// the LMTO basis (OPTPAR_GET, OPTPAR_MAT), which the optics task turns into
// the band basis and sums over the zone into OPTFILE.

#include "bandmode/zivazo_mode.h"

#include <complex>
#include <functional>
#include <span>
#include <string>

namespace bands {
class BandPassArrays;
}
namespace potpar {
struct OrbitalSetup;
struct ParameterArrays;
struct SphericalPotentialInput;
class BlochSumCache;
class RecordFile;
}  // namespace potpar

namespace bandmode {

struct DmftLoopState;

struct LmtoOpticsInput {
    const potpar::OrbitalSetup* setup = nullptr;
    // The stage's arrays: the task remakes those of the valence panel and
    // puts back what the band pass left.
    potpar::ParameterArrays* parameters = nullptr;
    const potpar::SphericalPotentialInput* potential = nullptr;  // the iteration's spheres
    const bands::BandPassArrays* bands = nullptr;                // EBND, EBNDW of the pass
    potpar::RecordFile* vectors = nullptr;                       // coefficients of every band, a record a point
    potpar::BlochSumCache* bloch_sums = nullptr;                 // sums the loop keeps (null: summed here)
    std::string scratch;                                         // prefix of the task's record files
    double* ef = nullptr;                                        // the run's Fermi level: start, and the one found
    BandPassWork* work = nullptr;  // the pass itself when the Bands step kept it (keep_band_pass)
    DmftLoopState* dmft = nullptr;  // what the loop's DMFT step left (the steps after it in the pass)
};

// The transport task (LMT_TRANSP) runs after it on the same matrices and
// the same bands, broadened by TRAFILE's damtra.  True when a task ran
// (OPTFILE or TRAFILE requested).
bool lmto_optics_step(zivazo::RunState& run, BandModeRun& d, const LmtoOpticsInput& in);

// The momentum matrix of the valence panel's basis at every point k (from
// 1) of the band list, as the optics task makes it, handed to `at_point`
// with the coefficients of every band of the point (basis rows, column
// nspin (b - 1) + s for band b and spin s) and the number of rows.  The
// parameters of the band pass come back afterwards.
using MomentumAtPoint = std::function<void(int k, std::span<const std::complex<double>> optmat,
                                           std::span<const std::complex<double>> states, int rows)>;
void lmto_momentum_pass(zivazo::RunState& run, BandModeRun& d, const LmtoOpticsInput& in, const MomentumAtPoint& at_point);

}  // namespace bandmode
