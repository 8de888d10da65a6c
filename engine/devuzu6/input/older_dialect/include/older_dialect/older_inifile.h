#pragma once
// The older engine's INIFILE: the same sections as the newer engine's
// settings file, read by the newer readers in the older dialect.  The ctrl
// section holds fulpot alone (FTB 0, ASA 1, PLW 2, kept as the newer method
// codes), iter has no restart mixings, ffts names the Fermi energy efermi
// and has no Fermi-search keys; the file is rewritten on every read.

#include "settings/readini.h"

namespace devuzu6 {

const zivazo::IniDialect& older_ini_dialect();

// READINI in the older dialect; ECHO_INIFILE and UPDATEINI on the result
// follow the same dialect.
void READINI(zivazo::RunState& run, zivazo::IniSettings& ini);

// The older fulpot code of a newer method code: FTB 0, ASA 1, PLW 2.
int older_fulpot(const zivazo::IniSettings& ini);

}  // namespace devuzu6
