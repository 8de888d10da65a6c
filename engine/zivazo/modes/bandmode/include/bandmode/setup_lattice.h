#pragma once
// The lattice steps of the band-mode set-up: the pseudo-Hankel cut-offs and
// the Teilor sphere of the plane-wave method, the atom clusters, and the
// k-meshes with their tetrahedra.

#include "bandmode/zivazo_mode.h"

namespace bandmode {

// Whether the envelope of (l, sort, tail energy k, panel) is a basis orbital
// and so gets a plane-wave expansion in the interstitial: the valence panel's
// from its bas(:) table, a semicore panel's from the orbitals its states put
// there (a semicore panel has no bas(:) of its own).
bool envelope_in_basis(const zivazo::IniSettings& ini, int l, int sort, int k, int panel);

void make_hankel_cutoffs(zivazo::RunState& run, BandModeRun& d);  // MAKEHAN
void make_teilor_sphere(zivazo::RunState& run, BandModeRun& d);   // MAKETEI
void make_clusters(zivazo::RunState& run, BandModeRun& d);        // MAKEENV
void make_kmesh(zivazo::RunState& run, BandModeRun& d);           // MAKETTR
void read_qpoints(zivazo::RunState& run, BandModeRun& d);         // READPNT

}  // namespace bandmode
