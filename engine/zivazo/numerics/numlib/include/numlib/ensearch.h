#pragma once
// The energy at which the l-channel solution of a spherical potential has a
// given phase (node count + 1/2 − atan(D)/π).  The phase rises steadily with
// the energy, so the search brackets the root by capped Newton steps and
// then closes the bracket.

#include "radial/radial_solutions.h"

#include <span>

namespace numlib {

struct PhaseSearchResult {
    double e = 0.0;          // the energy found (or the last trial on overflow)
    bool converged = true;   // false after 100 trials without meeting the tolerance
    double bracket = 0.0;    // width of the last bracket (0 when none was found)
    int trials = 0;
};

// Starting at e0, adjusts the energy until |phase − target| <= 1e-10 or the
// bracket around the root is at most 1e-10 Ry wide.  After 100 trials it
// prints " THE EXCEEDING OF ITMAX IN ENSEARCH" and " DELTA_ENY=" with the
// bracket width, and returns the last trial with converged = false; the
// caller counts the failure.
PhaseSearchResult ENSEARCH(double e0, double target, int l, std::span<const double> rv, const radial::MeshView& mesh,
                           int mode);

}  // namespace numlib
