/*
 * Builds the energy points of a density of states, evenly spaced or crowded towards emin. The
 * linear branch returns before the checks, which guard the logarithm and divisions of the other.
 */
#include "bandmode/dos_mesh.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <cmath>
#include <string>

namespace bandmode {

std::vector<double> dos_energy_mesh(int n, int meshdos, double emin, double emax, double wbnd,
                                    std::string_view file) {
    // Entries 0..n are used and one spare zero follows; n = -1 gives a single zero, anything lower
    // an empty list.
    std::vector<double> edos(n >= -1 ? static_cast<std::size_t>(n) + 2 : 0, 0.0);
    if (n < 0) return edos;
    if (meshdos == MESHDOS_LINEAR) {
        const double step = n == 0 ? 0.0 : (emax - emin) / n;
        for (int i = 0; i <= n; ++i) edos[static_cast<std::size_t>(i)] = emin + i * step;
        return edos;
    }
    const double d = emax - emin;
    if (!(d > 1e-10)) engine::TERMINATE("<GET_GETDOS> :: Set EmaxDOS>EminDOS");
    if (!(wbnd < d)) engine::TERMINATE("<GET_GETDOS> :: Set WbndDOS<EMaxDOS-EMinDOS");
    // The logarithmic mesh divides by the interval count beyond 80 % and
    // takes the logarithm of the bandwidth ratio: both must exist.
    if (n < 1)
        engine::stop_in("GET_GETDOS", {"A logarithmic energy mesh needs at least one interval in <" +
                                           std::string(file) + ">: nEnrDos =" + kernels::list_directed_int(n)});
    if (!(wbnd > 0.0))
        engine::stop_in("GET_GETDOS", {"A logarithmic energy mesh needs a positive WbndDOS in <" +
                                           std::string(file) + ">: WbndDOS =" + kernels::list_directed_real(wbnd)});
    // For n = 10, d = 1 and wbnd = 0.1, m is 8 and alpha ln(10)/2, so point 8 lies about 0.1 above
    // emin: 80 % of the intervals cover wbnd.
    const int m = static_cast<int>(0.8 * n);
    const double alpha = std::log(d / wbnd) / (n - m);
    const double a = d / (std::exp(n * alpha) - 1.0);
    for (int i = 0; i <= n; ++i) edos[static_cast<std::size_t>(i)] = emin + a * (std::exp(i * alpha) - 1.0);
    // Pins both ends exactly, free of rounding.
    edos[0] = emin;
    edos[static_cast<std::size_t>(n)] = emax;
    return edos;
}

}  // namespace bandmode
