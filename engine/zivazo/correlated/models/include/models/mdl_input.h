#pragma once
// The models mode's input: the control-line check, MDLFILE (model and solver
// choice, the frequency mesh and shell sections shared with QMCFILE and
// RATFILE, the DMFT iteration, the solver section of the method and the
// band parameters) and the run's files.

#include "qmc_fits/qmc_settings.h"

#include <complex>
#include <string>
#include <vector>

namespace zivazo {
struct RunState;
}

namespace models {

using cplx = std::complex<double>;

// Method codes of ctrl's method word; -1 for an unrecognised word.
inline constexpr int kMethodNone = 0, kMethodFock = 1, kMethodHub1 = 2, kMethodSbmf = 3, kMethodIrat = 4,
                     kMethodQmcf = 5, kMethodRatf = 6;
inline constexpr int kModelHub = 1, kModelPam = 2;
inline constexpr int kMixDelta = 1, kMixSigma = 2;
inline constexpr int kSymmetSun = 1, kSymmetCrf = 2, kSymmetMat = 3;

struct MdlSettings {
    int model = kModelHub, method = kMethodNone, shape = 1, verboc = 1;
    qmc_fits::FrequencyMeshSettings mesh;
    qmc_fits::ShellSettings shel;
    // iter
    int ndit = 20, nbroy = 15, mixfun = kMixDelta;
    bool broy = true;
    double mixing = 0.35, epsdmf = 1e-5;
    // hub1, sbmf, irat, qmcf, ratf
    int symmet = kSymmetCrf, nspins = 2;
    std::string qmcfile, qmsfile, ratfile, rscfile;  // names with their extensions, empty when not given
    // band: n x n matrices (first index fastest) in the harmonics of the
    // shell's coordinate system, as the loops take them after their own
    // transformation.
    std::vector<cplx> tpar, vpar, econ;
    // Where the settings came from, for the loops' messages.
    std::string mdlfile;
    bool band_section = false;
    int n() const { return shel.Ndim(); }
    // "MDLFILE <name>, <SECTION=BAND>, " and, without that section, its absence.
    std::string band_place() const;
};

// MDL_CTRLINF: INPINFO and RUNMODE folded and squeezed in place; INPINFO may
// name only mdl, RUNMODE only out and grf, each once, joined by "+".
void MDL_CTRLINF(std::string& INPINFO, std::string& RUNMODE);

// MDL_READMDL: the MDLFILE of the project, as INPINFO names it; rewritten
// with its labels unless its first line holds "overwrite=false".
MdlSettings MDL_READMDL(const std::string& INPINFO, const std::string& project);

// The MDLFILE at `path` (the reader behind MDL_READMDL).
MdlSettings read_mdlfile(const std::string& path);

}  // namespace models
