#pragma once
// The energy mesh of the density-of-states task.

#include <string_view>
#include <vector>

namespace bandmode {

inline constexpr int MESHDOS_LINEAR = 0;
inline constexpr int MESHDOS_LOG = 1;

// Points 0..n of the mesh (n + 2 slots; the last is left 0 for the writers),
// none when n is below 0.  Linear: equal steps from emin to emax (one point
// emin when n is 0).  Logarithmic: dense at emin, the first 80 % of the
// intervals spanning about the effective bandwidth wbnd and the rest
// reaching emax; it needs emax > emin, 0 < wbnd < emax - emin and n >= 1,
// and stops the run naming `file` otherwise.
std::vector<double> dos_energy_mesh(int n, int meshdos, double emin, double emax, double wbnd,
                                    std::string_view file = "DOSFILE");

}  // namespace bandmode
