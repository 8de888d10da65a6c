// TESTINP: cross-checks of the settings before any calculation starts.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"

#include <cmath>

namespace zivazo {

// Runs the consistency checks in turn and ends the run at the first contradiction, but it also
// changes ini: vanishing charges become a tiny positive number, and the filled-band count of the
// main panel may be raised. Code that runs afterwards therefore sees the corrected values, not
// those that were read.
void TESTINP(IniSettings& ini) {
    auto stop = [](std::initializer_list<std::string_view> lines) { engine::stop_in("TESTINP", lines); };
    if (ini.frcpul > 0 && ini.lmto > 1)
        stop({"Force calculations are not avaiable for", "the screened LMTO representation (key LMTO>1)"});
    if (ini.frcpul > 0 && ini.method == 1)
        stop({"Force calculations are not avaiable for", "the ASA calculations (key IASA=1)"});
    if (ini.ovrmat != 0 && ini.ovrmat != 1) stop({"Overlap matrix control key NOVR should be 0 or 1"});
    if (ini.lift < 3 && ini.frcpul > 0)
        stop({"Force calculations cannot be performed in the", "mode when self-consistency is turned off."});

    for (auto& sort : ini.sorts) {
        if (sort.znuc > 21.0 && sort.lrtv == 0)
            engine::warning_from("TESTINP",
                                 {"No scalar relativism is switched on " + sort.tag + "; Recommended when Z > 21"});
        // A zero charge, or a rounding remainder below 1e-12 of either sign, becomes exactly
        // 1e-12, so neither charge is zero after this loop.
        if (std::fabs(sort.znuc) < 1e-12) sort.znuc = 1e-12;
        if (std::fabs(sort.zcor) < 1e-12) sort.zcor = 1e-12;
    }

    PanelOrbitals& o = ini.orbitals;
    for (std::size_t p = 0; p < o.nbmax.size() && p < o.nbdim.size(); ++p)
        if (o.nbmax[p] > o.nbdim[p]) stop({"Input # of filled bands is larger than", "the total # of bands."});

    // Each band holds two electrons, so nbmax[0] = 3 holds 6 and FILL = 8 triggers the correction.
    // Only the first panel is tested.
    if (!o.nbmax.empty() && ini.fill > 2.0 * o.nbmax[0]) {
        engine::warning_from("TESTINP", {"Input # of filled bands is too small.", "Standard correction will be made."});
        // The corrected window must still lie within the panel's bands.
        if (ini.fill > 2.0 * o.nbdim[0])
            stop({"The # of electrons FILL =" + fmt_real(ini.fill) + " does not fit into",
                  "the " + std::to_string(o.nbdim[0]) + " bands of the main valence panel."});
        // With FILL = 8 this gives trunc(4 + 2) = 6 bands, or 5 if the panel has only 5. The cap
        // cannot leave too few, because the stop above has ensured FILL <= 2 * nbdim[0].
        o.nbmax[0] = std::min(static_cast<int>(std::trunc(ini.fill / 2.0 + 2.0)), o.nbdim[0]);
    }
}

}  // namespace zivazo
