#pragma once
// FLX_FTBFLX: the FLEX step of the tight-binding pass, between the shared
// frame of the pass's band steps (the chemical-potential search and the
// lattice band window, the caller's) and its end: the window of the FLEX
// sums, the FLEX arrays, the interaction records, and for every q-point of
// the run's range the sum, its output and the self-energy output; then the
// run-level end, after the frame has put the lattice window back.  What
// belongs to the band pass comes in through the callables.

#include "flex/flx_qsum.h"

#include <functional>

namespace flex {

struct BandWindow {
    int first = 0, last = 0, count = 0;
};

struct FtbflxRun {
    int task_code = 0;          // the step works only for 4 (sigmaq, sigmai)
    int iqmin = 0, iqmax = 0;   // the run's q range
    int nkirr = 0;              // irreducible k-points (the interaction's q indices)
    int numlow = 0, numtop = 0; // band numbers of IHIFILE; both above 0 replace the energy window
    int lift = 3;               // run level
    std::function<BandWindow()> energy_window;               // GET_BAND_WINDOW(chem, BNDLOW, BNDTOP)
    std::function<void(char mode, const BandWindow&)> allocate;  // FLX_ALLOCATE "A" / "D" for the window
    std::function<void(int q)> read_interaction;             // CHI_READCHI "wint" of q index q
    // BZMESH and DELMSW of q-point iq, and the tables of its sum and output.
    std::function<void(int iq, FlexQSum& sum, FlexQFinish& finish)> prepare;
    std::function<void(int iq)> write_self_energy;           // HUB_WRITESIG
    std::function<void()> stop_no_scf;                       // the run-level end, "No SCF loop"
    // The shared frame of the pass's q-resolved steps (run_in_ftb_frame
    // with the pass's searches and windows): runs the step inside it.  An
    // empty frame runs the step alone.
    std::function<void(const std::function<void()>& step)> frame;
};

// Returns the window of the FLEX sums (element 1 of CHI_WINDOW); nothing
// happens, and an empty window comes back, unless the task code is 4.
BandWindow FLX_FTBFLX(const FtbflxRun& run, susceptibility::ChiArrays& chi, FlexArrays& flex);

}  // namespace flex
