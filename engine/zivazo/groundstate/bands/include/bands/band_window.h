#pragma once
// Classification of the bands of the valence panel against the Fermi level:
// the gap of an insulator, and the bands below, inside and above an energy
// window.  Lines go to the run log.

#include "bands/band_table.h"

namespace bands {

// GET_BAND_LIMITS: for an even whole electron count zel, moves ef to the
// middle of a positive gap between the highest filled and the lowest empty
// band and reports the gap; otherwise nothing changes.  Returns true when a
// gap was found.
bool GET_BAND_LIMITS(const BandTable& ebnd, double& ef, double zel);

struct BandWindow {
    int ntop = 0;  // last window band
    int nbot = 1;  // first window band (one above the fully filled bands)
    int nwin = 0;  // ntop - nbot + 1
};

// GET_BAND_WINDOW / GET_BAND_WINDOW2: the window runs from ef + emin to
// ef + emax.  The two differ only in the table they scan (the band set or the
// extended band set) and the wording of their third line.
BandWindow GET_BAND_WINDOW(const BandTable& ebnd, double ef, double emin, double emax);
BandWindow GET_BAND_WINDOW2(const BandTable& ebndj, double ef, double emin, double emax);

}  // namespace bands
