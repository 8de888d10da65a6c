/*
 * Forwards to detail::local_exchange, so public and inlined exchange agree exactly.
 */
#include "xc_common.h"

namespace xc {

LocalExchange XC_LDAX(double n) { return detail::local_exchange(n); }

}  // namespace xc
