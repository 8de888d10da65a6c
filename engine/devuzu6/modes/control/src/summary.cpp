/*
 * Copies the summary settings into the run's heading data and sets the run's lift.
 */
#include "control/summary.h"

namespace devuzu6 {

void set_summary(zivazo::RunState& run, const SummarySettings& s) {
    zivazo::HeadingData& h = run.heading;
    h.lattice_parameter = s.par;
    h.b_over_a = s.b_over_a;
    h.c_over_a = s.c_over_a;
    // Emptied first, so a second call replaces the sorts instead of appending them again.
    h.sorts.clear();
    // Any nonzero lrtv, negative ones included, becomes true.
    for (const SummarySort& sort : s.sorts)
        h.sorts.push_back({sort.smt, {sort.lmaxt, sort.lmaxb, sort.lmaxv}, sort.lrtv != 0, sort.tag});
    h.xc_code = s.lda;
    h.gradient_code = s.gga;
    // The shared report names spin-orbit coupling for relativity code 2.
    h.relativity_code = s.norbs == 2 ? 2 : 1;
    h.spin_code = s.nspin;
    h.exponent_form = true;
    run.lift = s.lift;
}

}  // namespace devuzu6
