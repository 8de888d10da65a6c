/*
 * Combines phi and phidot into a head and a tail function for each l and radius, and hands each
 * result to the caller's put.
 */
#include "radial/head_tail.h"

namespace radial {

void HEAD_TAIL(const RadialColumns& c, int lmax, int nrad, const std::function<HeadTailCoefficients(int l)>& coefficients,
               const std::function<void(int l, int i, const HeadTailValue& value)>& put) {
    // Both derivative columns must be given, otherwise dhead and dtail are not set.
    const bool derivatives = !c.dphi.empty() && !c.dphidot.empty();
    for (int l = 0; l <= lmax; ++l) {
        // Asked for once per l, before its radii.
        const HeadTailCoefficients k = coefficients(l);
        for (int i = 0; i <= nrad; ++i) {
            const std::size_t r = static_cast<std::size_t>(i) + c.stride * static_cast<std::size_t>(l);
            HeadTailValue v;
            v.head = k.head_phi * c.phi[r] + k.head_dot * c.phidot[r];
            v.tail = k.tail_phi * c.phi[r] + k.tail_dot * c.phidot[r];
            if (derivatives) {
                v.dhead = k.head_phi * c.dphi[r] + k.head_dot * c.dphidot[r];
                v.dtail = k.tail_phi * c.dphi[r] + k.tail_dot * c.dphidot[r];
            }
            put(l, i, v);
        }
    }
}

}  // namespace radial
