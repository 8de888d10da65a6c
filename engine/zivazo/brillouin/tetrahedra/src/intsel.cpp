/*
 * Computes corner weights, their derivatives with respect to the level, and the sums of both for
 * one tetrahedron. The linear route ranks the corners, separates coinciding energies, reads value
 * and slope off the segment's polynomial and puts them back in the caller's corner order. A
 * wrapper treats levels that touch a corner energy, where the slope can jump, and a separate
 * kernel does Gaussian smearing.
 */
#include "corner_ranking.h"
#include "segment_polynomials.h"
#include "tetrahedra/occupation_weights.h"

#include "engine/run_stop.h"

#include <cmath>

namespace tetrahedra {

CornerWeights TTR_INTSEL(const Corner4& e, double ef, double vol, char scheme, char what) {
    detail::Ranked r = detail::rank_descending(e);
    auto& es = r.es;
    // Coinciding energies are pulled apart by shifts that shrink down the
    // ranks, so the order stays descending and no formula divides by zero.
    const bool d12 = std::fabs(es[0] - es[1]) < 1e-7;
    const bool d23 = std::fabs(es[1] - es[2]) < 1e-7;
    const bool d34 = std::fabs(es[2] - es[3]) < 1e-7;
    // The three tests above read the unshifted energies. Four corners at 0 become 1e-7, 5e-8,
    // 3.3e-8 and 0, still descending.
    if (d12) es[0] += 1e-7;
    if (d23) es[1] += 5e-8;
    if (d34) es[2] += 1e-7 / 3.0;
    for (int k = 0; k < 4; ++k)
        if (std::fabs(es[k] - ef) < 1e-8) es[k] += 1e-8 / (k + 1);

    CornerWeights out;
    const std::array<double, 4> up{es[3], es[2], es[1], es[0]};  // e1 <= e2 <= e3 <= e4
    const double x = ef;
    if (x <= up[0]) {
        // nothing occupied
    } else if (x > up[3]) {
        out.w.fill(vol / 4.0);
        out.n = vol;
    } else {
        // The upper end belongs to the segment, so the one chosen has up[s] < x <= up[s + 1] and
        // its width cannot vanish.
        const int segment = x <= up[1] ? 0 : (x <= up[2] ? 1 : 2);
        const auto poly = detail::occupation_slopes(up, segment, x, 1.0);
        // Polynomials come in ascending order but ranks descend, hence corner[3 - s].
        for (int s = 0; s < 4; ++s) {
            const int c = r.corner[3 - s];
            out.w[c] = vol * poly[s][0];
            out.dw[c] = vol * poly[s][1];
        }
        for (int c = 0; c < 4; ++c) {
            out.n += out.w[c];
            out.dos += out.dw[c];
        }
    }
    // The factors sum - 4 es[k] add up to zero, so weight moves between corners and out.n stays
    // valid. Energies 1, 2, 3, 4 with dos 1 give +0.15, +0.05, -0.05, -0.15.
    if (scheme == 'B' && out.dos != 0.0) {
        const double sum = es[0] + es[1] + es[2] + es[3];
        for (int k = 0; k < 4; ++k) out.w[r.corner[k]] += 0.025 * out.dos * (sum - 4.0 * es[k]);
    }
    if (what == 'I') engine::TERMINATE("INTEGRALS NOT AVAIABLE");
    return out;
}

CornerWeights level_weights(const Corner4& e, double ef, double vol, char scheme) {
    if (!touches_level(e, ef)) return TTR_INTSEL(e, ef, vol, scheme, 'W');
    // The count is continuous through a corner energy: taken at the level.
    // Its derivative may jump there: the mean of the two sides.
    CornerWeights out = TTR_INTSEL(e, ef, vol, 'T', 'W');
    // Scheme 'T' in all three calls keeps the 'B' correction out of them; it is applied once
    // below, with the averaged dos.
    const CornerWeights below = TTR_INTSEL(e, ef - 2.0 * kLevelTouch, vol, 'T', 'W');
    const CornerWeights above = TTR_INTSEL(e, ef + 2.0 * kLevelTouch, vol, 'T', 'W');
    out.dos = 0.0;
    for (int k = 0; k < 4; ++k) {
        out.dw[k] = 0.5 * (below.dw[k] + above.dw[k]);
        out.dos += out.dw[k];
    }
    if (scheme == 'B' && out.dos != 0.0) {
        const double sum = e[0] + e[1] + e[2] + e[3];
        for (int k = 0; k < 4; ++k) out.w[k] += 0.025 * out.dos * (sum - 4.0 * e[k]);
    }
    return out;
}

CornerWeights TTR_GAUSWGT(const Corner4& e, double ef, double sigma, double vol) {
    CornerWeights out;
    for (int i = 0; i < 4; ++i) {
        const double x = (e[i] - ef) / sigma;
        // Runs from vol / 4 far below the level through vol / 8 at it to 0 far above; dw is its
        // derivative in ef, so sigma must not be zero.
        out.w[i] = vol / 8.0 * (1.0 - std::erf(x));
        out.dw[i] = vol * 0.14104739588693907 * std::exp(-x * x) / sigma;
        out.n += out.w[i];
        out.dos += out.dw[i];
    }
    return out;
}

}  // namespace tetrahedra
