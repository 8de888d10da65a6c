#include "optics/optics_driver.h"

#include "engine/k_point_threads.h"
#include "engine/size_check.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace optics {

void optics_loop(OpticsRun& r) {
    OpticsTask& t = *r.task;
    // The pair weights hold every occupied-empty pair at every frequency:
    // the frequency count of the task file sizes them.
    engine::require_memory("OPT_ALLOCATE", r.file.path, "nomgopt", std::to_string(t.nomg), allocation_bytes(t));
    OPT_ALLOCATE(t, 'A');
    OPT_CLRSUM(t);
    // The pair weights of a batch of points are weighed side by side, each
    // point into its own copy of the weights, as many copies as threads
    // while they take at most half the free memory; the velocities and the
    // sums then go point by point in k-point order.
    const double copy_bytes = PairWeights::bytes(t.nspin, t.nbnd, t.itbot, t.ittop, t.nomg);
    const int fit = copy_bytes > 0.0 ? static_cast<int>(std::min(0.5 * engine::available_memory() / copy_bytes, 1e6)) : 1 << 20;
    const int batch = std::max(1, std::min({engine::k_point_threads(), fit, t.nkpt}));
    std::vector<PairWeights> slots(static_cast<std::size_t>(batch > 1 ? batch : 0), t.pairwgt);
    const engine::MemoryCharge slots_booked(r.memory, engine::MemoryBook::megabytes(copy_bytes * static_cast<double>(slots.size())),
                                            "OPT_OPTTET");
    for (int first = 1; first <= t.nkpt; first += batch) {
        const int count = std::min(batch, t.nkpt - first + 1);
        if (batch > 1)
            engine::parallel_points(count, batch, [&](int i, int) {
                r.mesh->weights(t, first + i, slots[static_cast<std::size_t>(i)]);
            });
        for (int ik = first; ik < first + count; ++ik) {
            r.velocities(ik);
            if (batch > 1) std::swap(t.pairwgt, slots[static_cast<std::size_t>(ik - first)]);
            else r.mesh->weights(t, ik);
            OPT_ADDKPT(t, ik, r.energies(ik), r.dos_weights(ik));
        }
    }
    OPT_ENDSUM(t, r.group);
    OPT_SETOPT(t, r.file);
    OPT_ALLOCATE(t, 'D');
}

}  // namespace optics
