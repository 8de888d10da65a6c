#include "corner_ranking.h"
#include "segment_polynomials.h"
#include "tetrahedra/occupation_weights.h"

#include <cmath>

namespace tetrahedra {

// W(i) = VOL * int g_i(eps) [f((eps - EF)/T) - theta(EF - eps)] d eps with
// g_i the linear-tetrahedron DOS weight of corner i.  With the occupation
// polynomial w_i(t) of a segment (eps = EF + T t, so g_i = w_i'(t) / T):
//   int_a^b g_i [f - theta] d eps = sum_m m c_m [M_m(b) - M_m(a)],
// and, after one integration by parts (the step's own derivative cancels
// against the jump of M0 at the level),
//   d/dEF = (1/T) ( -[w_i'(t) M0]_a^b + sum_m m (m-1) c_m [M_(m-1)(b) - M_(m-1)(a)] ).
CornerWeights TTR_CORNWGT(const Corner4& e, double ef, double t, const CornerMoments& mom, double vol) {
    const detail::Ranked r = detail::rank_descending(e);
    const auto& es = r.es;
    CornerWeights out;
    if (std::fabs(es[3] - es[2]) <= 1e-5 && std::fabs(es[2] - es[1]) <= 1e-5 && std::fabs(es[1] - es[0]) <= 1e-5) {
        // One energy in effect: a single step smeared.  The change is taken
        // from the step weights themselves, so that a level on the energy,
        // or inside the narrow window where the step is resolved, adds up
        // to the smeared step too (the step puts such a level above or
        // inside the tetrahedron, not below it).
        const double x = (es[0] - ef) / t;
        const double ex = std::exp(-std::fabs(x));
        const double p = ex / ((1.0 + ex) * (1.0 + ex));
        const double f = x <= 0.0 ? 1.0 / (1.0 + ex) : ex / (1.0 + ex);
        const CornerWeights step = TTR_INTSEL(e, ef, vol, 'T', 'W');
        for (int c = 0; c < 4; ++c) {
            out.w[c] = vol * f / 4.0 - step.w[c];
            out.dw[c] = vol * p / (4.0 * t) - step.dw[c];
        }
        out.n = vol * f - step.n;
        out.dos = vol * p / t - step.dos;
        return out;
    }
    // Ascending order: energies, their corners and moment vectors.
    const std::array<double, 4> up{es[3], es[2], es[1], es[0]};
    const std::array<int, 4> corner{r.corner[3], r.corner[2], r.corner[1], r.corner[0]};
    for (int seg = 0; seg < 3; ++seg) {
        if (up[seg + 1] - up[seg] <= 1e-5) continue;
        const auto poly = detail::occupation_polynomials(up, seg, ef, t);
        const double ta = (up[seg] - ef) / t, tb = (up[seg + 1] - ef) / t;
        const auto& ma = mom[corner[seg]];
        const auto& mb = mom[corner[seg + 1]];
        for (int s = 0; s < 4; ++s) {
            const auto& c = poly[s];
            double w = 0.0, dw = 0.0;
            for (int k = 1; k <= 4; ++k) w += k * c[k] * (mb[k] - ma[k]);
            dw -= detail::derivative(c, tb) * mb[0] - detail::derivative(c, ta) * ma[0];
            for (int k = 2; k <= 4; ++k) dw += k * (k - 1) * c[k] * (mb[k - 1] - ma[k - 1]);
            out.w[corner[s]] += vol * w;
            out.dw[corner[s]] += vol * dw / t;
        }
    }
    for (int c = 0; c < 4; ++c) {
        out.n += out.w[c];
        out.dos += out.dw[c];
    }
    return out;
}

}  // namespace tetrahedra
