#pragma once
// The qmc run mode: a correlated shell in a semicircular bath solved by the
// Hirsch-Fye QMC solver run of QMCFILE's method.

#include "runcontrol/run_state.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qmc_fits {

// One control line of a solver mode, folded and squeezed; each code of
// `kinds` is cut once (found[i] tells whether kinds[i] was there).  Anything
// left besides "+" and blanks stops the run with the four report lines
// under "Terminated in <routine>:".  `what` is "INPINFO" or "RUNMODE".
std::vector<bool> check_control_line(std::string& line, std::string_view what,
                                     std::initializer_list<std::string_view> kinds, std::string_view routine);

// QMC_CTRLINF: INPINFO and RUNMODE folded and squeezed; INPINFO may name
// only the kind qmc, RUNMODE only out, qms and grf, joined by "+".  Returns
// whether INPINFO names qmc.
bool QMC_CTRLINF(zivazo::RunState& run);

// The mode driver: set-up (control lines, QMCFILE, files of the mode), the
// solver run of the method's family, and the closing heading "<QMC> stopped".
void QMC_DRIVER(zivazo::RunState& run);

}  // namespace qmc_fits
