#pragma once
// BND_CTRLINF: the band mode's check of its two control strings.  INPINFO
// names the input files of the run, RUNMODE the files it produces; each is
// either one keyword, which stands for a fixed list of file codes, or the
// codes themselves joined by "+".

#include <span>
#include <string>
#include <string_view>

namespace bandmode {

// The codes each string may hold (cut out once each, in this order) and the
// engine's own rules around them.  The defaults are this engine's.
struct ControlCodes {
    std::span<const std::string_view> inpinfo;
    std::span<const std::string_view> runmode;
    // "fat" together with a task on the tetrahedron mesh is refused here;
    // an engine that refuses it with its file rules turns this off.
    bool refuse_fat_combinations = true;
    // The INPINFO report names its keywords under a heading line.
    bool inpinfo_keyword_heading = true;
    // The refusals show the translated list (the older engine), not what
    // is left of it once the known codes are cut out.
    bool report_translation = false;
};

// This engine's code lists.
const ControlCodes& zivazo_control_codes();

// Normalises INPINFO (lower case, no blanks) and RUNMODE, expands a keyword
// at the start of either into its codes, and leaves both as 130-character
// "+"-joined code lists.  A string holding anything but known codes, "+" and
// blanks, a code given twice, or a RUNMODE that combines "fat" with "dos",
// "bnd", "psi", "pot" or "scf", is refused with the help text and the run
// ends.  INPINFO is refused before RUNMODE is looked at.
void BND_CTRLINF(std::string& INPINFO, std::string& RUNMODE,
                 const ControlCodes& codes = zivazo_control_codes());

}  // namespace bandmode
