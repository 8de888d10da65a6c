#pragma once
// LRT_SCRPOT: the ScrPot step of a response iteration.  After the kernel
// pass and the core step it screens each pair's output density (the
// working DROFILE and DPSFILE) by the polarizability set when the run has
// one (polarizability_screening.h: the output plus the members' responses
// weighted by the screened residual of the column charges), forms again the
// multipole moments and the plane-wave Coulomb terms of the density, prints
// the screened-charge table against the input charges the DelPot step's
// report kept, and prints the change of the correlated occupancies.  The
// coefficients of a pair are kept with its input density, in the DROFILE's
// record set.  Polarizability shells ("plzshl" 1 or more) without a
// screening to apply stop the run.

#include "lrt_loop/delpot.h"
#include "lrt_loop/polarizability_screening.h"
#include "lrt_loop/response_file_set.h"

#include <functional>
#include <map>
#include <utility>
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
    // The screening by the polarizability set (null: the run screens
    // nothing, which with "plzshl" 1 or more stops it).
    const PolarizabilityScreening* screening = nullptr;
    std::vector<std::string> sort_name;
    std::function<char(int my)> letter;
    DelPotHubbard hubbard;
};

struct ScreeningState {
    ResponsePair work, member;
    lrt_scf::CoulombState coulomb;
    // The screening coefficients w(i) of each pair, of its last iteration.
    std::map<std::pair<int, int>, std::vector<cplx>> coefficients;
};

void LRT_SCRPOT(const ScreeningInputs& in, ResponseFileSet& files, ScreeningState& state);

}  // namespace lrt_chi
