#include "xc_common.h"

namespace xc {

LocalExchange XC_LDAX(double n) {
    if (n <= detail::TINY) return {};
    const double rs = detail::wigner_seitz_radius(n);
    // 2πα and πα with α = (4/(9π))^(1/3).
    return {-3.0 / (3.2739276020914367 * rs), -2.0 / (1.6369638010457184 * rs)};
}

}  // namespace xc
