#pragma once
// The fifteen set-up steps of the older engine's band stream, MakeATM to
// MakeUPG.  They are the newer engine's set-up routines on the same run
// data; where the older engine differs (the automatic k-mesh divisions and
// the refusal of divisions below 1) the step wraps the newer routine, and
// where the older engine reads its own dialect (PNTFILE) the step is its own.

#include "bandmode/zivazo_mode.h"
#include "hubinput/older_hub_state.h"
#include "tbinput/older_hopfile.h"

namespace devuzu6 {

// The older k-mesh settings: with ndiv(:) all zero the valence and weight
// meshes take the automatic divisions and the semicore mesh is 1 1 1;
// otherwise every division of the three meshes must be at least 1, or the
// run stops naming the INIFILE key.
void older_kmesh_divisions(zivazo::IniSettings& ini, const zivazo::StructureRecord& str);

// What the older dialects' readers leave for the loops: the correlated-
// electron input of HUBFILE and the tight-binding model of HOPFILE (the
// q-points of PNTFILE go into the run's q-point record).
struct OlderInputData {
    hub::OlderHubInputs hub_in;
    hub::OlderHubState hub;
    OlderHopModel hop;
};

// The steps in their fixed order, each with its 8-character name.  The
// readers of ReadHUB and ReadHOP leave their data in `keep` when it is given.
bandmode::SetupSteps older_setup_steps(OlderInputData* keep = nullptr);

}  // namespace devuzu6
