#pragma once
// The structure-constant steps that open every band-mode loop: the lattice
// sums and the Bloch-summed structure constants on the tail-energy mesh
// (CONFILE), then the screening constants and the screened real-space
// constants (FTRFILE) when the representation asks for them.

#include "bandmode/zivazo_mode.h"

namespace bandmode {

// Step Strmsh: VECGEN, STRMSH_TAILCHK, STRMSH.
// The real-space and reciprocal lattice vectors of the Ewald sums (VECGEN):
// the first part of Strmsh and the whole of the tight-binding loops' Vecgen.
void make_lattice_vectors(zivazo::RunState& run, BandModeRun& d);
void make_structure_constants(zivazo::RunState& run, BandModeRun& d);
// Step Scrcon: ALPCON, SCRCON.
void make_screened_constants(zivazo::RunState& run, BandModeRun& d);

}  // namespace bandmode
