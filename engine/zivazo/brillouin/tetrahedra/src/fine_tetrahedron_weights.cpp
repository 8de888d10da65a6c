/*
 * Gives one tetrahedron's occupation weights by a route fixed at construction: Gaussian smearing,
 * or the linear kernel plus a thermal term when the temperature is nonzero. The constructor
 * tabulates the Fermi moments once per state and mesh point, and the call operator looks up four
 * of them. The table holds for the ef, temperature and energies it was built with.
 */
#include "tetrahedra/fine_tetrahedron_weights.h"

#include "tetrahedra/fermi_moments.h"

namespace tetrahedra {

FineTetrahedronWeights::FineTetrahedronWeights(const BandPassSettings& settings, double ef, double vol,
                                               const BandTable& energies, int nstate, int npoints)
    : tetra_(settings.bzint == 0 || settings.bzint == 1), smeared_(tetra_ && settings.temp != 0.0), ef_(ef),
      temp_(settings.temp), gausbr_(settings.gausbr), vol_(vol), nstate_(nstate) {
    if (!smeared_) return;
    moments_.resize(static_cast<std::size_t>(nstate) * static_cast<std::size_t>(npoints));
    // States and points count from 1, state fastest: with nstate 5, state 2 at point 3 goes to 1 +
    // 5 * 2 = 11.
    for (int p = 1; p <= npoints; ++p)
        for (int st = 1; st <= nstate; ++st)
            moments_[static_cast<std::size_t>((st - 1) + nstate * (p - 1))] =
                fermi_moments((energies(st, p) - ef) / temp_, 40, 0.0);
}

CornerWeights FineTetrahedronWeights::operator()(int state, const Corner4& en, const std::array<int, 4>& p) const {
    if (!tetra_) return TTR_GAUSWGT(en, ef_, gausbr_, vol_);
    // Above the level and off it at every corner the linear kernel gives
    // exact (positive) zeros, so it is not called.
    CornerWeights cw = wholly_empty_at(en, ef_) ? CornerWeights{} : level_weights(en, ef_, vol_, 'B');
    // This also runs when the linear kernel was skipped; the thermal term is then added to zeros.
    if (smeared_) {
        const CornerMoments mom{moments(state, p[0]), moments(state, p[1]), moments(state, p[2]), moments(state, p[3])};
        const CornerWeights t = TTR_CORNWGT(en, ef_, temp_, mom, vol_);
        for (int m = 0; m < 4; ++m) {
            cw.w[m] += t.w[m];
            cw.dw[m] += t.dw[m];
        }
        cw.n += t.n;
        cw.dos += t.dos;
    }
    return cw;
}

}  // namespace tetrahedra
