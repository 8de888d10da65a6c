// zivazo with the polarizability of every PolarZ step made a second time by
// the general response pass (bandmode/tests/general_pass_polarizability),
// for the test of the step's own band sums (polarizability_run_test.cpp).
// The phonon mode runs as in the engine program; each PolarZ step appends
// to the file "polarizability_check" of the working folder one line per
// member: for the radial part of the spheres, their local matrices and the
// interstitial part, the largest difference between the step's column and
// the general pass's, then the largest value of the general pass's column.

#include "general_pass_polarizability.h"

#include "bandmode/test_hooks.h"
#include "kmesh/qpoint_tables.h"
#include "phonon_ptb/polarizability_step.h"
#include "phononmode/phonon_driver.h"
#include "runcontrol/main_program.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <algorithm>
#include <fstream>

namespace {

void compare(const bandmode::PolarizabilityBindingInput& in, std::span<const bandmode::PolarizabilityColumn> own) {
    bandmode::GeneralPassPolarizability general(in);
    phonon_ptb::PolarizabilityStepInput step;
    step.q = in.q->q;
    step.nplz = in.set->nplz;
    step.nstarq = in.q->NSTAR;
    step.nkp = in.q->nkp;
    step.kqsel = in.q->KSTAR;
    int lplz = 1, plzstat = 1;
    phonon_ptb::PLZ_POLARZ(step, lplz, plzstat, general);
    std::ofstream f("polarizability_check", std::ios::app);
    f.precision(6);
    const auto& other = general.symmetrised();
    for (std::size_t k = 0; k < own.size() && k < other.size(); ++k) {
        const std::vector<std::complex<double>>* a[3] = {&own[k].radial, &own[k].local, &own[k].plane};
        const std::vector<std::complex<double>>* b[3] = {&other[k].radial, &other[k].local, &other[k].plane};
        for (int part = 0; part < 3; ++part) {
            double worst = a[part]->size() == b[part]->size() ? 0.0 : 1e300, largest = 0.0;
            for (std::size_t n = 0; n < std::min(a[part]->size(), b[part]->size()); ++n) {
                worst = std::max(worst, std::abs((*a[part])[n] - (*b[part])[n]));
                largest = std::max(largest, std::abs((*b[part])[n]));
            }
            f << (part ? " " : "") << std::scientific << worst << ' ' << largest;
        }
        f << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    zivazo::RunState run;
    if (auto refused = zivazo::start_engine_process(argc, argv, run)) return *refused;
    bandmode::test_hooks().polarizability = compare;
    return zivazo::run_to_orderly_stop(run, [&run] {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_PHONONS] = phononmode::PHONON_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
    });
}
