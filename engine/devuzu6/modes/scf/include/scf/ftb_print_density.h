#pragma once
// FTB_PRINTDEN: the listing of the density matrix at the irreducible terms
// of the hopping file (one line per hopping line read), each element named
// by its two orbitals and the connecting vector as in HOPFILE, in the
// file's output harmonics.

#include "scf/ftb_density_matrix.h"
#include "tbinput/older_hopfile.h"

#include <iosfwd>

namespace devuzu6 {

void FTB_PRINTDEN(std::ostream& out, const FtbDensity& d, const OlderHopModel& hop, const zivazo::IniSettings& ini,
                  const lattice::ClusterTables& env, double btoa, double ctoa);

}  // namespace devuzu6
