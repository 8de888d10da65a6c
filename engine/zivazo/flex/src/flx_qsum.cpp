/*
 * Runs one q-point through all classes and irreducible k-points, with FLX_FLXINT and then
 * FLX_SIGMAQ at each frequency; pairs that are turned down are skipped.
 */
#include "flex/flx_qsum.h"

#include "engine/run_stop.h"

namespace flex {

void sum_q_point(const FlexQSum& s, susceptibility::ChiArrays& chi, FlexArrays& flex) {
    if (s.interaction == nullptr || s.sigma == nullptr || !s.pairs || !s.element || !s.weights || !s.vectors)
        engine::stop_in("FLX_FTBFLX", {"The q-point sum is missing one of its steps."});
    // Done once, ahead of the loops, since clearing inside them would drop the earlier pairs.
    flex.FLX_CLEARQ(s.iq);
    const int nomgchi = flex.dims().nomgchi;
    for (int k = 1; k <= s.nclass; ++k) {
        s.weights(k);
        const int g0 = s.element(k);
        for (int j = 1; j <= s.nkirr; ++j) {
            if (!s.pairs(k, j)) continue;
            s.vectors(j, k);
            for (int n = 0; n <= nomgchi; ++n) {
                FLX_FLXINT(j, g0, s.iq, n, *s.interaction, chi);
                FLX_SIGMAQ(j, n, *s.sigma, chi, flex);
            }
        }
    }
}

}  // namespace flex
