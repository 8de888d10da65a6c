/*
 * Reports the bands around the Fermi level and settles which of them the response treats as partly
 * filled. The band table is searched twice, within 1e-7 of ef and within the wider window; run
 * mode 5 only compares the first result with the counts in w, while the other modes overwrite w
 * from the second.
 */
#include "phononmode/response_band_counts.h"

#include "kernels/fortran_format.h"
#include "runcontrol/run_state.h"

#include <string>

namespace phononmode {

void response_band_counts(zivazo::RunState& run, bandmode::FermiWindow& w, const bands::BandTable& table, double ef,
                          double window, int run_mode, std::string_view sums, std::string_view mode) {
    zivazo::print_line(run, "");
    zivazo::print_line(run, "*** " + std::string(sums) + " Setup: # of filled and Fermi bands");
    const bands::BandWindow fermi = bands::GET_BAND_WINDOW2(table, ef, -1e-7, 1e-7);
    if (run_mode == 5 && (fermi.ntop != w.nblast || fermi.nbot != w.nbfirst)) {
        zivazo::print_line(run, " WARNING: check # of bands crossing Ef  :::");
        // The limits in w are one-based and inclusive: nbfirst = 5 and nblast = 7 print 4 filled
        // and 3 crossing bands.
        zivazo::print_line(run, " From INIFILE: # of fully filled bands (nff) =" + kernels::format_I(w.nbfirst - 1, 4));
        zivazo::print_line(run, " From INIFILE: # of bands crossing  EF (nef) =" +
                                    kernels::format_I(w.nblast - w.nbfirst + 1, 4));
    }
    zivazo::print_line(run, "");
    zivazo::print_line(run, "*** " + std::string(mode) + " Setup: # of filled and Fermi bands");
    const bands::BandWindow in_window = bands::GET_BAND_WINDOW2(table, ef, -window, window);
    // Mode 5 keeps the caller's limits even after the warning above.
    if (run_mode != 5) {
        w.nblast = in_window.ntop;
        w.nbfirst = in_window.nbot;
        w.nbcross = in_window.nwin;
    }
}

}  // namespace phononmode
