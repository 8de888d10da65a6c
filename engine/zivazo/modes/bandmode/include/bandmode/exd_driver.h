#pragma once
// The exact-diagonalisation step of the band mode (method imp): the band
// problem is put on the tight-binding basis of the HOPFILE, the impurity
// model of every correlated shell of HUBFILE is solved once, its results go
// back through the HUBFILE updater, and the LMTO basis is restored.  No SCF
// iteration and no band pass run.

#include "bandmode/zivazo_mode.h"

#include <vector>

namespace bandmode {

// What EXD_ALLOCATE keeps from its switch to the tight-binding basis to its
// restore: the orbital tables, the panel count and the tail-energy counts as
// the settings held them.
struct ExdSavedBasis {
    bool saved = false;
    int npanel = 1;
    std::vector<int> nkap;
    zivazo::PanelOrbitals orbitals;
};

// EXD_ALLOCATE.  Code 1 puts panel 1 on the tight-binding basis: one panel,
// one tail energy, the lowest band 1 and every band count of the panel the
// number of tight-binding states; the basis flags of every atom and sort
// (tail energy 1) are the tbas flags, and the orbitals are numbered anew,
// spin, atom, l and m, spin 2 after all of spin 1.  Code 2 puts back what
// code 1 found (the orbital index table as it was, so that the places the
// HUBFILE reader kept for pole states survive); it does nothing before a
// code 1.  Any other code does nothing.
void EXD_ALLOCATE(int code, zivazo::IniSettings& ini, const zivazo::HopModel& hop, ExdSavedBasis& saved);

// EXD_DRIVER: the step itself.  It always ends the run, with "No exact
// diagonalization" when the run level is struc, else with "Exact
// diagonalization finished".
[[noreturn]] void EXD_DRIVER(zivazo::RunState& run, BandModeRun& d);

}  // namespace bandmode
