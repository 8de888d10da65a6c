/*
 * Sets up the run, then lets the input's method choose the LMTO or tight-binding pass, which is
 * driven through step callbacks.
 */
#include "flexmode/flex_driver.h"

#include "bandmode/flex_pass.h"
#include "engine/run_stop.h"
#include "flexmode/chi_setup.h"
#include "flexmode/flex_pass_steps.h"

#include <memory>

namespace flexmode {

void FLEX_DRIVER(zivazo::RunState& run) {
    auto f = std::make_unique<FlexRun>();
    CHI_SETUP(run, *f);
    switch (f->d.ini.method) {
        case 1:
        case 2: {
            // The callbacks capture run, f and state by reference, so all three must outlive the
            // pass call.
            auto state = std::make_unique<FlexPassState>();
            bandmode::FLX_LMTSCF(run, f->task.TASK_CODE, lmt_pass_steps(run, *f, *state));
        }
        case 4: {
            if (!f->d.hop.read) engine::TERMINATE("The tight-binding method needs the hopping file: add hop to INPINFO.");
            auto state = std::make_unique<FlexPassState>();
            bandmode::FLX_FTBSCF(run, f->task.TASK_CODE, ftb_pass_steps(run, *f, *state));
        }
        // Any other method, such as 3, returns with only the set-up done.
        default:
            return;
    }
}

}  // namespace flexmode
