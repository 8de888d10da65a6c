/*
 * Connects the band mode's loop to the phonon response: it hands over the ground-state steps, can
 * add a check of the stored occupations to the density step, and fetches the band pass and the
 * q-point the response works with. The check wraps whatever full_rho step is already set, so the
 * steps have to be bound before it is added; binding afterwards would drop it.
 */
#include "phononmode/response_loop_binding.h"

#include "bandmode/lmto_loop.h"
#include "bandmode/zivazo_mode.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "hubfile/read_hub.h"
#include "potpar/hubbard_terms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace phononmode {

void bind_ground_state_steps(PhononResponseSteps& s, const bandmode::LmtLoopSteps& loop) {
    s.structure_constants = loop.strmsh;
    s.screening_constants = loop.scrcon;
    // The lambda holds its own copy of the loop steps. The averaging set-up runs before the
    // density is read.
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

void require_ground_state_occupations(PhononResponseSteps& s, bandmode::BandModeRun& d, std::string_view routine) {
    const int scheme = d.hub.ctrl.scheme;
    // Other schemes leave full_rho as it was bound, without a comparison.
    if (scheme != 1 && scheme != 2) return;
    // A ground state converged to the response's density tolerance leaves
    // its occupations steady to far below this; a HUBFILE of the input
    // (no section dhub, or that of another density) misses by the whole
    // occupation.
    constexpr double kTolerance = 1e-3;
    s.full_rho = [full_rho = s.full_rho, &d, name = std::string(routine), scheme] {
        // Taken by value before the step runs, because full_rho puts its new occupations into the
        // same DHUB slot; a reference would compare the new matrices with themselves.
        const zivazo::hub::LocalSet read = d.hub.mats.local[zivazo::hub::DHUB];
        full_rho();
        const zivazo::hub::LocalSet& made = d.hub.mats.local[zivazo::hub::DHUB];
        // The band sums fill every shell; HUBFILE holds the correlated ones.
        const potpar::HubbardInput shells = potpar::hubbard_input_from(d.hub, d.ini.natom);
        // Matrices of different shape cannot be compared element by element. The infinite start
        // value skips the loop and leads straight to the stop.
        double worst = made.nlm() == read.nlm() && made.data().size() == read.data().size() ? 0.0 : HUGE_VAL;
        for (int a = 0; a < d.ini.natom && worst < HUGE_VAL; ++a)
            for (std::size_t l = 0; l < shells.shell_correlated[static_cast<std::size_t>(a)].size(); ++l) {
                if (!shells.shell_correlated[static_cast<std::size_t>(a)][l]) continue;
                // Shells lie one after another as square blocks of (2l+1)^2 elements, and first is
                // the sum of the blocks below: for l = 2 it is 2*3*5/3 = 10 = 1 + 9, so the d
                // shell takes elements 10 to 34.
                const int L = static_cast<int>(l), first = L * (2 * L - 1) * (2 * L + 1) / 3;
                for (int o = 1; o <= d.ini.norbs; ++o)
                    for (int sp = 1; sp <= d.ini.nspin; ++sp)
                        for (int e = first; e < first + (2 * L + 1) * (2 * L + 1) && e < made.nlm(); ++e)
                            worst = std::max(worst, std::abs(made(e, a + 1, sp, o) - read(e, a + 1, sp, o)));
            }
        if (worst <= kTolerance) return;
        char size[32];
        std::snprintf(size, sizeof size, "%.4f", worst);
        const std::string file = d.files.path("hub");
        engine::stop_in(name, {"HUBFILE " + file + ", key scheme = " + zivazo::hub::scheme_word(scheme) +
                                   ": its occupation matrices (section dhub) are not those of the stored density;",
                               "the bands of that density give occupations that differ by up to " + std::string(size) + ".",
                               "Make the ground state with RUNMODE con+scf+hbr and take its result copy (HBRFILE) as HUBFILE."});
    };
}

bandmode::LmtoOpticsInput kept_band_pass(const bandmode::LmtLoopSteps& loop, std::string_view routine) {
    bandmode::LmtoOpticsInput kept;
    loop.with_band_pass([&kept](const bandmode::LmtoOpticsInput& in) { kept = in; });
    // Both the work and the Fermi level must have arrived through the callback; a pass that
    // delivered neither or just one stops the run here.
    if (!kept.work || !kept.ef)
        engine::TERMINATE("<" + std::string(routine) + ">:: the ground state's band pass was not kept.");
    return kept;
}

std::array<double, 3> listed_qpoint(const bandmode::BandModeRun& d, int iq, std::string_view routine) {
    const auto n = static_cast<std::size_t>(iq);
    // iq counts from one. The test rejects 0 and negative numbers before n - 1 is used as an
    // index, where they would wrap around, and it checks the stored list as well as the declared
    // count.
    if (iq < 1 || iq > d.qpoints.nqpnt || n > d.qpoints.qpnt.size())
        engine::TERMINATE("<" + std::string(routine) + ">:: q-point" + kernels::format_I(iq, 4) +
                          " is not in the q-point list of the run (" + std::to_string(d.qpoints.nqpnt) +
                          " points; PNTFILE in INPINFO gives them)!");
    const auto& q = d.qpoints.qpnt[n - 1];
    return {q[0], q[1], q[2]};
}

}  // namespace phononmode
