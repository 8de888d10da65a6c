#pragma once
// PHN_STORAGE: the file plan of a phonon run.  Which files are made, which
// are reused after a check, which must exist or must not, the final names
// of the per-q and per-perturbation files, the output unit and the scratch
// names of the run (files an earlier run of the same names left are
// deleted).

#include "phonons/phonon_control.h"

#include <string>
#include <vector>

namespace zivazo {
struct RunState;
struct IniSettings;
}  // namespace zivazo
namespace supercond {
struct LinearResponseSettings;
}

namespace phonons {

struct PhononFiles {
    int psi_switch = 1, psk_switch = 1;  // the band pass writes PSIFILE; PSKFILE unless epimat
    bool open_band_window = true;        // all bands of panel 1 take part (not for epimat)
    int HUBFLAG = 0, CONFLAG = 0, WGTFLAG = 0, PHNFLAG = 0, EPIFLAG = 0, PLZFLAG = 0;
    int DSVFLAG = 0, DPVFLAG = 0, OUTFLAG = 0;
    std::string hub, con, wgt, phn, epi, out;
    std::vector<std::string> plz, pls;            // per polarizability label 1..NPLZMEM
    std::vector<std::string> dsv, dpv, dro, dps;  // per perturbation (PerturbationTable order), computed ones only
    std::vector<std::string> ptblbl;              // m01, z01, p01, m02, ...
    std::vector<std::string> scrname;             // units 1..99
};

// The label of a perturbation ("m", "z" or "p" and the two-digit atom).
std::string perturbation_label(int ipol, int atom);

// Both halves: the file plan and the scratch names, the starting mixing
// bounds, and in a rstart, update or dynmat run the restart check of every
// computed perturbation's stored density (DROFILE): converged ones are
// dropped from the task in a rstart, the stored mixing bounds taken in a
// rstart or update.  May lower MODE from 2 to 1.
void PHN_STORAGE(zivazo::RunState& run, PhononControl& c, zivazo::IniSettings& ini,
                 supercond::LinearResponseSettings& lrt, PerturbationTable& ptbtask, PhononFiles& f);

}  // namespace phonons
