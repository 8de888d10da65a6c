#pragma once
// The older engine's STRFILE, read by the newer structure reader in the
// older dialect: rewritten on every read, the structure system named by the
// capital first letter of rsys, and an ibrz other than 1 taking the zone
// section, or the reciprocal vectors when that section has no lines.

#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "structure/read_str.h"

namespace devuzu6 {

const zivazo::StructureDialect& older_structure_dialect();

// READSTR of the band stream: after READINI, whose natom and lattice
// parameter size and scale the structure.
void READSTR(const zivazo::RunState& run, const zivazo::IniSettings& ini, zivazo::StructureRecord& str);

}  // namespace devuzu6
