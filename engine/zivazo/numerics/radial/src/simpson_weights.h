#pragma once
// The Simpson weights in x of the sphere integrals: 1, 4, 2, 4, ..., 4, 1 over
// points 0..n.  The meshes have an even n; an odd one would leave a point
// without weight, so it stops the run.

#include "engine/run_stop.h"

#include <string>
#include <string_view>

namespace radial::detail {

inline void require_even_mesh(std::string_view routine, int n) {
    if (n < 2 || n % 2 != 0)
        engine::stop_in(routine, {"The radial mesh has " + std::to_string(n) +
                                  " intervals; an even number of at least 2 is needed."});
}

inline double simpson_weight(int i, int n) {
    if (i == 0 || i == n) return 1.0;
    return i % 2 ? 4.0 : 2.0;
}

}  // namespace radial::detail
