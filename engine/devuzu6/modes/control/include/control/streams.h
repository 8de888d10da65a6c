#pragma once
// The older engine's main program: the control lines, their translation
// into file codes, and the choice between the band stream and the
// model-DMFT stream by the input files INPINFO names.

#include "bandmode/control_strings.h"
#include "control/older_files.h"
#include "runcontrol/run_state.h"

#include <functional>
#include <string_view>

namespace devuzu6 {

inline constexpr std::string_view BAND_SETUP_MISSING =
    "The band-stream set-up steps are not available in this build.";
inline constexpr std::string_view NO_STREAM = "Input stream not recognized";

// The codes INPINFO and RUNMODE may hold in this engine.  A fat-band task
// beside a tetrahedron task passes here and is refused by the file rules.
const bandmode::ControlCodes& older_control_codes();

enum class Stream { none, band, model };

// The band stream when INPINFO holds "ini" (with or without "mdl"), the
// model stream when it holds "mdl" without "ini"; a plain substring test.
Stream choose_stream(std::string_view INPINFO);

using StreamStep = std::function<void(zivazo::RunState&, OlderTables&)>;

// The steps a stream hands over to: the band stream's set-up (readers, file
// rules, input checks and set-up steps) and the model-DMFT stream.
struct StreamSteps {
    StreamStep band_setup;
    StreamStep model;
};

// The steps of this build: the band stream's set-up ends the run as not
// available; the model stream runs MDL_STREAM.
StreamSteps available_stream_steps();

// BAND_STREAM: the set-up, then the loop its method code chooses.
void BAND_STREAM(zivazo::RunState& run, OlderTables& tables, const StreamSteps& steps);

// RUN_STREAMS: control file and its lines (VEKINP), the unit numbers, the
// translation of INPINFO and RUNMODE, the case lock and the abort checks,
// then the stream.  Ends through TERMINATE in every ordinary run; returns
// only when a stream returns.
void RUN_STREAMS(zivazo::RunState& run, OlderTables& tables, const StreamSteps& steps);

}  // namespace devuzu6
