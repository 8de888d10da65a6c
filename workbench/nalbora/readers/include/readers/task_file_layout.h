// Which engine wrote a fat-band or density-of-states file.  Both engines
// write the same heads, but their records differ:
// - the newer engine's FATFILE gives each k-point's energies spin by spin
//   (band fastest) and a projection record for every spin pair, its DOSFILE
//   -i pi times the partial densities of states, for every spin pair;
// - the older engine's FATFILE gives the energies spin fastest and one
//   record per spinor component (the spin-diagonal blocks), its DOSFILE the
//   partial densities of states themselves, one matrix per spin channel.
// The newer engine's band-pass and DMFT-pass files always hold the control
// lines "K-grid =" and "FatData="; the older engine's hold neither, and
// neither does the newer engine's DOSFILE of a cluster shell, whose records
// are those of the older DOSFILE (its spectral matrices per spin).
#pragma once

#include "readers/result_file.h"

namespace nalbora::readers {

// True when the file has a control block without either newer line.
// Leaves the file rewound.
bool older_engine_file(ResultFile& file);

}  // namespace nalbora::readers
