/*
 * Builds the exponential radial mesh and dr, its derivative divided by h.
 */
#include "radial/mesh.h"

#include <cmath>

namespace radial {

RadialMesh make_radial_mesh(double s, int nrad, double h) {
    RadialMesh m;
    m.nrad = nrad;
    m.h = h;
    m.b = s / (std::exp(nrad * h) - 1.0);
    m.r.resize(static_cast<std::size_t>(nrad) + 1);
    m.dr.resize(m.r.size());
    for (int i = 0; i <= nrad; ++i) {
        // The last radius is s itself, free of rounding.
        m.r[i] = i == nrad ? s : m.b * (std::exp(i * h) - 1.0);
        m.dr[i] = m.r[i] + m.b;
    }
    return m;
}

}  // namespace radial
