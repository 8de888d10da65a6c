#pragma once
// The magnon model in the local spin frames: the exchange blocks between
// the atoms' p-like states rotated so that each atom's spin points along z,
// the Weiss field taken off the diagonal and the transverse components
// scaled by the spin length, with the bosonic sign of m.

#include "tbmodel/ftb_run.h"

namespace tbmodel {

// FTB_FTBEXT: acts for the magnon model only.  The frames are made at the
// first k-point of a list and released after its last.
void FTB_FTBEXT(FtbRun& run, int p, int list);

// FTB_WEISSPRT: the Weiss fields at the Gamma point, mode 1 in the global
// and mode 2 in the local system, on the run output.
void FTB_WEISSPRT(FtbRun& run, int mode);

}  // namespace tbmodel
