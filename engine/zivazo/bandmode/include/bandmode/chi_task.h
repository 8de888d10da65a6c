#pragma once
// The chi(q, w) task of the band mode on the bands of a band step: the
// Fermi level, the band window around it, the four result arrays booked
// in the run's memory, and per q-point and frequency the tetrahedron
// weights (CHITET), their k-mesh sums (HIQ_INTHIQ) and their group average
// (HIQ_SUMHIQ); HIQFILE is written at the end (HIQ_WRITEHIQ).

#include "bandmode/optics_run.h"
#include "bandmode/zivazo_mode.h"

namespace tbmodel {
struct FtbRun;
}
namespace bands {
class BandPassArrays;
}

namespace bandmode {

// `routine` names the step in the memory book and in the messages.
// Returns the Fermi level the task found.
double run_chi_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const OpticsBands& b);

// CHI_FTBHIQ: the task on the tight-binding bands; true when it ran.
bool ftb_chi_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb);

// CHI_LMTHIQ: the task on the band pass's LMTO bands; `ef` is the run's
// Fermi level, the start of the search and the level found, which stays in
// force for the iteration.  True when it ran.
bool lmto_chi_step(zivazo::RunState& run, BandModeRun& d, const bands::BandPassArrays* bands, double* ef);

}  // namespace bandmode
