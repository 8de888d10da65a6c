#include "flex/chi_ftbchi.h"

#include "engine/run_stop.h"
#include "flex/flex_task.h"

namespace flex {

void CHI_FTBCHI(const FtbchiRun& run) {
    if (run.task_code != TASK_CHI) return;
    if (!run.allocate || !run.prepare_run || !run.prepare || !run.pairs || !run.weights || !run.pair ||
        !run.average || !run.close_weights || !run.write)
        engine::stop_in("CHI_FTBCHI", {"The chi step is missing one of the band pass's services."});
    auto step = [&] {
        run.allocate('A');
        run.prepare_run();
        for (int iq = run.iqmin; iq <= run.iqmax; ++iq) {
            const int nkq = run.prepare(iq);
            // The weights of one frequency live only until its sums are done,
            // so the scratch file never holds more than one frequency.
            for (int n = 0; n <= run.nomgchi; ++n) {
                run.weights(iq, n);
                for (int k = 1; k <= nkq; ++k)
                    for (int j = 1; j <= run.nkirr; ++j)
                        if (run.pairs(k, j)) run.pair(j, k, iq, n);
                run.average(iq, n);
                run.close_weights();
            }
            run.write(iq);
        }
        run.allocate('D');
    };
    if (run.frame)
        run.frame(step);
    else
        step();
}

}  // namespace flex
