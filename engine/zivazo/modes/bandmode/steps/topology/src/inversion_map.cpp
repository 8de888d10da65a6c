/*
 * Looks through the group's operations for the one whose rotation is minus the unit matrix, then
 * records each atom's image and shift under it; without such an operation both lists stay empty.
 */
#include "bandmode/inversion_map.h"

#include <cmath>

namespace bandmode {

InversionMap find_inversion(const BandModeRun& d) {
    const auto& grp = d.group.group;
    InversionMap m;
    for (int g = 1; g <= grp.NGRP && g <= d.kmesh_ops.count(); ++g) {
        const auto& u = d.kmesh_ops.rotl1[static_cast<std::size_t>(g - 1)];
        bool inversion = true;
        // Diagonal elements must be -1, the others 0.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                inversion = inversion && std::abs(u[static_cast<std::size_t>(i + 3 * j)] + (i == j ? 1.0 : 0.0)) <= 1e-10;
        if (!inversion) continue;
        for (int a = 1; a <= grp.natom; ++a) {
            m.image.push_back(grp.ipatom(a, g));
            m.shift.push_back(grp.rdc(a, g));
        }
        break;
    }
    return m;
}

}  // namespace bandmode
