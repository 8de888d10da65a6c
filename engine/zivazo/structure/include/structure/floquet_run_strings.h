#pragma once
// CTRLINF: the floquet mode's check of its two control strings.

#include <string>

namespace zivazo {

// INPINFO becomes lower case without blanks and may name only ini, str,
// scs, hop, hub, flo, pnt and grp; RUNMODE (blank-free, lower case) only
// frs, fat, dos and out; each at most once, joined by "+" or nothing.
// Both are 130-character texts afterwards.  Anything else ends the run.
void CTRLINF(std::string& INPINFO, std::string& RUNMODE);

}  // namespace zivazo
