// devuzu6: the older engine program.  The command line is six '|'-separated
// fields (several process arguments are joined with one blank first); the
// run's log is standard output, flushed line by line.

#include "control/older_files.h"
#include "control/streams.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <string>

int main(int argc, char** argv) {
    const std::string line = zivazo::join_arguments(argc, argv);
    auto fields = zivazo::parse_command_line(line);
    if (!fields) {
        zivazo::show_error_box(zivazo::WRONG_COMMAND_LINE);
        return zivazo::REFUSED_STATUS;
    }

    zivazo::RunState run;
    if (auto refusal = zivazo::prepare_run(*fields, run)) {
        zivazo::show_error_box(*refusal);
        return zivazo::REFUSED_STATUS;
    }
    devuzu6::OlderTables tables;
    devuzu6::ENGINE_DEFAULTS(run, tables);
    kernels::set_kernel_output(engine::output());

    return zivazo::run_to_orderly_stop(run, [&run, &tables] {
        devuzu6::RUN_STREAMS(run, tables, devuzu6::available_stream_steps());
    });
}
