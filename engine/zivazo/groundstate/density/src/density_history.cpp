/*
 * Keeps at most depth_ densities, newest first.
 */
#include "density/density_history.h"

namespace density {

void DensityHistory::RHO_HISTORY(const DensityArrays& d) {
    // With depth_ 0, even this one is dropped.
    records_.push_front(d);
    while (records_.size() > depth_) records_.pop_back();
}

}  // namespace density
