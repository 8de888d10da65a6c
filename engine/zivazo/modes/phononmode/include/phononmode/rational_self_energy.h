#pragma once
// The phonon and magnon runs under rat-dmft: the response takes the correlated shells
// through their static self-energy Sigma(0) - Vdc (HUBPAR).  The band pass
// of the run (the Bands step's, whose states and Fermi level the response
// works on) and the response's own panel records both carry it, so the
// states the response perturbs are the eigenstates of the Hamiltonian whose
// records the response differentiates.  The band loop then runs as a
// static pass: no DMFT step, its Fermi level that of those bands.

#include "bandmode/zivazo_mode.h"

#include <string_view>

namespace phononmode {

// Nothing unless HUBFILE names rat-dmft.  Binds HUBPAR into the band
// mode's panel records and makes the band loop a static one.  The storage
// check has refused spin-orbit orbitals (INIFILE norbs = 2) by then.
// `routine` names the set-up in its note, `response` the run's response
// ("phonon", "magnon").
void bind_rational_self_energy(bandmode::BandModeRun& d, std::string_view routine = "PHN_SETUP",
                               std::string_view response = "phonon");

}  // namespace phononmode
