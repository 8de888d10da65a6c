#include "optics/optics_driver.h"

namespace optics {

void optics_loop(OpticsRun& r) {
    OpticsTask& t = *r.task;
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
