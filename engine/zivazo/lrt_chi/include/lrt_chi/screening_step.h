#pragma once
// LRT_SCRPOT: the ScrPot step of a response iteration.  After the kernel
// pass and the core step it forms again the multipole moments and the
// plane-wave Coulomb terms of each pair's output density (the working
// DROFILE and DPSFILE), prints the screened-charge table against the input
// charges the DelPot step's report kept, and prints the change of the
// correlated occupancies.  Screening by the polarizability columns
// ("plzshl" 1 or more) is not built yet: such a run stops.

#include "lrt_chi/delpot.h"
#include "lrt_chi/response_file_set.h"

#include <functional>
#include <string>
#include <vector>

namespace lrt_chi {

struct ScreeningInputs {
    const lrt_scf::ResponseGeometry* geo = nullptr;
    lattice::Vec3 q{};
    int nptb = 1, my_lowest = 2, my_highest = 2;
    std::function<int(int my, int iptb)> activity;
    int mode = 1;          // the start mode MODE (2 after the first iteration)
    int plzshl = 0;        // "plzshl": 0 no screening
    const lrt_scf::GroundCharge* ground = nullptr;  // phonon scheme
    const lrt_scf::VariationStores* stores = nullptr;  // the input charges of the DelPot report
    std::vector<int> gcol;  // the plane wave of each polarizability column
    std::vector<std::string> sort_name;
    std::function<char(int my)> letter;
    DelPotHubbard hubbard;
};

struct ScreeningState {
    ResponsePair work;
    lrt_scf::CoulombState coulomb;
};

void LRT_SCRPOT(const ScreeningInputs& in, ResponseFileSet& files, ScreeningState& state);

}  // namespace lrt_chi
