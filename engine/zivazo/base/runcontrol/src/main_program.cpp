#include "runcontrol/main_program.h"

#include "engine/run_stop.h"
#include "runcontrol/abort_file.h"
#include "runcontrol/control_file.h"
#include "runcontrol/mode_choice.h"
#include "runcontrol/run_lock.h"
#include "runcontrol/step_gate.h"

#include <string>

namespace zivazo {

ModeDrivers available_mode_drivers() {
    ModeDrivers drivers;
    for (int code = 1; code <= 9; ++code) {
        drivers[static_cast<std::size_t>(code)] = [code](RunState&) {
            engine::TERMINATE("internal error: ZIVAZO_MAIN: no driver is bound for run mode " +
                              std::string(mode_name(code)) + " (code " + std::to_string(code) + ").");
        };
    }
    return drivers;
}

void ZIVAZO_MAIN(RunState& run, const ModeDrivers& drivers) {
    INIT_FILE_GROUPS(run.files);
    VEKINP(run);
    // Before the abort poll: a refused run must not take the abort file of
    // the run that holds the case.
    LOCK_CASE(run);
    CHECK_ABORT_NAME(run);
    run.MODE_CODE = choose_run_mode(run.RUNMODE, run.INPINFO, run.files.CODE_LENGTH);
    if (run.MODE_CODE == MODE_NONE) engine::TERMINATE("Input stream not recognized");
    // A run aborted before its driver starts ends here rather than after the
    // driver's first step.
    CHECK_ABORT(run);
    const auto& driver = drivers[static_cast<std::size_t>(run.MODE_CODE)];
    if (driver) driver(run);
}

}  // namespace zivazo
