/*
 * Gathers sort names, Fermi level, energy limits and k-mesh divisions from the run data into one
 * GrfSettings.
 */
#include "scf/grf_task_settings.h"

#include "engine/run_stop.h"

#include <algorithm>

namespace devuzu6 {

GrfSettings grf_task_settings(const OlderBandRun& d, double efermi, const char* routine) {
    GrfSettings g;
    for (const auto& sort : d.ini.sorts) g.sort_name.push_back(sort.name);
    g.nsort = static_cast<int>(d.ini.sorts.size());
    g.efermi = efermi;
    const auto& mesh = d.task.green.mesh;
    g.nenrgrf = std::max(mesh.n, 0);
    // The mesh has n + 1 energies, index 0 to n: n = 200 needs 201 values, or reading emax would
    // pass the end.
    if (mesh.omega.empty() || static_cast<int>(mesh.omega.size()) <= g.nenrgrf)
        engine::stop_in(routine, {"The energy mesh of the Green-function task is not set: GRFFILE's control section",
                                  "gives no energies."});
    g.emin = mesh.omega.front();
    g.emax = mesh.omega[static_cast<std::size_t>(g.nenrgrf)];
    g.ndiv = d.kmesh.NDIV;
    g.ndiw = d.kmesh.NDIW;
    return g;
}

}  // namespace devuzu6
