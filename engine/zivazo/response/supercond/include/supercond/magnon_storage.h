#pragma once
// MAG_STORAGE: the file plan of a magnon run, its scratch names, its output
// unit and the starting mixing bounds of every (component, perturbation)
// pair.

#include "supercond/magnon_control.h"

#include <string>
#include <vector>

namespace zivazo {
struct RunState;
struct IniSettings;
}  // namespace zivazo

namespace supercond {

struct MagnonFiles {
    int psi_switch = 1, psk_switch = 1;
    bool open_band_window = true;
    int HUBFLAG = 0, CONFLAG = 0, WGTFLAG = 0, EEIFLAG = 0, PLZFLAG = 0, PLSFLAG = 0;
    int DSVFLAG = 0, DPVFLAG = 0, DROFLAG = 0, DPSFLAG = 0, OUTFLAG = 0;
    std::string hub, con, wgt, eei, out;
    std::vector<std::string> plz, pls;             // shells 1..plzmax
    std::vector<std::string> dsv, dpv, dro, dps;   // by lrt.iter.at(i, k); empty for inactive pairs
    std::vector<std::string> scratch;              // family 1, units 1..99
};

// May turn a restart (MODE 2) into a fresh start.  A restart (MODE 2) or
// eeimat run (5) reads the DROFILE header of every computed pair that has
// one: its counts must match the run, its residuals are kept, and in a
// restart a converged pair gets Niter 0 and every pair its stored mixing
// bounds; one line per pair reports the accuracy reached.
void MAG_STORAGE(zivazo::RunState& run, MagnonControl& c, zivazo::IniSettings& ini, LinearResponseSettings& lrt,
                 MagnonFiles& f);

}  // namespace supercond
