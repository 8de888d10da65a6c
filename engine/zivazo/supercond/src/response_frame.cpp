/*
 * Ends a response run early, with a message naming the file or key concerned, when its ground
 * state cannot serve the linear response. One check looks at the method settings, the other at the
 * stored density.
 */
#include "supercond/response_frame.h"

#include "engine/run_stop.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "supercond/control_codes.h"
#include "supercond/file_plan.h"

#include <string>

namespace supercond {

namespace {

constexpr int kMethodAsa = 1, kMethodPlw = 2, kOverlapAsas = 1;

}  // namespace

// ASA is refused whatever the overlap setting, while PLW is refused only together with ovrmat =
// asas. Other combinations return silently. It reads ini.method and ini.ovrmat, so READINI must
// have filled them.
void check_response_frame(const zivazo::RunState& run, const zivazo::IniSettings& ini) {
    const std::string ini_file = "INIFILE " + zivazo::without_blanks(zivazo::file_name(run.project, "ini"));
    if (ini.method == kMethodAsa)
        engine::stop_in("STORAGE", {ini_file + ", key fulpot = ASA:",
                                    "the linear response on atomic spheres is not available in this build.",
                                    "Make the ground state and the response with fulpot = PLW."});
    if (ini.method == kMethodPlw && ini.ovrmat == kOverlapAsas)
        engine::stop_in("STORAGE", {ini_file + ", key ovrmat = asas with fulpot = PLW:",
                                    "the response's first-order overlap is made for ovrmat = auto only;",
                                    "the linear response with ovrmat = asas is not available in this build.",
                                    "Set ovrmat = auto (or leave the key out) for the ground state and the response."});
}

// Two conditions are tested in turn: INPINFO has to name scs, and the file has to exist. A run
// that does not name the code stops before the disk is consulted, so the message points to the
// control string first.
void require_stored_density(const zivazo::RunState& run) {
    const std::string name = zivazo::without_blanks(zivazo::file_name(run.project, "scs"));
    if (!names_code(run.INPINFO, "scs"))
        engine::stop_in("STORAGE", {"SCSFILE " + name + " is not named in INPINFO \"" + zivazo::trimmed(run.INPINFO) + "\":",
                                    "a response run starts from the stored self-consistent density."});
    if (!file_exists(name))
        engine::stop_in("STORAGE", {"SCSFILE " + name, "should exist for this mode: a response run starts from the stored",
                                    "self-consistent density (copy the converged SCFFILE to it)."});
}

}  // namespace supercond
