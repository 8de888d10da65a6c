/*
 * Takes a run from its input to one of two streams, band or model. RUN_STREAMS fixes the order of
 * the steps, and the caller passes the stream bodies in as StreamSteps, so the same control path
 * can drive other steps than those of available_stream_steps.
 */
#include "control/streams.h"

#include "control/band_files.h"
#include "model_stream/stream.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "runcontrol/abort_file.h"
#include "runcontrol/control_file.h"
#include "runcontrol/run_lock.h"
#include "runcontrol/step_gate.h"

#include <array>
#include <string>

namespace devuzu6 {

namespace {

constexpr std::array<std::string_view, 8> INPINFO_CODES{"ini", "str", "scs", "hop", "hub", "mdl", "pnt", "enr"};
constexpr std::array<std::string_view, 24> RUNMODE_CODES{
    "con", "ftr", "atm", "grp", "opt", "odf", "chi", "psi", "tmp", "bnd", "frs", "pot",
    "fat", "dos", "grf", "scf", "hub", "hbr", "hpp", "hop", "out", "pnt", "imw", "rew"};

// Works on its own copy of the list, so the caller's text stays as it was whatever CUT_CHAR does
// to its argument; a nonzero found means the code is there.
bool holds(std::string list, std::string_view code) {
    int found = 0;
    kernels::CUT_CHAR(found, list, static_cast<int>(list.size()), code, static_cast<int>(code.size()));
    return found != 0;
}

}  // namespace

const bandmode::ControlCodes& older_control_codes() {
    static const bandmode::ControlCodes codes{INPINFO_CODES, RUNMODE_CODES, false, false, true};
    return codes;
}

// The ini code wins: a list with both ini and mdl gives the band stream, and mdl counts only
// without ini. The code constants start at 1, hence the -1 on each index.
Stream choose_stream(std::string_view INPINFO) {
    const std::string list(INPINFO);
    const bool model = holds(list, FILE_CODES[MDL_CODE - 1]);
    if (holds(list, FILE_CODES[INI_CODE - 1])) return Stream::band;
    return model ? Stream::model : Stream::none;
}

StreamSteps available_stream_steps() {
    return {[](zivazo::RunState& run, OlderTables& tables) {
                OlderBandRun d;
                BAND_INPUT_CHECKS(run, tables, d);
                engine::TERMINATE(BAND_SETUP_MISSING);
            },
            [](zivazo::RunState& run, OlderTables&) { MDL_STREAM(run); }};
}

void BAND_STREAM(zivazo::RunState& run, OlderTables& tables, const StreamSteps& steps) {
    steps.band_setup(run, tables);
}

void RUN_STREAMS(zivazo::RunState& run, OlderTables& tables, const StreamSteps& steps) {
    zivazo::VEKINP(run);
    SET_UNIT_NUMBERS(tables);
    bandmode::BND_CTRLINF(run.INPINFO, run.RUNMODE, older_control_codes());
    // Before the abort poll: a refused run must not take the abort file of
    // the run that holds the case.
    zivazo::LOCK_CASE(run);
    zivazo::CHECK_ABORT_NAME(run);
    // Chosen only once the case is locked, so a run with neither code stops here, before the abort
    // poll and before either stream starts.
    const Stream stream = choose_stream(run.INPINFO);
    if (stream == Stream::none) engine::TERMINATE(NO_STREAM);
    // A run aborted before its stream starts ends here.
    zivazo::CHECK_ABORT(run);
    if (stream == Stream::band)
        BAND_STREAM(run, tables, steps);
    else
        steps.model(run, tables);
}

}  // namespace devuzu6
