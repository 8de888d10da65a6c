#pragma once
// FTB_BNDRUN: the band task of the older engine's tight-binding loop.  The
// band pass over both tetrahedron meshes, the result files asked for, and
// at run level scf the Fermi level with the velocity sums.  What the pass
// leaves (bands, files, integration meshes) stays for the loop's later
// steps.

#include "bands/task_output.h"
#include "control/band_files.h"
#include "runcontrol/run_state.h"
#include "tbbands/band_velocities.h"

#include <memory>

namespace devuzu6 {

struct FtbBandState {
    std::unique_ptr<TbModel> model;
    std::unique_ptr<TbBandPass> pass;
    TbIntegration integration;
    bool integration_ready = false;
    bands::WriterStructure structure;
    double efermi = 0.0;
};

// Where the model comes from: by default the HOPFILE reader the set-up
// step ReadHOP ran.
HoppingSource hopfile_model(const OlderBandRun& d);

void FTB_BNDRUN(zivazo::RunState& run, OlderBandRun& d, FtbBandState& state, const HoppingSource& source);

// The optics task of the FtbOpt step on the band task's bands, when the
// run asks for OPTFILE: its own Fermi level, the sums and the file.
void FTB_OPTRUN_STEP(OlderBandRun& d, FtbBandState& state);

// The susceptibility task when RUNMODE asks for chi.
void FTB_CHIRUN_STEP(OlderBandRun& d, FtbBandState& state);

}  // namespace devuzu6
