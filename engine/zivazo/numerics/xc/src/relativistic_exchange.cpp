#include "xc/relativistic_exchange.h"

#include "radial/mesh.h"
#include "xc_common.h"

#include <cmath>

namespace xc {

RelativisticExchange relativistic_exchange(double n) {
    if (n <= 0.0) return {};
    // ħk_F/(mc) with m = 1/2 and c = 1/sqrt(C2INV) in Rydberg units.
    const double beta = 2.0 * std::cbrt(3.0 * detail::PI * detail::PI * n) * std::sqrt(radial::C2INV);
    const double b2 = beta * beta;
    if (beta < 0.02) {
        // The closed forms lose digits to cancellation here; their series
        // are exact to rounding below 0.02.
        return {1.0 + b2 * (-2.0 / 3.0 + b2 * (2.0 / 5.0 - b2 * 48.0 / 175.0)),
                1.0 + b2 * (-1.0 + b2 * (4.0 / 5.0 - b2 * 24.0 / 35.0))};
    }
    const double eta = std::sqrt(1.0 + b2);
    const double t = (beta * eta - std::asinh(beta)) / b2;
    return {1.0 - 1.5 * t * t, -0.5 + 1.5 * std::asinh(beta) / (beta * eta)};
}

}  // namespace xc
