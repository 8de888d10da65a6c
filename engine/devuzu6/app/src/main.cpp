// devuzu6: the older engine program.  The command line is six '|'-separated
// fields (several process arguments are joined with one blank first); the
// run's log is standard output, flushed line by line.

#include "control/older_files.h"
#include "control/streams.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"
#include "scf/band_stream.h"

int main(int argc, char** argv) {
    zivazo::RunState run;
    if (auto refused = zivazo::start_engine_process(argc, argv, run)) return *refused;
    devuzu6::OlderTables tables;
    devuzu6::ENGINE_DEFAULTS(run, tables);

    devuzu6::StreamSteps steps = devuzu6::available_stream_steps();
    steps.band_setup = devuzu6::BAND_SETUP_AND_LOOPS;
    return zivazo::run_to_orderly_stop(run, [&run, &tables, &steps] { devuzu6::RUN_STREAMS(run, tables, steps); });
}
