#pragma once
// BND_CTRLINF: the band mode's check of its two control strings.  INPINFO
// names the input files of the run, RUNMODE the files it produces; each is
// either one keyword, which stands for a fixed list of file codes, or the
// codes themselves joined by "+".

#include <string>

namespace bandmode {

// Normalises INPINFO (lower case, no blanks) and RUNMODE, expands a keyword
// at the start of either into its codes, and leaves both as 130-character
// "+"-joined code lists.  A string holding anything but known codes, "+" and
// blanks, a code given twice, or a RUNMODE that combines "fat" with "dos",
// "bnd", "psi", "pot" or "scf", is refused with the help text and the run
// ends.  INPINFO is refused before RUNMODE is looked at.
void BND_CTRLINF(std::string& INPINFO, std::string& RUNMODE);

}  // namespace bandmode
