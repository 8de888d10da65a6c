#include "optics/optics_driver.h"

#include "engine/size_check.h"

#include <string>

namespace optics {

void optics_loop(OpticsRun& r) {
    OpticsTask& t = *r.task;
    // The pair weights hold every occupied-empty pair at every frequency:
    // the frequency count of the task file sizes them.
    engine::require_memory("OPT_ALLOCATE", r.file.path, "nomgopt", std::to_string(t.nomg), allocation_bytes(t));
    OPT_ALLOCATE(t, 'A');
    OPT_CLRSUM(t);
    for (int ik = 1; ik <= t.nkpt; ++ik) {
        r.velocities(ik);
        r.mesh->weights(t, ik);
        OPT_ADDKPT(t, ik, r.energies(ik), r.dos_weights(ik));
    }
    OPT_ENDSUM(t, r.group);
    OPT_SETOPT(t, r.file);
    OPT_ALLOCATE(t, 'D');
}

}  // namespace optics
