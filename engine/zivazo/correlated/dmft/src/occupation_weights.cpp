/*
 * Gives the share of occupation and Fermi weight that one frequency slot adds for state e at k,
 * chosen by scheme. Slots 0 to nw draw on the per-frequency sums, and a later slot takes half the
 * static weight corrected by the summed terms. For the RAT and GUZ schemes and for bands outside
 * the window, slot 0 carries the whole half weight and the others return zero, so a sum over slots
 * counts it once.
 */
#include "dmft/occupation_weights.h"

#include "hubfile/hub_state.h"
#include "numlib/helpers.h"

#include <numbers>

namespace dmft {

StateWeights post_pass_weights(const PassContext& c, int e, int k, int iw) {
    const auto& p = c.pass;
    const auto& z = p.z;
    const auto& s = p.sums;
    const auto& hub = c.hub;
    const int scheme = hub.ctrl.scheme, nw = z.nw;
    const double T = hub.mesh.temp;
    // Half the static weights: the Hermitian completion doubles them.
    const StateWeights half{0.5 * s.wocc(e, k), 0.5 * p.doskb(e, k)};
    if (scheme == zivazo::hub::SCHEME_RAT || scheme == zivazo::hub::SCHEME_GUZ)
        return iw == 0 ? half : StateWeights{};
    if (scheme != zivazo::hub::SCHEME_IMA && scheme != zivazo::hub::SCHEME_REA) return {};
    if (iw == 0 && hub.mesh.kqup == 1) return half;
    // States count spin fastest: with nspin = 2, e = 5 and e = 6 both give band 3.
    const int band = (e - 1) / z.nspin + 1;
    if (!z.in_window(band)) return iw == 0 ? half : StateWeights{};
    const auto& mesh = hub.meshes;
    const std::size_t slot = static_cast<std::size_t>(iw);
    if (scheme == zivazo::hub::SCHEME_IMA) {
        if (iw <= nw) return {T * mesh.sfrq[slot] * s.zttr(e, k, iw), T * mesh.sfrq[slot] * p.wgtw2(e, k, iw)};
        return {half.occupation - T * s.zttrs(e, k), half.fermi - T * p.wgt02(e, k)};
    }
    constexpr double kHalfOverPi = 0.5 / std::numbers::pi;
    if (iw <= nw) {
        const double f = numlib::LIB_FERMI(mesh.zfrq[slot].real(), T);
        return {-f * kHalfOverPi * s.zttr(e, k, iw).imag() * mesh.sfrq[slot],
                -kHalfOverPi * p.wgtw2(e, k, iw).imag() * mesh.sfrq[slot]};
    }
    return {half.occupation + kHalfOverPi * s.zttrs(e, k).imag(), half.fermi + kHalfOverPi * p.wgt02(e, k).imag()};
}

}  // namespace dmft
