#pragma once
// The settings the older engine's closing report summarises, as its INIFILE
// and STRFILE readers keep them, and their hand-over to the shared report
// (PRINT_HEADING of run control).

#include "runcontrol/run_state.h"

#include <string>
#include <vector>

namespace devuzu6 {

struct SummarySort {
    double smt = 0.0;  // sphere radius
    int lmaxt = 0;
    int lmaxb = 0;
    int lmaxv = 0;
    std::string tag;   // 10 characters
    int lrtv = 0;      // 0 non-relativistic, otherwise scalar-relativistic
};

struct SummarySettings {
    double par = 0.0;       // working lattice parameter
    double b_over_a = 1.0;
    double c_over_a = 1.0;
    std::vector<SummarySort> sorts;
    int lda = 0;            // exchange-correlation code 0..6
    int gga = 0;            // 1 Perdew 91, 2 Perdew 96
    int norbs = 1;          // 2: spin-orbit coupling
    int nspin = 1;
    int lift = 3;           // 1: structure only, the report stops after its status line
};

// Fills the run's report data and run level from the older settings: a sort
// is relativistic for any lrtv but 0, spin-orbit coupling is norbs 2.
void set_summary(zivazo::RunState& run, const SummarySettings& settings);

}  // namespace devuzu6
