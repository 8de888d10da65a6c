#pragma once
// The exponential radial mesh of every sort inside its muffin-tin sphere,
// r_i = A (exp(i h) - 1), i = 0..NRAD, with the tables every radial integral
// and expansion works on.  Arrays over (point, sort) hold NRADMAX + 1 rows per
// sort; sorts are 0-based here.

#include "settings/ini_settings.h"

#include <cstddef>
#include <span>
#include <vector>

namespace scfsetup {

struct RadialMeshes {
    int nsort = 0;
    int NRADMAX = 0;
    int LMAXTVMX = 0;
    std::vector<int> NRAD;      // last point index per sort (even, 98..998)
    std::vector<double> HRAD;   // step in x = ln(r/A + 1)
    std::vector<double> R, DRDX, WRAD;  // (0:NRADMAX, sort)
    std::vector<double> RPOW;           // (0:NRADMAX, 0:LMAXTVMX, sort)
    std::vector<double> VSPH;           // (0:NRADMAX, sort, spin)

    std::size_t at(int i, int sort) const { return static_cast<std::size_t>(i + (NRADMAX + 1) * sort); }
    double r(int i, int sort) const { return R[at(i, sort)]; }
    double drdx(int i, int sort) const { return DRDX[at(i, sort)]; }
    double wrad(int i, int sort) const { return WRAD[at(i, sort)]; }
    double rpow(int i, int l, int sort) const {
        return RPOW[static_cast<std::size_t>(i + (NRADMAX + 1) * (l + (LMAXTVMX + 1) * sort))];
    }
    double& vsph(int i, int sort, int spin) {
        return VSPH[static_cast<std::size_t>(i + (NRADMAX + 1) * (sort + nsort * spin))];
    }
    double vsph(int i, int sort, int spin) const {
        return VSPH[static_cast<std::size_t>(i + (NRADMAX + 1) * (sort + nsort * spin))];
    }
    // The points 0..NRAD of one sort.
    std::span<const double> radii(int sort) const {
        return {R.data() + at(0, sort), static_cast<std::size_t>(NRAD[static_cast<std::size_t>(sort)] + 1)};
    }
    std::span<const double> weights(int sort) const {
        return {WRAD.data() + at(0, sort), static_cast<std::size_t>(NRAD[static_cast<std::size_t>(sort)] + 1)};
    }
};

// The number of intervals the mesh of a sphere of radius smt (a.u., of the
// uncompressed lattice after the factor c) gets: even, 98..998.
int radial_point_count(double smt, double znuc, double c);

// RADMESH.  smt, sasa: radii per sort (a.u.); ini.par0 is written back as
// par / cbrt(vv0).  A radius that is not positive stops the run naming the
// sort, since the mesh would be undefined.  Writes one line per sort.
RadialMeshes RADMESH(zivazo::IniSettings& ini, std::span<const double> smt, std::span<const double> sasa);

}  // namespace scfsetup
