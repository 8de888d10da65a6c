#pragma once
// The parameter stage of one energy panel in the order of the band pass:
// linearisation energies, potential, KKR and band parameters, one-centre
// matrices, overlap parameters, one-centre records, interstitial records,
// LDA+U and spin-orbit terms.  The record files live for the panel.

#include "potpar/band_parameters.h"
#include "potpar/hubbard_terms.h"
#include "potpar/interstitial.h"
#include "potpar/non_muffin_tin.h"
#include "potpar/parameter_stage.h"
#include "potpar/spin_orbit.h"

#include <functional>
#include <memory>
#include <string>

namespace potpar {

struct PanelFiles {
    std::unique_ptr<OneCentreRecords> one_centre;  // the non-muffin-tin records
    std::unique_ptr<RecordFile> interstitial;      // the interstitial records
    BasisPositions basis;
    // The band pass deletes both at the end of the panel.
    void remove() {
        if (one_centre) one_centre->remove();
        if (interstitial) interstitial->remove();
    }
};

struct PanelStageInput {
    const harmonics::GauntTable* gaunt = nullptr;
    const InterstitialInput* interstitial = nullptr;  // may be null: no plane waves
    const HubbardInput* hubbard = nullptr;            // may be null: no correlated shells
    const BandFileSettings* band_files = nullptr;
    BandWindow* window = nullptr;
    BandScratchFiles* band_scratch = nullptr;
    std::string one_centre_path, interstitial_path;   // scratch paths of the two units
    // Called last on the panel's one-centre records (the static self-energy
    // of a DMFT scheme's correlated shells); ipan from 0.  May be empty.
    std::function<void(const StageContext&, OneCentreRecords&, int ipan)> self_energy;
};

PanelFiles run_panel_stage(const StageContext& ctx, const PanelStageInput& in, int ipan);

}  // namespace potpar
