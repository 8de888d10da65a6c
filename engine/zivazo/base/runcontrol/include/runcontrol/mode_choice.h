#pragma once
// The choice of the run mode from the control lines: a run keyword in
// RUNMODE wins by priority; without one, the mode file codes in INPINFO.

#include <string>
#include <string_view>

namespace zivazo {

// Returns MODE_CODE (1 to 9) or -1.  RUNMODE is rewritten as the mode
// parsers read it: blank-free, lower case, with blanks where run keywords
// stood (all keywords present are removed, whichever wins).  INPINFO is
// searched only when RUNMODE holds no keyword, on the first `code_length`
// characters of each file code; it is not changed.
int choose_run_mode(std::string& RUNMODE, std::string_view INPINFO, int code_length = 3);

// "models", "zivazo", ... "floquet" for the codes 1 to 9; "" otherwise.
std::string_view mode_name(int mode_code);

}  // namespace zivazo
