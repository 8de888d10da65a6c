/*
 * Connects the phonon response sequence to the ground state's band loop: the loop's callables
 * become the steps that come before the response, the input of its last band pass is copied out
 * for later use, and q-points are looked up in the run's list, with a stop naming the calling
 * routine when either is unavailable.
 */
#include "phononmode/response_loop_binding.h"

#include "bandmode/lmto_loop.h"
#include "bandmode/zivazo_mode.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <string>

namespace phononmode {

void bind_ground_state_steps(PhononResponseSteps& s, const bandmode::LmtLoopSteps& loop) {
    s.structure_constants = loop.strmsh;
    s.screening_constants = loop.scrcon;
    // Two loop steps in one, the set-up ahead of the read; `loop` is captured by copy, so the step
    // does not depend on the caller's object.
    s.ground_density = [loop] {
        loop.ldiagavg_setup();
        loop.read_density(1);
    };
    s.full_potential = loop.full_pot;
    s.release_density = loop.release_density;
    s.bands = loop.bands;
    s.dmft = loop.dmft;
    s.full_rho = loop.full_rho;
    s.ren_cor = loop.ren_cor;
}

bandmode::LmtoOpticsInput kept_band_pass(const bandmode::LmtLoopSteps& loop, std::string_view routine) {
    bandmode::LmtoOpticsInput kept;
    loop.with_band_pass([&kept](const bandmode::LmtoOpticsInput& in) { kept = in; });
    // If the callback is never run, `kept` stays default-made and is caught here.
    if (!kept.work || !kept.ef)
        engine::TERMINATE("<" + std::string(routine) + ">:: the ground state's band pass was not kept.");
    return kept;
}

std::array<double, 3> listed_qpoint(const bandmode::BandModeRun& d, int iq, std::string_view routine) {
    const auto n = static_cast<std::size_t>(iq);
    // iq counts from 1, so iq = 1 reads qpnt[0]; it must fit both the stated count and the stored
    // list.
    if (iq < 1 || iq > d.qpoints.nqpnt || n > d.qpoints.qpnt.size())
        engine::TERMINATE("<" + std::string(routine) + ">:: q-point" + kernels::format_I(iq, 4) +
                          " is not in the q-point list of the run (" + std::to_string(d.qpoints.nqpnt) +
                          " points; PNTFILE in INPINFO gives them)!");
    const auto& q = d.qpoints.qpnt[n - 1];
    return {q[0], q[1], q[2]};
}

}  // namespace phononmode
