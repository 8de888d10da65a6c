// VUR_TOSPAR: the interstitial band sums of the post pass of the LMTO loop's
// DMFT step.  The states and weights are those of the one-centre sums; their
// heads in the bare representation are expanded in plane waves by the band
// pass's own interstitial sums.

#include "dmft/sphere_sums.h"

#include "bands/plane_wave_sums.h"
#include "dmft/occupation_weights.h"
#include "state_coefficients.h"

#include <cmath>

namespace dmft {

void VUR_TOSPAR(PassContext& c, const SphereSumInputs& in, int k, int iw) {
    c.poll();
    if (!in.plane_waves || !in.plane_wave_sums || in.plane_waves->nplw == -1) return;
    const auto& z = c.pass.z;
    std::vector<int> states;
    bands::WeightedStates ws;
    for (int s = 1; s <= z.nspin; ++s)
        for (int i = 1; i <= z.nt(); ++i) {
            const int t = (i - 1) * z.nspin + s;
            const cplx w = post_pass_weights(c, t, k, iw).occupation;
            if (std::abs(w) <= 1e-14) continue;
            states.push_back(t);
            ws.spin.push_back(s);
            ws.weight.push_back(w);
        }
    if (states.empty()) return;
    StateCoefficients sc = pole_coefficients(c, in, std::move(states), true);
    ws.heads = [&sc](std::size_t q, int atom, int ikap, int sigma, bool left) -> const cplx* {
        return sc.head(left ? sc.head_l : sc.head_r, atom, ikap, sigma, static_cast<int>(q));
    };
    bands::BND_TOSINT_STATES(k, *in.arrays, *in.plane_waves, *in.plane_wave_sums, ws);
}

void add_state_plane_waves(int k, const SphereSumInputs& in, int nspin, StateCoefficients& screened) {
    if (!in.plane_waves || !in.plane_wave_sums || in.plane_waves->nplw == -1) return;
    bands::WeightedStates ws;
    std::vector<int> kept;
    for (std::size_t q = 0; q < screened.states.size(); ++q) {
        const cplx w = screened.weights[q].occupation;
        if (std::abs(w) <= 1e-14) continue;
        kept.push_back(static_cast<int>(q));
        ws.spin.push_back((screened.states[q] - 1) % nspin + 1);
        ws.weight.push_back(w);
    }
    if (kept.empty()) return;
    ws.heads = [&screened, &kept](std::size_t q, int atom, int ikap, int sigma, bool left) -> const cplx* {
        return screened.head(left ? screened.head_l : screened.head_r, atom, ikap, sigma, kept[q]);
    };
    bands::BND_TOSINT_STATES(k, *in.arrays, *in.plane_waves, *in.plane_wave_sums, ws);
}

}  // namespace dmft
