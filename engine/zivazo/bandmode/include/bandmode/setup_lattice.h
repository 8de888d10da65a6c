#pragma once
// The lattice steps of the band-mode set-up: the pseudo-Hankel cut-offs and
// the Teilor sphere of the plane-wave method, the atom clusters, and the
// k-meshes with their tetrahedra.

#include "bandmode/zivazo_mode.h"

namespace bandmode {

void make_hankel_cutoffs(zivazo::RunState& run, BandModeRun& d);  // MAKEHAN
void make_teilor_sphere(zivazo::RunState& run, BandModeRun& d);   // MAKETEI
void make_clusters(zivazo::RunState& run, BandModeRun& d);        // MAKEENV
void make_kmesh(zivazo::RunState& run, BandModeRun& d);           // MAKETTR
void read_qpoints(zivazo::RunState& run, BandModeRun& d);         // READPNT

}  // namespace bandmode
