/*
 * Repackages the flat mesh and spherical-potential arrays into one record per sort, cutting each
 * to that sort's own number of radial points.
 */
#include "potpar/stage_input_from_setup.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace potpar {

SphericalPotentialInput spherical_input_from(const scfsetup::RadialMeshes& m, int nspin) {
    SphericalPotentialInput in;
    for (int t = 0; t < m.nsort; ++t) {
        const int n = m.NRAD.at(static_cast<std::size_t>(t));
        // At least two intervals are required, and more than NRADMAX would run past the sort's
        // stretch of the arrays.
        if (n < 2 || n > m.NRADMAX)
            engine::stop_in("spherical_input_from", {"Radial mesh of sort " + std::to_string(t + 1) + " has " +
                                                         std::to_string(n) + " intervals, outside 2.." +
                                                         std::to_string(m.NRADMAX) + "."});
        SortSphere sp;
        sp.mesh.nrad = n;
        sp.mesh.h = m.HRAD.at(static_cast<std::size_t>(t));
        // Solves r(n) = b·(exp(n·h) − 1) for b, so the scale agrees with the outermost mesh point.
        sp.mesh.b = m.r(n, t) / (std::exp(n * sp.mesh.h) - 1.0);
        for (int i = 0; i <= n; ++i) {
            sp.mesh.r.push_back(m.r(i, t));
            sp.mesh.dr.push_back(m.drdx(i, t));
        }
        for (int s = 0; s < nspin; ++s) {
            std::vector<double> rv;
            // VSPH runs over radius, then sort, then spin; its stride is NRADMAX + 1 even when n
            // is smaller.
            for (int i = 0; i <= n; ++i)
                rv.push_back(m.VSPH.at(static_cast<std::size_t>(i + (m.NRADMAX + 1) * (t + m.nsort * s))));
            sp.rv.push_back(std::move(rv));
        }
        in.sorts.push_back(std::move(sp));
    }
    return in;
}

}  // namespace potpar
