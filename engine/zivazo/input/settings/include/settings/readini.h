#pragma once
// The INIFILE side of a run's settings: reading (READINI), the cross-checks
// (TESTINP), the listing on the run log (ECHO_INIFILE) and the rewrite of
// computed values (UPDATEINI).  Every fault a user can cause stops the run
// through engine::TERMINATE after its message lines.

#include "settings/ini_settings.h"

#include <string>
#include <string_view>

namespace zivazo {

struct RunState;
struct EngineFileTable;

// READINI: INIFILE is the file "<project>.ini" named by the run's project
// string; its identifier must be among the INPINFO files.  Fills `ini`, sets
// run.trace and run.lift, and rewrites INIFILE in normalised form unless its
// first record holds "overwrite=false" (and the dialect honours the flag).
// `ini.dialect` becomes `dialect`; the listing and UPDATEINI follow it.
void READINI(RunState& run, IniSettings& ini, const IniDialect& dialect = IniDialect{});

// TESTINP: the settings cross-checks; may change znuc, zcor and nbmax of the
// valence panel.  It reads `lift` and the band window from `ini`: in the
// floquet mode the set-up first copies in what STORAGE made of them.
void TESTINP(IniSettings& ini);

// ECHO_INIFILE: the annotated settings listing on the run's print unit (with
// the start banner first when that unit is OUTFILE).
void ECHO_INIFILE(RunState& run, const IniSettings& ini);

// UPDATEINI: items of INIFILE whose value is "?" receive the values the run
// now holds (zval, zsem, zcor, smts, srou, sasa per sort; ndiv, ndic, nfft).
void UPDATEINI(const IniSettings& ini);

// The default LMTO data file of an element: the "lmt." prefix of the file
// table followed by the element symbol of znuc rounded half away from zero.
// A nuclear charge outside the element table, or a name that would not fit
// the engine's 130-character names, stops the run.
std::string default_lmto_file(const EngineFileTable& files, double znuc);

// The element number the default data file is chosen by (halves away from 0).
int nearest_element(double znuc);

}  // namespace zivazo
