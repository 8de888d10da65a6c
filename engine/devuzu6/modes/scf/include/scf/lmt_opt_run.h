#pragma once
// LMT_OPTRUN: the optics task of the older engine's LMTO loop (its LmtOpt
// step), when the run asks for OPTFILE.  On the bands and the coefficients
// of every band that this iteration's band pass left, the momentum pass of
// the valence panel gives each irreducible point's dipole matrix DIPK of
// the LMTO basis (the one-centre and the envelope parts); OPT_DIPBND takes
// it to the band basis, and the sums, the group average and OPTFILE are
// those of the tight-binding loop's task.

#include "bandmode/lmto_loop.h"
#include "control/band_files.h"
#include "runcontrol/run_state.h"

namespace devuzu6 {

void LMT_OPTRUN(zivazo::RunState& run, OlderBandRun& d, const bandmode::LmtLoopSteps& newer);

}  // namespace devuzu6
