/*
 * Picks the energy mesh for a density of states by handing the limits and a set of message texts
 * to the shared frequency mesh builder. The zero-interval logarithmic mesh is caught first and
 * ends in a stop that names the input file.
 */
#include "bandmode/dos_mesh.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "taskfiles/frequency_mesh.h"

#include <string>

namespace bandmode {

std::vector<double> dos_energy_mesh(int n, int meshdos, double emin, double emax, double wbnd,
                                    std::string_view file) {
    const taskfiles::MeshMessages msg{"GET_GETDOS", "<GET_GETDOS> :: Set EmaxDOS>EminDOS",
                                      "<GET_GETDOS> :: Set WbndDOS<EMaxDOS-EMinDOS", "WbndDOS", std::string(file),
                                      "energy"};
    if (meshdos == MESHDOS_LOG && n == 0) {
        // The DOS has no one-point logarithmic mesh: it divides by the
        // interval count beyond 80 %.
        const double d = emax - emin;
        // The range is tested before the bandwidth, and the negated comparisons also reject NaN,
        // which a plain d <= 1e-10 would let through.
        if (!(d > 1e-10)) engine::TERMINATE(msg.range);
        if (!(wbnd < d)) engine::TERMINATE(msg.bandwidth);
        engine::stop_in("GET_GETDOS", {"A logarithmic energy mesh needs at least one interval in <" +
                                           std::string(file) + ">: nEnrDos =" + kernels::list_directed_int(n)});
    }
    return taskfiles::task_frequency_mesh(n, meshdos, emin, emax, wbnd, msg);
}

}  // namespace bandmode
