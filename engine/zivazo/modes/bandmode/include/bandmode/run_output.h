#pragma once
// The band library writes on the engine's output; in the band mode's steps
// its lines belong to the run output, which may be the listing file.

#include "engine/run_stop.h"
#include "runcontrol/run_state.h"

#include <ostream>

namespace bandmode {

class RunOutputRedirect {
public:
    explicit RunOutputRedirect(zivazo::RunState& run) : previous_(&engine::output()) {
        engine::set_output(&run.print_unit());
    }
    ~RunOutputRedirect() { engine::set_output(previous_); }
    RunOutputRedirect(const RunOutputRedirect&) = delete;
    RunOutputRedirect& operator=(const RunOutputRedirect&) = delete;

private:
    std::ostream* previous_;
};

}  // namespace bandmode
