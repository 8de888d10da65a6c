#pragma once
// The model-input steps of the band-mode set-up: HUBFILE (correlated
// states) and HOPFILE (tight-binding hoppings), each read only when the
// storage check marked it as used.

#include "bandmode/zivazo_mode.h"

#include <string>

namespace bandmode {

// The INIFILE values every HUBFILE reader takes from the run, the same for
// both engines' dialects (whose input records name them alike): the counts,
// each atom's sort, each sort's basis cut-off, magnetisation axis and name,
// and the temperature.
template <class HubInputs>
void hub_inputs_from_ini(const zivazo::IniSettings& ini, HubInputs& in) {
    in.natom = ini.natom;
    in.nspin = ini.nspin;
    in.norbs = ini.norbs;
    in.lsd = ini.lsd;
    in.sort_of_atom.clear();
    for (int a = 0; a < ini.natom; ++a) in.sort_of_atom.push_back(ini.sort_of(a));
    in.lmaxb.clear();
    in.axmag.clear();
    in.sort_name.clear();
    for (const auto& s : ini.sorts) {
        in.lmaxb.push_back(s.lmaxb);
        in.axmag.push_back(s.axmag);
        in.sort_name.push_back(s.name);
    }
    in.temp = ini.temp;
}

// The HUBFILE scheme the storage check asks for.  The plain scheme ("lda",
// no correlated states) has its loop steps in this build, and with the
// tight-binding method (4) the DMFT schemes ima, rat and rea: any other
// stops the run naming the scheme.
int band_hub_scheme(const std::string& hubfile, int method);

void read_hub(zivazo::RunState& run, BandModeRun& d);  // HUB_READHUB, HUB_ECHOHUB
void read_hop(zivazo::RunState& run, BandModeRun& d);  // HOP_READHOP

}  // namespace bandmode
