#pragma once
// Resolvent weights of tetrahedra whose corner values nearly coincide, as
// confluent divided differences (internal to the resolvent kernel).

#include "tetrahedra/complex_resolvent.h"

namespace tetrahedra::detail {

// Whether the smallest non-zero gap between the (snapped) corner values is
// below a tenth of their spread, where the closed forms lose digits.
bool close_corner_gaps(const CornerBlockC& es);

// Whether the confluent differences serve at z: every z - e_k in the same
// open half-plane (the logarithm's cut then misses the hull of the corners)
// and none within 1e-6 of zero.
bool confluent_serves(const CornerBlockC& es, cplx z);

// The weights `w` (with `derivative` also their z-derivatives `dw`) of the
// snapped corner values `es` as blocks (the sum first, then corners 2 to 4);
// false where a group's series would converge too slowly.
bool confluent_weights(const CornerBlockC& es, double share, cplx z, bool derivative, CornerBlockC& w, CornerBlockC& dw);

}  // namespace tetrahedra::detail
