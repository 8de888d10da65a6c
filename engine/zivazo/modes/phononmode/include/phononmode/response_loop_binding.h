#pragma once
// What the phonon and magnon drivers take from the band loop the same way:
// the ground state's steps of their response sequence, the band pass the
// Bands step kept and the q-points of the run's list.  `routine` names the
// driver in the stops ("PHONONS", "MAGNONS").

#include "bandmode/lmto_optics.h"
#include "bandmode/loop_steps.h"
#include "phononmode/phonon_response.h"

#include <array>
#include <string_view>

namespace bandmode {
struct BandModeRun;
}

namespace phononmode {

// StrMsh, ScrCon and the steps of the ground state in each iteration
// (density, FulPot, Bands, DMFT, FullRHO, RenCOR).
void bind_ground_state_steps(PhononResponseSteps& s, const bandmode::LmtLoopSteps& loop);

// With lda+u or lda+c the potential of FulPot is made from the occupation
// matrices of HUBFILE, while the density is the stored ground state's: the
// two belong together only when HUBFILE holds that ground state's
// occupations.  FullRHO makes them again from the bands; when they differ
// from those read by more than a converged ground state leaves, the run
// stops naming HUBFILE (the response would be that of another crystal).
void require_ground_state_occupations(PhononResponseSteps& s, bandmode::BandModeRun& d, std::string_view routine);

// The band pass the Bands step kept, with the run's Fermi level.
bandmode::LmtoOpticsInput kept_band_pass(const bandmode::LmtLoopSteps& loop, std::string_view routine);

// The q-point iq of the run's q-point list (units of 2 pi / ALAT).
std::array<double, 3> listed_qpoint(const bandmode::BandModeRun& d, int iq, std::string_view routine);

}  // namespace phononmode
