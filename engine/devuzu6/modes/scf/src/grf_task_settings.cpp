/*
 * Fills the Green-function task's settings from the run and wraps the self-energy on the real axis
 * as atom-by-atom slices. real_axis_sigma hands out a function that cuts each slice with
 * local_set_slice when it is called.
 */
#include "scf/grf_task_settings.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <algorithm>

namespace devuzu6 {

GrfSettings grf_task_settings(const OlderBandRun& d, double efermi, const char* routine) {
    GrfSettings g;
    for (const auto& sort : d.ini.sorts) g.sort_name.push_back(sort.name);
    g.nsort = static_cast<int>(d.ini.sorts.size());
    g.efermi = efermi;
    const auto& mesh = d.task.green.mesh;
    g.nenrgrf = std::max(mesh.n, 0);
    // Energies are numbered 0 to nenrgrf, so n = 100 needs 101 of them.
    if (mesh.omega.empty() || static_cast<int>(mesh.omega.size()) <= g.nenrgrf)
        engine::stop_in(routine, {"The energy mesh of the Green-function task is not set: GRFFILE's control section",
                                  "gives no energies."});
    g.emin = mesh.omega.front();
    g.emax = mesh.omega[static_cast<std::size_t>(g.nenrgrf)];
    g.ndiv = d.kmesh.NDIV;
    g.ndiw = d.kmesh.NDIW;
    return g;
}

impurity::AtomSlice local_set_slice(const PassSettings& p, const hub::LocalSet& set, int atom) {
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    // Atoms and sorts count from 1 here, hence both shifts.
    const int lmax = std::max(p.sort_lmaxb[at(p.atom_sort[at(atom - 1)] - 1)], 0);
    impurity::AtomSlice x(harmonics::lblock_length(lmax));
    // The shorter of slice and stored set bounds the copy.
    for (int iso = 1; iso <= p.norbs; ++iso)
        for (int sp = 1; sp <= p.nspin; ++sp)
            for (int e = 0; e < x.nlm() && e < set.n1; ++e) x(e, sp, iso) = set.at(e, atom, sp, iso);
    return x;
}

RealAxisSigma real_axis_sigma(const PassSettings& p, const hub::OlderHubState& hs) {
    RealAxisSigma sigma;
    sigma.x = hs.wmse;
    // The function keeps addresses, so p and hs must outlive sigma.
    const PassSettings* ps = &p;
    const hub::OlderHubState* h = &hs;
    sigma.point = [ps, h](int i, int atom) { return local_set_slice(*ps, h->sgmp_points.at(static_cast<std::size_t>(i)), atom); };
    return sigma;
}

}  // namespace devuzu6
