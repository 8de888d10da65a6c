#pragma once
// The tight-binding band step (FTB_FTBANDS) with what it needs from the
// run's set-up: the model of HOPFILE, the character layout, the writers of
// the hopping and fat files and the scratch names of its records.  The band
// mode's tight-binding loop and the flex mode's tight-binding pass both run
// their "FTBands" step through it.  The step writes the fat-band,
// density-of-states and Fermi-surface files of the model's bands, and the
// eigenvector files psi and psk: each holds one record a point of the band
// list, for every band of the model and each spin the eigenvector's
// components on the model's states (both spin parts with spin-orbit
// coupling), as 16-byte complex numbers, with the phase exp(i p) of point p.

#include "bandmode/zivazo_mode.h"
#include "bands/task_output.h"
#include "settings/hop_output.h"
#include "tbmodel/ftb_run.h"
#include "tbmodel/ftbands.h"

#include <string>
#include <vector>

namespace bandmode {

// Built in place after the Vecgen step (the model's geometry takes the
// clusters it made); the step's callbacks refer to its own members, so it
// is neither copied nor moved.  The construction registers the records'
// scratch files for the orderly stop and prints nothing.
struct FtbBandStep {
    FtbBandStep(zivazo::RunState& run, BandModeRun& d);
    FtbBandStep(const FtbBandStep&) = delete;
    FtbBandStep& operator=(const FtbBandStep&) = delete;

    // FTB_FTBANDS on the model; then the eigenvector records of the band
    // list go to the files psi and psk that RUNMODE names.
    void run();

    const bands::WriterStructure structure;
    tbmodel::FtbRun ftb;
    zivazo::WriorbContext wc;
    tbmodel::FtbSteps steps;

private:
    // BND_WRIFAT, BND_WRIDOS and BND_WRIFRS at the chemical potential `ef`.
    void write_tasks(double ef);
    bands::WriterKPoints writer_kpoints() const;
    // The paths of psi and psk where RUNMODE asks for them.
    std::vector<std::string> eigenvector_files() const;

    const BandModeRun& d_;
};

}  // namespace bandmode
