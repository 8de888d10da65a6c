/*
 * Sums weighted band energies over states and k-points, and turns the band, Hubbard and DMFT terms
 * of one iteration into a total that is printed and tested against the total before it.
 */
#include "bandmode/ftb_energy.h"

#include "bandmode/energy_terms.h"
#include "engine/run_stop.h"
#include "runcontrol/step_gate.h"

#include <cmath>

namespace bandmode {

double FTB_BANDENER(int nspin, int norbs, int npoints, int nstates, const std::function<double(int j, int k)>& weight,
                    const std::function<double(int j, int k)>& energy) {
    double e[2] = {0.0, 0.0};
    for (int k = 1; k <= npoints; ++k)
        for (int j = 1; j <= nstates; ++j) e[(j - 1) % nspin] += weight(j, k) * energy(j, k);
    if (norbs == 2) e[0] = e[1] = 0.5 * (e[0] + e[1]);
    // With nspin 1 the index nspin - 1 is 0 again, so e[0] = 3 gives 0.5 * (3 + 3) = 3.
    return nspin / 2.0 * (e[0] + e[nspin - 1]);
}

bool TightBindingEnergy::FTB_ENERGY(zivazo::RunState& run, double band, double hubbard, double dmft) {
    zivazo::CHECK_ABORT(run);
    const double total = band + hubbard + dmft;
    if (!std::isfinite(total)) engine::stop_in("FTB_ENERGY", {"Step Energy: the total energy is not a finite number."});
    const auto lines = tight_binding_energy_block(band, hubbard, dmft);
    for (const auto& line : lines) zivazo::print_line(run, line);
    if (run.outfile.is_open()) engine::write_line(lines[lines.size() - 2]);
    // Tested before previous_ takes the new total, otherwise the difference would be zero.
    const bool converged = std::abs(total - previous_) <= epstot_;
    previous_ = total;
    return converged;
}

}  // namespace bandmode
