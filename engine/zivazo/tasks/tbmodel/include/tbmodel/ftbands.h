#pragma once
// FTBands: the bands of the tight-binding model of HOPFILE with their
// characters, handed to the band writers; or, when the run writes the
// hopping file, the model turned into hopping integrals and nothing more.

#include "tbmodel/ftb_run.h"
#include "tbmodel/real_space_hoppings.h"

#include <functional>

namespace tbmodel {

// The work of the step that belongs to the run mode and the other
// subsystems; an empty entry does nothing.
struct FtbSteps {
    std::function<void()> write_hoppings;     // HOP_WRITEHOP into the hopping file
    std::function<void()> print_model;        // HOP_TRANSHOP on the run output
    std::function<void()> read_stored_bands;  // BND_GETENR
    std::function<void()> correlated_indices; // VUR_CORIDX
    std::function<void(int p, int pass)> k_sums;  // VUR_FTBKSUM
    std::function<void(double ef)> write_tasks;   // BND_WRIFAT, BND_WRIDOS, BND_WRIFRS
    // The self-consistent run level: the Fermi energy, velocities, band
    // window and summary (steps 11 to 15).
    std::function<void(FtbRun&)> fermi_level;
    std::function<void()> summary;            // VUR_FTBPRT
    HoppingInputs hoppings;                   // GETHTB of the mode "kint"
    std::string fat_path;                     // the fat-band records of the step
};

// FTB_FTBANDS.
void FTB_FTBANDS(FtbRun& run, const FtbSteps& steps);

}  // namespace tbmodel
