#include "flex/ftb_frame.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace flex {

MuPlan chemical_potential_plan(int hub_scheme, int kfrm, int frequency) {
    MuPlan p;
    p.dmft_velocities = hub_scheme >= 3;
    if (kfrm < 0 || kfrm > 2 || hub_scheme == 6) return p;
    const bool keep = kfrm == 2;
    p.limit = keep ? 1 : 100;
    if (hub_scheme <= 2) {
        // The lattice count to the electrons, whatever the Fermi option.
        p.search = MuSearch::efermi;
        p.tol = 1e-9;
        return p;
    }
    p.tol = 1e-5;
    p.to_fill = kfrm == 1;
    if (hub_scheme == 4) {
        p.search = MuSearch::newtmu;
        p.frequency = frequency;
    } else if (hub_scheme == 3 || hub_scheme == 5) {
        p.search = kfrm == 1 ? MuSearch::newtmu : MuSearch::findmu;
    } else {
        p = MuPlan{};
        p.dmft_velocities = true;
    }
    return p;
}

void run_in_ftb_frame(const FtbFrame& f, const char* routine, double& chem, BandWindow& lattice_window,
                      const std::function<void()>& step) {
    const MuPlan p = chemical_potential_plan(f.hub_scheme, f.kfrm, f.frequency);
    if (!f.joined_window || (p.dmft_velocities ? !f.dmft_velocities : !f.lattice_velocities) ||
        (p.search != MuSearch::none && !f.count))
        engine::stop_in(routine, {"The step is missing one of the band pass's services."});
    if (p.search != MuSearch::none) {
        const double target = p.to_fill ? f.fill : f.electrons;
        auto count = [&](double mu) { return f.count(mu, p.frequency); };
        tetrahedra::FermiSearchResult r;
        if (p.limit == 1) {
            // "Keep": one evaluation at the given level, which leaves the
            // count's weights at it.  The interval search would treat the
            // limit as a count of widenings and could still move the level.
            count(chem);
            r.ef = chem;
        } else if (p.search == MuSearch::efermi)
            r = tetrahedra::TTR_EFERMI(chem, target, p.limit, p.tol, 0.8, count);
        else if (p.search == MuSearch::newtmu)
            r = tetrahedra::TTR_NEWTMU(chem, target, p.limit, p.tol, 0.8, count, engine::output());
        else
            r = tetrahedra::TTR_FINDMU(chem, target, p.limit, p.tol, 0.8, count, engine::output());
        if (!std::isfinite(r.ef))
            engine::stop_in(routine, {"The chemical-potential search gave a value that is not finite."});
        // A search that ran out of steps holds no level.  A bracket closed on
        // a jump of the count is the level of a steep rise and stands, but
        // the interval search of the Matsubara and real-axis counts (ima,
        // rea) reports a closed bracket also when it found none, and their
        // counts have no jump: there it is a search that found no level (the
        // real-axis count, summed on the mesh points alone, falls again at
        // higher levels where the mesh leaves window states out).
        const bool interval = p.search == MuSearch::findmu;
        const bool failed = r.status == tetrahedra::FermiSearchStatus::limit_reached ||
                            (interval && r.status != tetrahedra::FermiSearchStatus::converged);
        if (p.limit > 1 && failed)
            engine::stop_in(routine, {"The chemical-potential search for " + kernels::format_F(target, 14, 7) +
                                      " electrons did not converge in " + std::to_string(r.evaluations) +
                                      " steps: its last level" + kernels::format_F(r.ef, 14, 7) + " Ry holds" +
                                      kernels::format_F(r.tos, 14, 7) + " electrons."});
        chem = r.ef;
    }
    if (p.dmft_velocities)
        f.dmft_velocities(chem);
    else
        f.lattice_velocities(chem);
    const BandWindow saved = lattice_window;
    lattice_window = f.joined_window(chem);
    step();
    lattice_window = saved;
}

}  // namespace flex
