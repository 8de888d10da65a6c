#pragma once
// The LmtTop step of the LMTO loop: the topology task (LMT_TOPFLD, then
// LMT_TOPLNK) on the band pass of the iteration.  The states of a link's two
// ends are the pass's coefficients of every band at the task's k-points;
// their overlap is the matrix of the plane wave exp(i q r) of the link
// vector q between the head and tail functions of the spheres, which fill
// the cell in the atomic-sphere method.  (At q = 0 these are the norms of
// the states in the spheres: for copper 1.002 for the lowest band and up to
// 1.012 for the d bands, against 1 in the overlap the band pass normalises
// them with; a link takes only the phase of their determinant.)  With the
// plane-wave method the interstitial part of the overlaps is added
// (LinkInterstitial), and the matrix at q = 0 is the states' overlap.

#include "bandmode/zivazo_mode.h"

namespace potpar {
class RecordFile;
}

namespace bandmode {

class BandPassWork;

struct LmtoTopologyInput {
    BandPassWork* pass = nullptr;             // the iteration's band pass
    potpar::RecordFile* all_bands = nullptr;  // its coefficients of every band
    double ef = 0.0;                          // the chemical potential it found
};

// What the loop does after the step: go on, end a bands-only run, or end the
// run (the trims scheme).
enum class TopologyStepEnd { none, ran, stop };

TopologyStepEnd lmto_topology_step(zivazo::RunState& run, BandModeRun& data, const LmtoTopologyInput& in);

}  // namespace bandmode
