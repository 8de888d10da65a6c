#pragma once
// CTRLINF: the floquet mode's check of its two control strings.

#include <span>
#include <string>
#include <string_view>

namespace zivazo {

// INPINFO becomes lower case without blanks and may name only ini, str,
// scs, hop, hub, flo, pnt and grp; RUNMODE (blank-free, lower case) only
// frs, fat, dos and out; each at most once, joined by "+" or nothing.
// Both are 130-character texts afterwards.  Anything else ends the run.
void CTRLINF(std::string& INPINFO, std::string& RUNMODE);

// The check under it, shared by the modes whose control string may name only
// a list of codes: `text` becomes 130 characters, lower case, without
// blanks; a code not in `codes`, a code twice or an empty text prints the
// four lines under "Terminated in <CTRLINF>:" naming `name` and ends the run.
void check_control_string(std::string& text, std::string_view name, std::span<const std::string_view> codes);

}  // namespace zivazo
